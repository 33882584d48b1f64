import QtQuick
import QtQuick.Dialogs
import Zelv.App

// The window's file dialog for importing local videos or an export file: the library's pick opens it; the chosen
// files or the cancel go back to VideoFilePicker.
Item {
    id: host

    FileDialog {
        id: dialog
        objectName: "videoFilePicker"
        fileMode: VideoFilePicker.singleFile ? FileDialog.OpenFile : FileDialog.OpenFiles
        nameFilters: VideoFilePicker.nameFilters
        onAccepted: VideoFilePicker.picked(selectedFiles)
        onRejected: VideoFilePicker.cancelled()
    }

    Connections {
        target: VideoFilePicker
        function onPickRequested() { dialog.open() }
    }

    Component.onCompleted: VideoFilePicker.hosted = true
    Component.onDestruction: VideoFilePicker.hosted = false
}
