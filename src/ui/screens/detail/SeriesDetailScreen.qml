import QtQuick
import Zelv.Ui

// "/series": the header with the facts and actions, the season chips and the episode cards of
// the shown season. SeriesDetailView decides everything; this file lays it out.
FocusScope {
    id: screen

    objectName: "SeriesDetailScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null

    readonly property bool tv: UiEnvironment.tvShell
    readonly property real pad: screen.width >= 900 ? 32 : 16
    readonly property int columns: view.columnsFor(screen.width, screen.height)

    SeriesDetailView {
        id: view
        library: screen.library
        playback: screen.playback
        onSheetRequested: (heading, rows) => screen.openSheet(heading, rows)
    }

    // The version, quality and episode-action sheets: rows from the view, the chosen row back to it.
    property string sheetHeading: ""
    property var sheetRows: []
    property var sheetHost: null
    function openSheet(heading, rows) {
        screen.sheetHeading = heading
        screen.sheetRows = rows
        screen.sheetHost = AppModals.showAppModal(screen, sheetComponent, {
            useRootNavigator: true,
            showDragHandle: true,
            onResult: function(value) {
                screen.sheetHost = null
                view.sheetClosed(typeof value === "number" ? value : -1)
            }
        })
        if (!screen.sheetHost)
            view.sheetClosed(-1)
    }

    Component {
        id: sheetComponent

        DetailSheet {
            objectName: "episodeSheet"
            heading: screen.sheetHeading
            rows: screen.sheetRows
            onChosen: row => screen.chooseSheetRow(row)
        }
    }

    function chooseSheetRow(row) {
        if (screen.sheetHost)
            screen.sheetHost.close(row)
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    AppSpinner {
        objectName: "seriesSpinner"
        anchors.centerIn: parent
        visible: view.phase === "loading"
    }

    Column {
        objectName: "seriesError"
        anchors.centerIn: parent
        spacing: 16
        visible: view.phase === "error" || view.phase === "notFound"

        Text {
            objectName: "seriesErrorText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(screen.width - 48, 560)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.phase === "notFound" ? L10n.message("seriesNotFound") : view.errorMessage
            color: AppTheme.text
            font: AppTheme.bodyLarge
        }

        AppButton {
            objectName: "seriesRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.phase === "error"
            label: L10n.message("retry")
            action: () => view.retry()
        }
    }

    AppButton {
        objectName: "seriesBack"
        x: 16
        y: 16
        visible: view.phase === "error" || view.phase === "notFound"
        icon: "←"
        label: ""
        size: "sm"
        action: () => view.back()
    }

    DetailPinnedBar {
        width: parent.width
        visible: view.phase === "content"
        flick: page
        title: view.title
        backAction: () => view.back()
    }

    Flickable {
        id: page
        objectName: "seriesPage"
        anchors.fill: parent
        visible: view.phase === "content"
        contentHeight: body.height + 40
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onContentYChanged: if (visible) view.saveScroll(contentY)
        onVisibleChanged: if (visible) contentY = view.savedScroll()
        onDragEnded: if (contentY < -80) view.pullRefresh()

        Column {
            id: body
            width: page.width

            Item {
                id: header
                width: parent.width
                height: 240

                // Pulled down past the top, the backdrop stretches with the pull.
                Item {
                    id: headerFace
                    width: parent.width
                    y: Math.min(0, page.contentY)
                    height: header.height - Math.min(0, page.contentY)
                }

                Rectangle {
                    anchors.fill: headerFace
                    color: "#15171C"
                }

                ZelvArt {
                    anchors.fill: headerFace
                    url: view.backdropUrl
                    decodeWidth: 1080
                }

                Rectangle {
                    anchors.fill: headerFace
                    gradient: Gradient {
                        GradientStop { position: 0.3; color: "transparent" }
                        GradientStop { position: 1.0; color: AppTheme.background }
                    }
                }
            }

            Row {
                x: screen.pad
                width: parent.width - 2 * screen.pad
                spacing: 20
                topPadding: -80

                Rectangle {
                    width: 110
                    height: 165
                    radius: 10
                    color: AppTheme.raisedSurface
                    clip: true

                    Text {
                        anchors.centerIn: parent
                        text: "📺"
                        font.pixelSize: 32
                        visible: !poster.pictureShown
                    }

                    ZelvArt {
                        id: poster
                        anchors.fill: parent
                        url: view.posterUrl
                        decodeWidth: 330
                    }
                }

                Column {
                    width: parent.width - 130
                    spacing: 8
                    topPadding: 84

                    Text {
                        objectName: "seriesTitle"
                        width: parent.width
                        text: view.title
                        color: AppTheme.text
                        font: AppTheme.headlineMedium
                        wrapMode: Text.Wrap
                    }

                    Text {
                        objectName: "seriesFacts"
                        width: parent.width
                        text: view.factLine
                        color: AppTheme.mutedText
                        font: AppTheme.bodyMedium
                        wrapMode: Text.Wrap
                    }

                    Flow {
                        width: parent.width
                        spacing: 6

                        Repeater {
                            model: view.genres

                            Rectangle {
                                required property string modelData
                                width: genreText.implicitWidth + 16
                                height: 24
                                radius: 12
                                color: AppTheme.raisedSurface

                                Text {
                                    id: genreText
                                    anchors.centerIn: parent
                                    text: parent.modelData
                                    color: AppTheme.mutedText
                                    font: AppTheme.labelMedium
                                }
                            }
                        }
                    }

                    VodAvailabilityLine {
                        objectName: "seriesAvailability"
                        width: parent.width
                        text: view.availability
                    }
                }
            }

            Flow {
                x: screen.pad
                width: parent.width - 2 * screen.pad
                spacing: 12
                topPadding: 16

                AppButton {
                    id: playButton
                    objectName: "seriesPlay"
                    label: view.playLabel
                    icon: "▶"
                    enabled: view.playEnabled
                    action: () => view.play()
                }

                AppButton {
                    objectName: "seriesMyList"
                    label: view.inMyList ? L10n.message("inMyList") : L10n.message("myList")
                    icon: view.inMyList ? "★" : "☆"
                    action: () => view.toggleMyList()
                }

                AppButton {
                    objectName: "seriesDownload"
                    visible: view.seasons.length > 0
                    label: L10n.message("download")
                    icon: "⬇"
                    action: () => view.openDownloadSheet()
                }
            }

            Column {
                x: screen.pad
                width: parent.width - 2 * screen.pad
                spacing: 8
                topPadding: 20
                visible: view.plot.length > 0

                Text {
                    text: L10n.message("overview")
                    color: AppTheme.text
                    font: AppTheme.titleMedium
                }

                Text {
                    id: overview
                    property bool expanded: false
                    width: parent.width
                    text: view.plot
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                    maximumLineCount: expanded ? 1000 : 3
                    elide: Text.ElideRight
                }

                Text {
                    visible: overview.truncated || overview.expanded
                    text: overview.expanded ? L10n.message("showLess") : L10n.message("showMore")
                    color: AppTheme.accentLight
                    font: AppTheme.labelLarge

                    MouseArea {
                        anchors.fill: parent
                        onClicked: overview.expanded = !overview.expanded
                    }
                }
            }

            Column {
                objectName: "seriesCast"
                x: screen.pad
                width: parent.width - 2 * screen.pad
                spacing: 8
                topPadding: 20
                visible: view.cast.length > 0

                Text {
                    text: L10n.message("cast")
                    color: AppTheme.text
                    font: AppTheme.titleMedium
                }

                ListView {
                    width: parent.width
                    height: 120
                    orientation: ListView.Horizontal
                    spacing: 12
                    clip: true
                    model: view.cast

                    delegate: Column {
                        id: member
                        required property var modelData
                        width: 88
                        spacing: 4

                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 64
                            height: 64
                            radius: 32
                            color: AppTheme.raisedSurface
                            clip: true

                            Text {
                                anchors.centerIn: parent
                                visible: !face.pictureShown
                                text: member.modelData.initial
                                color: AppTheme.text
                                font: AppTheme.titleMedium
                            }

                            ZelvArt {
                                id: face
                                anchors.fill: parent
                                url: member.modelData.imageUrl
                                decodeWidth: 128
                            }
                        }

                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: member.modelData.name
                            color: AppTheme.text
                            font: AppTheme.labelMedium
                            elide: Text.ElideRight
                        }

                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            visible: text.length > 0
                            text: member.modelData.character
                            color: AppTheme.mutedText
                            font: AppTheme.labelSmall
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Row {
                x: screen.pad
                topPadding: 24
                spacing: 16
                visible: view.seasons.length > 0

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.message("episodes")
                    color: AppTheme.text
                    font: AppTheme.titleMedium
                }

                // Shown while episodes of the series are downloaded.
                FilterChips {
                    anchors.verticalCenter: parent.verticalCenter
                    width: contentWidth
                    visible: view.onlyDownloadedShown
                    chipName: "onlyDownloaded"
                    model: [{ label: L10n.message("onlyDownloaded"), selected: view.onlyDownloaded }]
                    onChosen: view.toggleOnlyDownloaded()
                }
            }

            SeasonChipSlider {
                x: screen.pad - 16
                width: parent.width - 2 * screen.pad + 32
                seasons: view.seasons
                selectedSeasonNumber: {
                    for (let i = 0; i < view.seasons.length; ++i)
                        if (view.seasons[i].selected)
                            return view.seasons[i].number
                    return -1
                }
                onChosen: (number) => view.selectSeason(number)
            }

            Item {
                width: parent.width
                height: 80
                visible: view.episodesPhase === "loading"

                IndeterminateBar {
                    objectName: "episodesLoadingBar"
                    x: screen.pad
                    width: parent.width - 2 * screen.pad
                    anchors.bottom: episodesLoadingText.top
                    anchors.bottomMargin: 12
                    height: 3
                    radius: 1.5
                }
                Text {
                    id: episodesLoadingText
                    objectName: "episodesLoading"
                    anchors.centerIn: parent
                    text: L10n.message("loadingEllipsis")
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                }
            }

            Item {
                width: parent.width
                height: 160
                visible: view.episodesPhase === "empty"

                Text {
                    objectName: "episodesEmpty"
                    anchors.centerIn: parent
                    text: L10n.message("noEpisodesFound")
                    color: AppTheme.mutedText
                    font: AppTheme.bodyLarge
                }
            }

            Grid {
                id: grid
                objectName: "episodeGrid"
                x: screen.pad
                topPadding: 16
                visible: view.episodesPhase === "list"
                columns: screen.columns
                columnSpacing: 12
                rowSpacing: screen.columns > 1 ? 16 : 12
                readonly property real cellWidth: (page.width - 2 * screen.pad - (columns - 1) * columnSpacing) / columns

                Repeater {
                    model: view.episodes

                    EpisodeCard {
                        width: grid.cellWidth
                        compact: screen.columns === 1
                        // Cards near the visible area (900 beyond it) count as built; a card
                        // the grid has not placed yet (still at its top edge, above the padding)
                        // is nowhere yet. Read from y itself, never through pageY, which may not
                        // have followed a move yet when this is worked out.
                        readonly property real pageY: grid.y + y
                        near: page.visible && y >= grid.topPadding && grid.y + y + height >= page.contentY - 900
                              && grid.y + y <= page.contentY + page.height + 900
                        // A list card above the view that changes height as it is built (its
                        // version button narrows the text) keeps what is on screen where it was.
                        property real laidHeight: 0
                        onHeightChanged: {
                            if (compact && laidHeight > 0 && pageY + laidHeight <= page.contentY)
                                page.contentY += height - laidHeight
                            laidHeight = height
                        }
                        onPlay: row => view.playEpisodeAt(row)
                        onPickVersion: row => view.pickVersionAt(row)
                        onActions: row => view.episodeActionsAt(row)
                        onDownload: row => view.downloadEpisodeAt(row)
                        onBuilt: id => view.episodeCardBuilt(id)
                    }
                }
            }

            Text {
                objectName: "episodeCount"
                width: parent.width
                topPadding: 16
                horizontalAlignment: Text.AlignHCenter
                visible: view.episodesPhase === "list"
                text: view.countLine
                color: AppTheme.faintText
                font: AppTheme.bodySmall
            }
        }
    }

    component EpisodeCard: TvFocusable {
        id: card

        required property int index
        required property string episodeId
        required property string title
        required property string meta
        required property string plot
        required property string thumbnailUrl
        required property bool watched
        required property bool inProgress
        required property real progress
        required property bool highlight
        required property bool busy
        required property bool resumeTarget
        required property string versionButton
        required property string versionTooltip
        required property string status
        required property var downloadButton
        // Near the view once: the card shows its art, marks and buttons. Until then it holds
        // only what gives it its size, so the grid's places never move as cards are built.
        required property bool cardBuilt
        property bool compact: false
        property bool near: false
        signal play(int row)
        signal pickVersion(int row)
        signal actions(int row)
        signal download(int row)
        signal built(string id)
        onNearChanged: if (near) card.built(card.episodeId)
        Component.onCompleted: if (near) card.built(card.episodeId)

        objectName: "episodeCard"
        height: face.height
        radius: 10
        selectAction: () => card.play(card.index)

        Item {
            id: face
            width: card.width
            height: card.compact ? Math.max(72, textColumn.height) : thumb.height + textColumn.height + 8

            // Under everything: the buttons on the card take their own presses.
            MouseArea {
                objectName: "episodeCardArea"
                anchors.fill: parent
                onClicked: card.play(card.index)
                onPressAndHold: card.actions(card.index)
            }

            Rectangle {
                id: thumb
                width: card.compact ? 128 : face.width
                height: card.compact ? 72 : face.width * 9 / 16
                radius: 8
                color: "#1A1C22"
                clip: true

                ZelvArt {
                    anchors.fill: parent
                    url: card.cardBuilt ? card.thumbnailUrl : ""
                    decodeWidth: card.compact ? 320 : 640
                    opacity: card.watched ? 0.55 : 1
                }

                Text {
                    visible: card.watched
                    x: 6
                    y: 4
                    text: "✔"
                    color: AppTheme.accentLight
                    font: AppTheme.titleSmall
                }

                Rectangle {
                    objectName: "episodeProgress"
                    visible: card.inProgress
                    anchors.bottom: parent.bottom
                    height: 3
                    width: parent.width * Math.max(0, Math.min(1, card.progress))
                    color: AppTheme.accent
                }

                Loader {
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 6
                    active: !card.compact && card.cardBuilt
                    sourceComponent: Rectangle {
                        width: gridSlots.width + 4
                        height: 40
                        radius: 8
                        color: "#99000000"

                        Row {
                            id: gridSlots
                            x: 2
                            anchors.verticalCenter: parent.verticalCenter

                            VersionButton {
                                kind: card.versionButton
                                tooltip: card.versionTooltip
                                tint: "white"
                                onActivated: card.pickVersion(card.index)
                            }

                            Item {
                                width: 36
                                height: 36

                                AppSpinner {
                                    anchors.centerIn: parent
                                    visible: card.status === "spinner"
                                }

                                Text {
                                    anchors.centerIn: parent
                                    visible: card.status === "play"
                                    text: "▶"
                                    color: "white"
                                    font: AppTheme.titleSmall
                                }

                                DownloadStatusButton {
                                    anchors.centerIn: parent
                                    visible: card.status === "download"
                                    // On the television Right from the card reaches it (select on the
                                    // card plays).
                                    labelled: false
                                    idleColor: "white"
                                    model: card.downloadButton
                                    action: () => card.download(card.index)
                                }
                            }
                        }
                    }
                }
            }

            Column {
                id: textColumn
                x: card.compact ? thumb.width + 12 : 0
                y: card.compact ? 0 : thumb.height + 8
                width: card.compact ? face.width - thumb.width - 12 - (card.versionButton.length > 0 ? 84 : 48) : face.width
                spacing: 4

                Text {
                    objectName: "episodeMeta"
                    width: parent.width
                    text: card.meta
                    color: card.highlight ? AppTheme.accentLight : AppTheme.mutedText
                    font: AppTheme.labelMedium
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "episodeTitle"
                    width: parent.width
                    visible: card.title.length > 0
                    text: card.title
                    color: card.watched ? AppTheme.mutedText : AppTheme.text
                    font: AppTheme.titleSmall
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }

                Text {
                    width: parent.width
                    visible: card.plot.length > 0
                    text: card.plot
                    color: AppTheme.faintText
                    font: AppTheme.bodySmall
                    wrapMode: Text.Wrap
                    maximumLineCount: card.compact ? 4 : 6
                    elide: Text.ElideRight
                }

                AppButton {
                    objectName: "episodeResume"
                    visible: card.compact && card.resumeTarget
                    width: parent.width
                    expand: true
                    size: "sm"
                    icon: "▶"
                    label: L10n.message("resume")
                    action: () => card.play(card.index)
                }
            }

            VersionButton {
                visible: card.compact && card.cardBuilt && kind.length > 0
                kind: card.versionButton
                tooltip: card.versionTooltip
                anchors.right: compactStatus.left
                y: 18
                tint: AppTheme.accent
                onActivated: card.pickVersion(card.index)
            }

            Item {
                id: compactStatus
                visible: card.compact
                anchors.right: parent.right
                width: 40
                height: 72

                Loader {
                    anchors.fill: parent
                    active: card.compact && card.cardBuilt
                    sourceComponent: Item {
                        AppSpinner {
                            anchors.centerIn: parent
                            visible: card.status === "spinner"
                        }

                        Text {
                            anchors.centerIn: parent
                            visible: card.status === "play"
                            text: card.inProgress ? "⏵" : "▷"
                            color: AppTheme.accent
                            font: AppTheme.titleLarge
                        }

                        DownloadStatusButton {
                            anchors.centerIn: parent
                            visible: card.status === "download"
                            labelled: false
                            idleColor: AppTheme.accent
                            model: card.downloadButton
                            action: () => card.download(card.index)
                        }
                    }
                }
            }

        }
    }

    // The version or quality button of a card.
    component VersionButton: Item {
        id: versionButton
        property string kind: ""
        property string tooltip: ""
        property color tint: AppTheme.accent
        signal activated()
        objectName: "episodeVersionButton"
        visible: kind.length > 0
        width: visible ? 36 : 0
        height: 36

        Text {
            anchors.centerIn: parent
            // Layers for versions (outlined while they still have to be looked up), HQ for qualities.
            text: versionButton.kind === "quality" ? "HQ" : versionButton.kind === "resolve" ? "◇" : "◈"
            color: versionButton.tint
            font: AppTheme.labelLarge
        }

        ToolTipText {
            shown: versionArea.containsMouse
            text: versionButton.tooltip
        }

        MouseArea {
            id: versionArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: versionButton.activated()
        }
    }
}
