import QtQuick
import Zelv.Ui

// The television's segmented tab bar: equal pill-shaped segments, one per label, the selected
// one tinted in the accent colour. It keeps no selection of its own: it shows the index it is
// given, and Select on a segment reports that segment's index.
Item {
    id: bar

    property var labels: []
    property int selectedIndex: 0
    signal selected(int index)

    implicitHeight: 48

    Row {
        id: row
        anchors.fill: parent
        spacing: 8
        Repeater {
            model: bar.labels
            delegate: TvFocusable {
                id: segment
                required property int index
                required property string modelData
                readonly property bool isSelected: index === bar.selectedIndex
                objectName: "tvSegment"
                width: bar.labels.length > 0 ? (row.width - 8 * (bar.labels.length - 1)) / bar.labels.length : 0
                height: row.height
                radius: height / 2
                selectAction: function() { bar.selected(segment.index) }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: segment.isSelected ? Qt.alpha(AppTheme.accent, 0.2) : AppTheme.raisedSurface
                    border.width: 1
                    border.color: segment.isSelected ? Qt.alpha(AppTheme.accent, 0.55) : AppTheme.outline
                    Behavior on color {
                        ColorAnimation {
                            duration: 120
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0.22, 1.0, 0.36, 1.0, 1, 1]
                        }
                    }
                }
                Text {
                    objectName: segment.isSelected ? "tvSegmentSelected" : "tvSegmentLabel"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: segment.modelData
                    color: segment.isSelected ? AppTheme.text : AppTheme.mutedText
                    font.pixelSize: 14
                    font.weight: segment.isSelected ? Font.Bold : Font.Medium
                    elide: Text.ElideRight
                }
            }
        }
    }
}
