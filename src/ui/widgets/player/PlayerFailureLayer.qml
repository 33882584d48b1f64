import QtQuick
import Zelv.Ui

// The error card and the lower-quality pill of one control set, with the television focus order
// between them: the pill, when offered, holds the focus (it is the way out of a slow or failed
// media-server stream); Up reaches the card's actions and Down comes back. Without the pill the
// card's primary action takes the focus.
Item {
    id: layer

    property bool tv: false
    // The card: shown while errorShown.
    property bool errorShown: false
    property string errorText
    property bool errorIsDrm: false
    property var backAction: null
    property var retryAction: null
    // "Open in external player" on the card, when another player can take the stream.
    property var externalAction: null
    // The pill: shown while its text is set; placed at the bottom centre.
    property string promptText
    property real promptSideMargin: 16
    property real promptBottomMargin: 28

    signal promptAccepted()
    signal promptDismissed()

    // Read by FocusNavigator: arrows move only between the card and the pill.
    readonly property bool tvFocusScope: true
    readonly property bool promptShown: prompt.visible
    readonly property bool cardShown: card.visible

    function placeFocus() {
        if (!layer.tv || !layer.visible)
            return
        if (prompt.visible)
            prompt.forceActiveFocus()
        else if (card.visible)
            card.focusPrimary()
    }

    function holdsFocus() {
        for (let item = layer.Window.activeFocusItem; item; item = item.parent)
            if (item === layer)
                return true
        return false
    }

    // Placed once the bindings of this turn have settled, so the card's buttons exist.
    onPromptShownChanged: focusLater.restart()
    onCardShownChanged: focusLater.restart()
    onVisibleChanged: focusLater.restart()

    // The card is modal on the television: while it (or the pill) shows, the focus comes back
    // to it. A retry's open hands the focus to the controls beneath, and when that open fails
    // too the card never went away.
    Connections {
        target: layer.tv ? layer.Window.window : null
        function onActiveFocusItemChanged() {
            if (layer.visible && (card.visible || prompt.visible) && !layer.holdsFocus())
                focusLater.restart()
        }
    }

    Timer {
        id: focusLater
        interval: 0
        onTriggered: layer.placeFocus()
    }

    PlayerErrorOverlay {
        id: card
        anchors.fill: parent
        visible: layer.errorShown
        tv: layer.tv
        message: layer.errorText
        drm: layer.errorIsDrm
        backAction: layer.backAction
        retryAction: layer.retryAction
        externalAction: layer.externalAction
    }

    SlowLoadQualityPrompt {
        id: prompt
        objectName: "slowLoadPrompt"
        tv: layer.tv
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: layer.promptBottomMargin
        width: Math.min(implicitWidth, parent.width - 2 * layer.promptSideMargin)
        text: layer.promptText
        upTarget: card.visible ? card.primaryFocusItem : null
        onAccepted: layer.promptAccepted()
        onDismissed: layer.promptDismissed()
    }
}
