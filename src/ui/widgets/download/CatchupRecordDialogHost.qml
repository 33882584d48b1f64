import QtQuick
import Zelv.Ui

// Shows the record dialog, or a catch-up item's pad dialog, whenever one is asked for (the
// actions menu, the guide, a download button); closing the modal answers no.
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

    // The programme's pad dialog of a catch-up item's download.
    property DvrPadDialogState shownPad: null
    Connections {
        target: CatchupRecordDialogs
        function onPadDialogChanged() {
            const dialog = CatchupRecordDialogs.padDialog
            if (!dialog)
                return
            host.shownPad = dialog
            AppModals.showAppModal(host, padComponent, {
                useRootNavigator: true,
                onResult: function() { if (dialog) dialog.cancel() }
            })
        }
    }
    Component {
        id: padComponent
        DvrDownloadPadDialog { dialogState: host.shownPad }
    }
}
