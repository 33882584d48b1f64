import QtQuick
import Zelv.Ui

// The sports page: the user's own TheSportsDB key with its Save, the ten built-in leagues to
// follow, the followed teams with Remove, and the team search whose results can be followed.
// Follows save at once; a change that does not hold is said in a message and its row goes back.
Flickable {
    id: tab

    // The profile's sports state (untyped: it lives above this module).
    property var sports: null

    objectName: "SportsSettingsTab"
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    SportsSettingsView {
        id: view
        sports: tab.sports
        onSportsChanged: keyField.text = view.storedKey
    }

    Column {
        id: column
        x: 16
        y: 12
        width: tab.width - 32
        spacing: 10

        Text {
            width: parent.width
            text: L10n.languageCode, L10n.message("sportsSettingsBlurb")
            color: AppTheme.mutedText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Text {
            text: L10n.languageCode, L10n.message("sportsApiKey")
            color: AppTheme.text
            font: AppTheme.titleMedium
        }
        // The help with the service's domain as a link to its home page.
        Flow {
            id: help
            objectName: "sportsApiKeyHelp"
            width: parent.width
            readonly property var parts: (L10n.languageCode, view.helpParts)
            Text {
                text: help.parts[0]
                color: AppTheme.mutedText
                font.pixelSize: 13
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, help.width)
            }
            Text {
                id: domain
                objectName: "sportsSiteLink"
                visible: help.parts[1] !== ""
                text: help.parts[1]
                color: AppTheme.accent
                font.pixelSize: 13
                font.underline: true
                activeFocusOnTab: !UiEnvironment.tvShell
                Keys.onReturnPressed: view.openSite()
                MouseArea {
                    anchors.fill: parent
                    enabled: !UiEnvironment.tvShell
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.openSite()
                }
                TvFocusable {
                    anchors.fill: parent
                    visible: UiEnvironment.tvShell
                    enabled: UiEnvironment.tvShell
                    padding: 0
                    lift: false
                    selectAction: UiEnvironment.tvShell ? function() { view.openSite() } : null
                }
            }
            Text {
                visible: text !== ""
                text: help.parts[2]
                color: AppTheme.mutedText
                font.pixelSize: 13
            }
        }
        PlainTextField {
            id: keyField
            objectName: "sportsApiKeyField"
            width: parent.width
            obscured: true
            hint: L10n.languageCode, L10n.message("sportsApiKeyHint")
            storedText: view.storedKey
        }
        AppActionButton {
            objectName: "sportsSaveKey"
            variant: "filled"
            label: L10n.languageCode, L10n.message("save")
            action: function() { view.saveKey(keyField.text) }
        }

        Text {
            text: L10n.languageCode, L10n.message("sportsFollowedLeagues")
            color: AppTheme.text
            font: AppTheme.titleMedium
        }
        Repeater {
            // The built-in leagues never change; only whether each is followed does.
            model: view.leagueRows
            delegate: SettingsSwitchListTile {
                id: leagueRow
                required property var modelData
                objectName: "sportsLeague_" + modelData.id
                width: column.width
                title: modelData.name
                subtitle: modelData.country
                value: view.followedLeagues.indexOf(modelData.id) >= 0
                changeCallback: function(on) { view.setLeague(leagueRow.modelData.id, on) }
                Connections {
                    target: view
                    // The stored value again, over the flip that did not hold.
                    function onRestored() {
                        leagueRow.value = leagueRow.shown
                        leagueRow.value = Qt.binding(() => view.followedLeagues.indexOf(leagueRow.modelData.id) >= 0)
                    }
                }
            }
        }

        Text {
            text: L10n.languageCode, L10n.message("sportsFollowedTeams")
            color: AppTheme.text
            font: AppTheme.titleMedium
        }
        Text {
            objectName: "sportsNoTeams"
            visible: view.teams.length === 0
            text: L10n.languageCode, L10n.message("sportsNoTeamsFollowed")
            color: AppTheme.mutedText
            font.pixelSize: 13
        }
        Repeater {
            model: view.teams
            delegate: Item {
                id: teamRow
                required property var modelData
                objectName: "sportsTeam_" + modelData.id
                width: column.width
                height: 48
                Text {
                    anchors.left: parent.left
                    anchors.right: removeButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: teamRow.modelData.name
                    color: AppTheme.text
                    font: AppTheme.bodyLarge
                    elide: Text.ElideRight
                }
                AppIconButton {
                    id: removeButton
                    objectName: "sportsRemove_" + teamRow.modelData.id
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: UiEnvironment.tvShell ? 48 : 36
                    height: width
                    glyph: "✕"
                    glyphSize: 16
                    tip: L10n.languageCode, L10n.message("remove")
                    onClicked: view.unfollow(teamRow.modelData.id)
                }
            }
        }

        Item {
            width: parent.width
            height: queryField.height
            PlainTextField {
                id: queryField
                objectName: "sportsTeamQuery"
                anchors.left: parent.left
                anchors.right: searchButton.left
                anchors.rightMargin: 8
                hint: L10n.languageCode, L10n.message("sportsSearchTeamsHint")
                onSubmitted: view.search(queryField.text)
            }
            AppSpinner {
                objectName: "sportsSearching"
                visible: view.searching
                anchors.centerIn: searchButton
                width: 22
                height: 22
            }
            AppIconButton {
                id: searchButton
                objectName: "sportsSearch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: UiEnvironment.tvShell ? 48 : 40
                height: width
                opacity: view.searching ? 0 : 1
                enabled: !view.searching
                glyph: "⌕"
                glyphSize: 20
                onClicked: view.search(queryField.text)
            }
        }
        Text {
            objectName: "sportsSearchError"
            visible: text !== ""
            width: parent.width
            text: view.searchError
            color: "#F87171"
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Repeater {
            model: view.results
            delegate: Item {
                id: resultRow
                required property var modelData
                required property int index
                objectName: "sportsResult_" + modelData.id
                width: column.width
                height: 48
                Text {
                    anchors.left: parent.left
                    anchors.right: followButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: resultRow.modelData.name
                    color: AppTheme.text
                    font: AppTheme.bodyLarge
                    elide: Text.ElideRight
                }
                AppActionButton {
                    id: followButton
                    objectName: "sportsFollow_" + resultRow.modelData.id
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    variant: "text"
                    label: L10n.languageCode, L10n.message("sportsFollow")
                    action: function() { view.follow(resultRow.index) }
                }
            }
        }
    }
}
