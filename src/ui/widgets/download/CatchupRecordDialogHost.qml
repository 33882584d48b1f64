import QtQuick
import Zelv.Ui

// Shows the record dialog whenever one is asked for (the actions menu, the guide); closing the
// modal answers no.
Item {
    id: host

    property CatchupRecordDialogState shown: null

    objectName: "catchupRecordDialogHost"

    Connections {
        target: CatchupRecordDialogs
        function onDialogChanged() {
            const dialog = CatchupRecordDialogs.dialog
            if (!dialog)
                return
            host.shown = dialog
            AppModals.showAppModal(host, dialogComponent, {
                useRootNavigator: true,
                onResult: function() { if (dialog) dialog.cancel() }
            })
        }
    }
    Component {
        id: dialogComponent
        CatchupRecordDialog { dialogState: host.shown }
    }
}
