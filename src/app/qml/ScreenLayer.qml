import QtQuick

// One of the application-wide layers around every screen. Until the layer's own subsystem
// lands it only holds the screen; its name tells which layer it stands for.
Item {
    id: layer

    property string layerName
    default property alias content: holder.data

    objectName: layerName

    Item {
        id: holder
        anchors.fill: parent
    }
}
