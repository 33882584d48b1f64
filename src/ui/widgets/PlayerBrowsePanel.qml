import QtQuick
import Zelv.Ui

// The browse panel beside or under the picture: the channel or title that plays, its actions
// and one list (the neighbour channels or the guide for live, similar titles on demand). It
// stays mounted while collapsed; its state keeps the body it showed last.
Rectangle {
    id: panel

    required property PlayerBrowsePanelState panelState
    // The recording or download of what plays (none: no such action).
    property PlayerDownloadOffer downloads: null

    objectName: "playerBrowsePanel"
    color: "#0B0C10"
    clip: true

    // On the television every control of the panel is a focus stop that Select runs; Back on
    // one hands the focus back to the player's controls (the host's part).
    readonly property bool tv: UiEnvironment.tvShell
    signal backPressed()

    Keys.onPressed: (event) => {
        if (panel.tv && TvKeys.isBack(event.key)) {
            event.accepted = true
            panel.backPressed()
        }
    }

    component ChipButton: Rectangle {
        id: chip
        property string label
        property string glyph
        property var action: null
        objectName: "playerBrowseAction"
        width: chipRow.implicitWidth + 24
        height: 34
        radius: 17
        color: chipMouse.containsMouse ? Qt.alpha("#ffffff", 0.16) : Qt.alpha("#ffffff", 0.09)
        border.color: Qt.alpha("#ffffff", 0.12)
        Accessible.role: Accessible.Button
        Accessible.name: label
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Text {
                visible: chip.glyph.length > 0
                text: chip.glyph
                color: "#ffffff"
                font.pixelSize: 15
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "playerBrowseActionLabel"
                text: chip.label
                color: "#ffffff"
                font: AppTheme.fontAt(AppTheme.LabelLarge, 13, 600)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            id: chipMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: if (chip.action) chip.action.call(null)
        }
        TvFocusable {
            anchors.fill: parent
            enabled: panel.tv && chip.visible
            radius: 17
            selectAction: function() { if (chip.action) chip.action.call(null) }
        }
    }

    readonly property bool live: panelState.body === PlayerBrowsePanelState.Live

    ListView {
        id: list
        objectName: "playerBrowseList"
        anchors.fill: parent
        anchors.margins: 14
        visible: panel.panelState.body !== PlayerBrowsePanelState.Empty
        boundsBehavior: Flickable.StopAtBounds
        spacing: 6
        model: panel.panelState.rows
        clip: true

        header: Column {
            width: list.width
            spacing: 8
            bottomPadding: 8

            Text {
                objectName: "playerBrowseTitle"
                width: parent.width
                text: panel.panelState.title
                color: "#ffffff"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: AppTheme.fontAt(AppTheme.TitleLarge, 20, 800)
            }
            Text {
                visible: text.length > 0
                width: parent.width
                text: panel.panelState.subtitle
                color: "#B7BCC8"
                wrapMode: Text.Wrap
                font: AppTheme.fontAt(AppTheme.BodyMedium, 13, 500)
            }
            Text {
                objectName: "playerBrowseProgramme"
                visible: text.length > 0
                width: parent.width
                text: panel.panelState.programmeTitle
                color: "#ffffff"
                wrapMode: Text.Wrap
                font: AppTheme.fontAt(AppTheme.TitleMedium, 15, 700)
            }
            Text {
                objectName: "playerBrowseProgrammeLine"
                visible: text.length > 0
                width: parent.width
                text: panel.panelState.programmeLine
                color: "#9AA0AC"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: AppTheme.fontAt(AppTheme.BodySmall, 12, 500)
            }
            Text {
                objectName: "playerBrowseMeta"
                visible: text.length > 0
                width: parent.width
                text: panel.panelState.metaLine
                color: "#9AA0AC"
                wrapMode: Text.Wrap
                font: AppTheme.fontAt(AppTheme.BodySmall, 12, 500)
            }
            Text {
                objectName: "playerBrowseDescription"
                visible: text.length > 0
                width: parent.width
                text: panel.panelState.description
                color: "#D5D8DF"
                wrapMode: Text.Wrap
                maximumLineCount: panel.panelState.descriptionExpanded ? 1000 : (panel.live ? 3 : 4)
                elide: Text.ElideRight
                font: AppTheme.fontAt(AppTheme.BodyMedium, 13, 400)
            }
            Text {
                visible: panel.panelState.showMoreOffered
                text: panel.panelState.descriptionExpanded ? L10n.message("showLess") : L10n.message("showMore")
                color: AppTheme.accentLight
                font: AppTheme.fontAt(AppTheme.LabelLarge, 13, 700)
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: panel.panelState.toggleDescription()
                }
                TvFocusable {
                    objectName: "playerBrowseShowMore"
                    anchors.fill: parent
                    anchors.margins: -4
                    enabled: panel.tv && parent.visible
                    radius: 6
                    selectAction: function() { panel.panelState.toggleDescription() }
                }
            }

            Flow {
                width: parent.width
                spacing: 8
                ChipButton {
                    visible: panel.live && panel.panelState.canStartOver
                    glyph: "\u21BA"
                    label: L10n.message("startOver")
                    action: () => panel.panelState.startOver()
                }
                ChipButton {
                    visible: panel.live && panel.panelState.canJumpToLive
                    glyph: "\u25C9"
                    label: L10n.message("jumpToLive")
                    action: () => panel.panelState.jumpToLive()
                }
                ChipButton {
                    visible: panel.live
                    glyph: panel.panelState.favorite ? "\u2605" : "\u2606"
                    label: panel.panelState.favorite ? L10n.message("favorited") : L10n.message("favorite")
                    action: () => panel.panelState.toggleFavorite()
                }
                ChipButton {
                    objectName: "playerBrowseRecord"
                    visible: panel.downloads !== null && panel.downloads.choice === "record"
                    glyph: "\u2193"
                    label: L10n.message("downloadForOffline")
                    action: () => panel.downloads.activate()
                }
                DownloadStatusButton {
                    objectName: "playerBrowseDownload"
                    visible: panel.downloads !== null && panel.downloads.choice === "download"
                    height: 34
                    labelled: true
                    model: panel.downloads ? panel.downloads.labelledDownloadButton : ({})
                    action: () => panel.downloads.activate()
                }
                ChipButton {
                    visible: !panel.live
                    glyph: panel.panelState.inWatchlist ? "\u2714" : "\uFF0B"
                    label: panel.panelState.inWatchlist ? L10n.message("inMyList") : L10n.message("myList")
                    action: () => panel.panelState.toggleWatchlist()
                }
                ChipButton {
                    visible: panel.panelState.body === PlayerBrowsePanelState.Vod && panel.panelState.hasEpisodes
                    glyph: "\u{1F4FA}"
                    label: L10n.message("episodes")
                    action: () => panel.panelState.openEpisodes()
                }
            }

            // Channels | Guide.
            Row {
                visible: panel.live
                width: parent.width
                height: 38
                Repeater {
                    model: [L10n.message("channels"), L10n.message("guide")]
                    Rectangle {
                        required property int index
                        required property string modelData
                        objectName: "playerBrowseTab"
                        width: parent.width / 2
                        height: 38
                        radius: 10
                        color: panel.panelState.tab === index ? Qt.alpha("#ffffff", 0.16) : Qt.alpha("#ffffff", 0.05)
                        border.color: Qt.alpha("#ffffff", 0.12)
                        Text {
                            anchors.centerIn: parent
                            text: (index === 0 ? "\u{1F4FA} " : "\u{1F5D3} ") + parent.modelData
                            color: "#ffffff"
                            font: AppTheme.fontAt(AppTheme.LabelLarge, 13, 700)
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: panel.panelState.tab = parent.index
                        }
                        TvFocusable {
                            anchors.fill: parent
                            enabled: panel.tv && panel.live
                            radius: 10
                            selectAction: function() { panel.panelState.tab = parent.index }
                        }
                    }
                }
            }

            Kicker {
                visible: rawText.length > 0
                rawText: panel.panelState.listKicker
            }
            Text {
                objectName: "playerBrowseEmpty"
                visible: text.length > 0
                width: parent.width
                text: panel.panelState.listEmptyText
                color: "#9AA0AC"
                wrapMode: Text.Wrap
                font: AppTheme.fontAt(AppTheme.BodyMedium, 13, 400)
            }
        }

        footer: Item { width: 1; height: 24 }

        delegate: Item {
            id: row
            required property int index
            required property int kind
            required property string title
            required property string line
            required property string artUrl
            required property int tone
            required property int icon
            required property bool bold

            readonly property bool heading: kind === PlayerBrowseRowsModel.Heading
            readonly property bool programme: kind === PlayerBrowseRowsModel.Programme
            readonly property color toneColor: tone === PlayerBrowseRowsModel.Playing ? "#EF4444"
                                               : tone === PlayerBrowseRowsModel.Airing ? "#22C55E" : "#9AA0AC"

            objectName: heading ? "playerBrowseHeading" : "playerBrowseRow"
            width: ListView.view.width
            height: heading ? 28 : (programme ? 56 : (kind === PlayerBrowseRowsModel.Title ? 80 : 64))

            Text {
                visible: row.heading
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                text: row.title
                color: AppTheme.accent
                font: AppTheme.fontAt(AppTheme.LabelMedium, 12, 800)
            }

            Rectangle {
                visible: !row.heading
                anchors.fill: parent
                radius: 12
                color: row.tone === PlayerBrowseRowsModel.Airing ? Qt.alpha("#22C55E", 0.08)
                       : rowMouse.containsMouse ? Qt.alpha("#ffffff", 0.09) : Qt.alpha("#ffffff", 0.04)
                // A programme's state, or the playing channel in a list of one.
                border.width: (row.programme || row.kind === PlayerBrowseRowsModel.Channel)
                              && row.tone !== PlayerBrowseRowsModel.Plain ? 1.5 : 0
                border.color: row.toneColor

                Rectangle {
                    id: art
                    visible: !row.programme
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: row.kind === PlayerBrowseRowsModel.Title ? 68 : 48
                    radius: 8
                    color: "#1C1F28"
                    clip: true
                    Text {
                        anchors.centerIn: parent
                        visible: row.artUrl.length === 0
                        text: row.kind === PlayerBrowseRowsModel.Title ? "\u{1F3AC}" : "\u{1F4FA}"
                        font.pixelSize: 20
                    }
                    ZelvArt {
                        anchors.fill: parent
                        url: row.artUrl
                        decodeWidth: 96
                    }
                }

                Column {
                    x: row.programme ? 12 : art.x + art.width + 10
                    width: parent.width - x - 40
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "playerBrowseRowTitle"
                        width: parent.width
                        text: row.title
                        color: "#ffffff"
                        maximumLineCount: row.programme ? 1 : 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        font: AppTheme.fontAt(AppTheme.BodyLarge, 14, row.bold || !row.programme ? 700 : 500)
                    }
                    Text {
                        objectName: "playerBrowseRowLine"
                        visible: text.length > 0
                        width: parent.width
                        text: row.line
                        color: row.programme ? row.toneColor : "#9AA0AC"
                        elide: Text.ElideRight
                        font: AppTheme.fontAt(AppTheme.BodySmall, 12, 500)
                    }
                }

                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: ["", "\u25C9", "\u25B6", "\u21BA", "\u23F2"][row.icon]
                    color: row.icon === PlayerBrowseRowsModel.LiveIcon ? "#22C55E"
                           : row.programme ? "#EF4444" : AppTheme.accent
                    font.pixelSize: 16
                }
            }

            MouseArea {
                id: rowMouse
                anchors.fill: parent
                enabled: !row.heading
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.panelState.activate(row.index)
            }
            TvFocusable {
                objectName: "playerBrowseRowFocus"
                anchors.fill: parent
                enabled: panel.tv && !row.heading
                radius: 12
                selectAction: function() { panel.panelState.activate(row.index) }
            }
        }
    }
}
