import QtQuick
import Zelv.Ui

// The television's mini player in a corner of its area, gliding to another corner whenever
// the focused element would lie under it. Its content is the mini player bar; the margin keeps
// it from the edges.
Item {
    id: corner

    property real margin: 8
    default property alias content: holder.data
    readonly property TvCornerMiniPlayerState cornerState: cornerModel

    TvCornerMiniPlayerState {
        id: cornerModel
        host: corner
        player: holder.children.length > 0 ? holder.children[0] : null
        margin: corner.margin
    }

    Item {
        id: holder
        objectName: "tvCornerMiniPlayerHolder"
        width: childrenRect.width
        height: childrenRect.height
        x: cornerModel.onRight ? corner.width - corner.margin - width : corner.margin
        y: cornerModel.onBottom ? corner.height - corner.margin - height : corner.margin
        Behavior on x {
            NumberAnimation {
                duration: 280
                easing.type: Easing.OutCubic
            }
        }
        Behavior on y {
            NumberAnimation {
                duration: 280
                easing.type: Easing.OutCubic
            }
        }
    }
}
