import QtQuick
import Zelv.Ui

// "Choose version" for a download, asked from anywhere (the title page, library rows, history,
// the actions menu, the player); a row picked answers that edition, closing the modal answers
// none.
Item {
    id: host

    objectName: "downloadEditionPickerHost"

    property int shownAsk: 0
    property var modal: null

    Connections {
        target: DownloadEditionPicker
        function onRequested() {
            const ask = DownloadEditionPicker.ask
            host.shownAsk = ask
            host.modal = AppModals.showAppModal(host, sheetComponent, {
                useRootNavigator: true,
                showDragHandle: true,
                onResult: function(value) {
                    if (host.shownAsk === ask)
                        host.modal = null
                    DownloadEditionPicker.choose(ask, typeof value === "number" ? value : -1)
                }
            })
            if (!host.modal)
                DownloadEditionPicker.choose(ask, -1)
        }
    }

    Component {
        id: sheetComponent

        DetailSheet {
            objectName: "downloadEditionSheet"
            heading: DownloadEditionPicker.heading
            rows: DownloadEditionPicker.rows
            onChosen: row => {
                if (host.modal)
                    host.modal.close(row)
            }
        }
    }
}
