import QtQuick
import Zelv.Ui

// Covers the app while the parental lock is engaged with lock-on-resume on: the screens stay in
// place underneath, out of focus and pointer input, under a dark scrim and the PIN card.
FocusScope {
    id: overlay

    property LibraryProvider library: null
    default property alias content: covered.data
    readonly property bool covering: view.covers

    objectName: "ParentalUnlockOverlay"

    ParentalLockView {
        id: view
        library: overlay.library
    }

    // A scope of its own, so the focus the covered screens hold reaches them.
    FocusScope {
        id: covered
        anchors.fill: parent
        enabled: !overlay.covering
        focus: !overlay.covering
    }

    Loader {
        anchors.fill: parent
        active: overlay.covering
        focus: active
        sourceComponent: FocusScope {
            focus: true
            Rectangle {
                anchors.fill: parent
                color: "#E60B0C0F"
                // Takes every pointer event meant for the covered screens.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                    onWheel: (wheel) => wheel.accepted = true
                }
            }
            InlineUnlockCard {
                anchors.centerIn: parent
                width: Math.min(360, parent.width - 32)
                focus: true
                lock: view
            }
        }
    }

    component InlineUnlockCard: FocusScope {
        id: card
        property ParentalLockView lock: null
        property bool busy: false
        property string error
        property bool alive: true
        objectName: "inlineUnlockCard"
        implicitHeight: column.implicitHeight + 48
        Component.onDestruction: alive = false

        function submit() {
            card.busy = true
            card.error = ""
            card.lock.unlock(pin.text, function(ok, error) {
                if (!card.alive)
                    return
                card.busy = false
                if (ok)
                    pin.clear()
                else
                    card.error = error || L10n.message("parentalPinIncorrect")
            })
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: AppTheme.surface
        }
        Column {
            id: column
            x: 24
            y: 24
            width: card.width - 48
            spacing: 12
            Text {
                objectName: "inlineUnlockTitle"
                width: parent.width
                text: L10n.message("parentalAppLockedTitle")
                color: AppTheme.text
                font: AppTheme.headlineSmall
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: L10n.message("parentalAppLockedMessage")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            PinField {
                id: pin
                objectName: "inlineUnlockPin"
                width: parent.width
                focus: true
                autofocus: true
                label: L10n.message("parentalPinLabel")
                error: card.error
                onSubmitted: card.submit()
            }
            AppActionButton {
                objectName: "inlineUnlockButton"
                width: parent.width
                expand: true
                label: L10n.message("unlock")
                enabled: !card.busy
                action: function() { card.submit() }
            }
        }
    }
}
