import QtQuick
import Zelv.Ui

// "/sports": today's football fixtures matched to the user's live channels. The sports state
// holds everything (loading, error, follows, fixtures); the screen refreshes it once after its
// first frame, and forcibly from the refresh button or a pull past the top.
FocusScope {
    id: screen

    objectName: "SportsScreen"

    // The profile's sports state (untyped: it lives above this module).
    property var sports: null
    readonly property bool loading: sports ? sports.loading : false
    readonly property string error: sports ? sports.error : ""
    readonly property var fixtures: sports ? sports.fixtures : []

    function refresh(force) {
        if (screen.sports) screen.sports.refreshToday(force)
    }

    // A refresh forced by a pull runs: its indicator shows.
    property bool pullRefreshing: false
    Connections {
        target: screen.sports
        function onChanged() {
            if (!screen.sports.loading) screen.pullRefreshing = false
        }
    }

    // After the first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: screen.refresh(false)
    }

    AppBackdrop {
        anchors.fill: parent
    }

    Item {
        id: bar
        width: parent.width
        height: 56
        AppIconButton {
            id: back
            objectName: "sportsBack"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            glyph: "\u2190"
            onClicked: AppRouter.back()
        }
        Text {
            anchors { left: back.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: L10n.languageCode, L10n.message("sportsSettings")
            color: AppTheme.text
            font: AppTheme.titleLarge
        }
        Row {
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 4
            AppIconButton {
                objectName: "sportsSettingsButton"
                glyph: "\u2699"
                tip: L10n.languageCode, L10n.message("sportsSettings")
                onClicked: AppRouter.push("/settings/sports")
            }
            AppIconButton {
                objectName: "sportsRefresh"
                glyph: "\u21BB"
                tip: L10n.languageCode, L10n.message("retry")
                enabled: !screen.loading
                onClicked: screen.refresh(true)
            }
        }
    }

    Flickable {
        id: list
        objectName: "sportsList"
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        clip: true
        // A pull past the top forces a refresh; its indicator stays until the refresh ends.
        onDragEnded: {
            if (contentY >= -72) return
            screen.pullRefreshing = true
            screen.refresh(true)
            if (!screen.sports || !screen.sports.loading) screen.pullRefreshing = false
        }

        Column {
            id: body
            x: 16
            y: 8
            width: Math.min(list.width - 32, 880)
            spacing: 12

            Text {
                objectName: "sportsBlurb"
                width: parent.width
                text: L10n.languageCode, L10n.message("sportsBlurb")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.WordWrap
            }

            // A stop of its own, so that the remote reaches it too.
            TvFocusable {
                id: followFocus
                objectName: "sportsFollowCardFocus"
                visible: screen.sports !== null && !screen.sports.hasFollows
                width: parent.width
                height: 68
                radius: 12
                selectAction: function() { AppRouter.push("/settings/sports") }

                Rectangle {
                    objectName: "sportsFollowCard"
                    width: followFocus.width
                    height: 68
                    radius: 12
                    color: followMouse.containsMouse ? AppTheme.highSurface : AppTheme.raisedSurface
                    Text { id: ball; x: 16; anchors.verticalCenter: parent.verticalCenter; text: "\u26BD"; color: AppTheme.text; font.pixelSize: 24 }
                    Column {
                        anchors { left: ball.right; leftMargin: 14; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        spacing: 2
                        Text { width: parent.width; text: L10n.languageCode, L10n.message("sportsFollowPrompt"); color: AppTheme.text; font: AppTheme.titleSmall; elide: Text.ElideRight }
                        Text { width: parent.width; text: L10n.languageCode, L10n.message("sportsFollowPromptSubtitle"); color: AppTheme.mutedText; font: AppTheme.bodySmall; elide: Text.ElideRight }
                    }
                    Text { id: chevron; anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter } text: "\u203A"; color: AppTheme.mutedText; font.pixelSize: 24 }
                    MouseArea { id: followMouse; anchors.fill: parent; hoverEnabled: true; onClicked: AppRouter.push("/settings/sports") }
                }
            }

            AppSpinner {
                objectName: "sportsSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.loading && screen.fixtures.length === 0
            }

            Text {
                objectName: "sportsError"
                width: parent.width
                visible: !screen.loading && screen.error !== "" && screen.fixtures.length === 0
                text: L10n.languageCode, L10n.message("sportsLoadFailed", [screen.error])
                color: AppTheme.error
                font: AppTheme.bodyMedium
                wrapMode: Text.WordWrap
            }

            Text {
                objectName: "sportsEmpty"
                width: parent.width
                visible: !screen.loading && screen.error === "" && screen.fixtures.length === 0
                text: L10n.languageCode, L10n.message("sportsEmptyDay")
                color: AppTheme.mutedText
                font: AppTheme.bodyMedium
                wrapMode: Text.WordWrap
            }

            Repeater {
                model: screen.fixtures
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    required property int index
                    objectName: "sportsFixture"
                    width: body.width
                    height: tileColumn.implicitHeight + 24
                    radius: 12
                    color: AppTheme.raisedSurface
                    Column {
                        id: tileColumn
                        x: 14
                        y: 12
                        width: parent.width - 28
                        spacing: 4
                        Text { width: parent.width; text: tile.modelData.league; color: AppTheme.mutedText; font: AppTheme.labelSmall; elide: Text.ElideRight }
                        Text { width: parent.width; text: tile.modelData.title; color: AppTheme.text; font: AppTheme.titleSmall; elide: Text.ElideRight }
                        Text { width: parent.width; text: tile.modelData.line; color: AppTheme.mutedText; font: AppTheme.bodySmall; elide: Text.ElideRight }
                        Text {
                            visible: tile.modelData.channelTitle === ""
                            width: parent.width
                            text: L10n.languageCode, L10n.message("sportsNoChannelMatch")
                            color: AppTheme.faintText
                            font: AppTheme.bodySmall
                            wrapMode: Text.WordWrap
                        }
                        AppButton {
                            visible: tile.modelData.channelTitle !== ""
                            size: "sm"
                            icon: "\u25B6"
                            label: L10n.languageCode, L10n.message("sportsWatchOnChannel", [tile.modelData.channelTitle])
                            action: function() { screen.sports.watch(tile.index) }
                        }
                    }
                }
            }
        }
    }

    // The pull's indicator: it follows the pull down and stays while the refresh runs.
    Rectangle {
        objectName: "sportsPullIndicator"
        readonly property real pulled: Math.min(1, Math.max(0, -list.contentY / 72))
        anchors.horizontalCenter: parent.horizontalCenter
        y: bar.height + (screen.pullRefreshing ? 16 : 16 * pulled - 40 * (1 - pulled))
        width: 40
        height: 40
        radius: 20
        color: AppTheme.raisedSurface
        visible: screen.pullRefreshing || pulled > 0
        opacity: screen.pullRefreshing ? 1 : pulled
        AppSpinner {
            anchors.centerIn: parent
            width: 22
            height: 22
            color: AppTheme.accent
        }
    }
}
