import QtQuick
import Zelv.Ui

// The chrome over a playing ad: badge, skip control, "Learn more", icons and the companion.
// Empty and input-free while no ad plays; every rule comes from AdOverlayModel.
Item {
    id: overlay

    property PlaybackProvider playback: null
    // The screen's safe-area insets.
    property real topInset: 0
    property real bottomInset: 0

    readonly property alias model: chrome
    readonly property bool tvShell: UiEnvironment.tvShell

    visible: chrome.active
    enabled: chrome.active

    AdOverlayModel {
        id: chrome
        playback: overlay.playback
    }

    Rectangle {
        objectName: "adBadge"
        x: 16
        y: overlay.topInset + 12
        radius: 6
        color: "#cc000000"
        width: badgeText.implicitWidth + 16
        height: badgeText.implicitHeight + 8
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: chrome.badgeText
            color: "#ffffff"
            font.bold: true
            font.pixelSize: 13
        }
    }

    Rectangle {
        objectName: "adCompanion"
        visible: chrome.hasCompanion
        x: 16
        y: overlay.height - overlay.bottomInset - 88 - height
        width: chrome.companionSize.width
        height: chrome.companionSize.height
        radius: 8
        color: "#99000000"
        clip: true
        ZelvArt {
            anchors.fill: parent
            url: chrome.companionUrl
            fillMode: Image.PreserveAspectFit
            fadeIn: false
            decodeWidth: Math.round(parent.width)
        }
        TapHandler {
            onTapped: chrome.openCompanion()
        }
    }

    // Over the banner, so an icon at the bottom left stays in sight.
    Repeater {
        model: chrome.icons
        delegate: Item {
            id: slot
            required property var modelData
            objectName: "adIcon" + modelData.index
            width: modelData.width
            height: modelData.height
            x: modelData.left ? 16 : overlay.width - 16 - width
            y: modelData.top ? overlay.topInset + 48 : overlay.height - overlay.bottomInset - 96 - height
            ZelvArt {
                anchors.fill: parent
                url: slot.modelData.url
                fillMode: Image.PreserveAspectFit
                fadeIn: false
                decodeWidth: Math.round(slot.width)
            }
            TapHandler {
                onTapped: chrome.openIcon(slot.modelData.index)
            }
        }
    }

    Row {
        objectName: "adControls"
        spacing: 8
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: overlay.bottomInset + 36

        Rectangle {
            objectName: "adLearnMore"
            visible: chrome.hasClickThrough
            radius: 8
            color: "#99000000"
            width: learnText.implicitWidth + 24
            height: 40
            Text {
                id: learnText
                anchors.centerIn: parent
                text: chrome.learnMoreLabel
                color: "#ffffff"
                font.pixelSize: 14
            }
            TapHandler {
                onTapped: chrome.learnMore()
            }
        }

        // Television: a focusable chip that takes the focus once skipping is allowed.
        TvFocusable {
            id: tvSkip
            objectName: "adSkipChip"
            visible: overlay.tvShell && chrome.hasSkipControl
            enabled: chrome.canSkip
            autofocus: chrome.canSkip
            radius: 20
            selectAction: chrome.canSkip ? function() { chrome.skip() } : null
            width: chipLabel.implicitWidth + 32
            height: 40
            onEnabledChanged: if (enabled && visible) forceActiveFocus()
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: chrome.canSkip ? "#ffffff" : "#59ffffff"
                Text {
                    id: chipLabel
                    anchors.centerIn: parent
                    text: chrome.skipLabel
                    color: chrome.canSkip ? "#000000" : "#b3ffffff"
                    font.weight: Font.Black
                    font.pixelSize: 14
                }
            }
        }

        Rectangle {
            objectName: "adSkipButton"
            visible: !overlay.tvShell && chrome.hasSkipControl
            enabled: chrome.canSkip
            radius: 8
            color: chrome.canSkip ? "#ffffff" : "#59ffffff"
            width: skipText.implicitWidth + 28
            height: 40
            Text {
                id: skipText
                anchors.centerIn: parent
                text: chrome.skipLabel
                color: chrome.canSkip ? "#000000" : "#b3ffffff"
                font.weight: Font.Black
                font.pixelSize: 14
            }
            TapHandler {
                enabled: chrome.canSkip
                onTapped: chrome.skip()
            }
        }
    }
}
