import QtQuick
import Zelv.Ui

// A card caption: cut with an ellipsis after maxLines lines; while its tile is hovered, one line
// that scrolls sideways when it does not fit (HoverMarquee: 36 px/s after a 450 ms pause).
Item {
    id: caption

    property string text
    property font font: AppTheme.bodyMedium
    property color color: AppTheme.text
    property int maxLines: 1
    property real lineHeight: 1.0
    // The enclosing hover tile's hovered flag.
    property bool hovered: false

    implicitHeight: plain.implicitHeight
    implicitWidth: plain.implicitWidth

    HoverMarquee { id: marquee }
    // Measured only when hovered: a shelf makes many captions at once.
    TextMetrics {
        id: metrics
        font: caption.font
    }

    function configure() {
        if (caption.hovered) {
            metrics.text = caption.text
            marquee.configure(UiEnvironment.reduceMotion, caption.width, metrics.advanceWidth)
        } else {
            marquee.restart()
        }
    }
    onHoveredChanged: configure()
    onWidthChanged: configure()
    onTextChanged: { marquee.restart(); configure() }

    Text {
        id: plain
        objectName: "marqueePlain"
        visible: !(caption.hovered && marquee.running)
        width: parent.width
        text: caption.text
        color: caption.color
        font: caption.font
        lineHeight: caption.lineHeight
        maximumLineCount: caption.hovered ? 1 : caption.maxLines
        wrapMode: caption.hovered ? Text.NoWrap : Text.Wrap
        elide: Text.ElideRight
    }

    // The scrolling copy exists only while it can show.
    Loader {
        objectName: "marqueeCopy"
        active: caption.hovered && marquee.running
        width: parent.width
        height: plain.height
        sourceComponent: Item {
            clip: true
            Text {
                property real value
                x: -value * (marquee.distance + 32)
                text: caption.text
                color: caption.color
                font: caption.font
                wrapMode: Text.NoWrap
                NumberAnimation on value {
                    running: marquee.moving
                    from: 0
                    to: 1
                    duration: Math.max(1, marquee.cycleMs)
                    loops: Animation.Infinite
                }
            }
        }
    }
}
