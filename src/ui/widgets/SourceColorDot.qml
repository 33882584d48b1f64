import QtQuick
import Zelv.Ui

// A source's colour as a filled circle, or, without a colour (""), a crossed circle on the
// raised surface.
Rectangle {
    id: dot

    // A colour text ("#RRGGBB" or "#AARRGGBB"); "" for none.
    property string sourceColor
    property real diameter: 28
    // Any stored form ("e53935", "#80E53935") as a colour QML reads; "" when it names none.
    readonly property string resolved: SourceColorSwatches.dotColor(sourceColor)
    readonly property bool hasColor: resolved !== ""

    width: diameter
    height: diameter
    radius: diameter / 2
    color: hasColor ? resolved : "#1C1F28"
    border.width: 1.5
    border.color: hasColor ? resolved : "#2A2F3A"

    Text {
        anchors.centerIn: parent
        visible: !dot.hasColor
        text: "\u2298"
        color: "#9AA3B2"
        font.pixelSize: dot.diameter * 0.7
    }
}
