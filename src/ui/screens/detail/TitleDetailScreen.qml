import QtQuick
import Zelv.Ui

// "/title": backdrop, poster, facts, genres, the actions and the overview of one film.
// TitleDetailView decides everything; this file lays it out.
FocusScope {
    id: screen

    objectName: "TitleDetailScreen"

    property LibraryProvider library: null
    property PlaybackProvider playback: null

    readonly property bool tv: UiEnvironment.tvShell
    readonly property real pad: screen.width >= 900 ? 32 : 16

    TitleDetailView {
        id: view
        library: screen.library
        playback: screen.playback
        onSheetRequested: (heading, rows) => screen.openSheet(heading, rows)
        onMatchSheetRequested: rows => screen.openSheet("", rows)
    }

    // The series download sheet: rows from the view, the chosen row back to it.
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
            objectName: "titleDownloadSheet"
            heading: screen.sheetHeading
            rows: screen.sheetRows
            onChosen: row => {
                if (screen.sheetHost)
                    screen.sheetHost.close(row)
            }
        }
    }

    // The primary action takes the first focus on the television, once it can be pressed.
    property bool firstFocusGiven: false
    function giveFirstFocus() {
        if (!screen.tv || screen.firstFocusGiven || !view.found || !playButton.effectiveEnabled)
            return
        screen.firstFocusGiven = true
        playButton.takeFocus()
    }
    Component.onCompleted: firstFocus.restart()
    Timer {
        id: firstFocus
        interval: 0
        onTriggered: screen.giveFirstFocus()
    }
    Connections {
        target: view
        function onStateChanged() {
            if (!screen.firstFocusGiven)
                firstFocus.restart()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    Text {
        objectName: "titleNotFound"
        anchors.centerIn: parent
        visible: !view.found
        text: L10n.message("titleNotFound")
        color: AppTheme.text
        font: AppTheme.bodyLarge
    }

    DetailPinnedBar {
        width: parent.width
        visible: view.found
        flick: page
        title: view.title
        backAction: () => view.back()

        // The metadata match: a spinner while one runs; the sparkle on the television, a menu
        // of its one entry elsewhere.
        Item {
            objectName: "titleMatchControl"
            visible: view.matchAvailable
            width: visible ? 48 : 0
            height: 48

            AppSpinner {
                objectName: "titleMatchSpinner"
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: view.matching
                color: AppTheme.text
            }

            AppIconButton {
                id: matchButton
                objectName: "titleMatch"
                anchors.centerIn: parent
                visible: !view.matching
                glyph: screen.tv ? "\u2726" : "\u22EE"
                tip: L10n.languageCode, L10n.message("matchMetadata")
                onClicked: {
                    if (screen.tv)
                        view.matchMetadata()
                    else
                        matchMenu.open = true
                }
            }
        }
    }

    // The match control's menu, under the control.
    Item {
        id: matchMenu
        property bool open: false
        anchors.fill: parent
        visible: open
        z: 20

        MouseArea {
            anchors.fill: parent
            onClicked: matchMenu.open = false
        }

        Rectangle {
            x: parent.width - width - 8
            y: 52
            width: Math.max(200, matchEntry.implicitWidth + 32)
            height: 44
            radius: 8
            color: AppTheme.raisedSurface
            border.width: 1
            border.color: AppTheme.outline

            Text {
                id: matchEntry
                objectName: "titleMatchEntry"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.languageCode, L10n.message("matchMetadata")
                color: AppTheme.text
                font: AppTheme.bodyMedium
            }

            MouseArea {
                anchors.fill: parent
                onClicked: {
                    matchMenu.open = false
                    view.matchMetadata()
                }
            }
        }

        Keys.onEscapePressed: matchMenu.open = false
    }

    Flickable {
        id: page
        objectName: "titlePage"
        anchors.fill: parent
        visible: view.found
        contentHeight: body.height + 40
        clip: true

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
                        text: "🎬"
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
                        objectName: "titleTitle"
                        width: parent.width
                        text: view.title
                        color: AppTheme.text
                        font: AppTheme.headlineMedium
                        wrapMode: Text.Wrap
                    }

                    Text {
                        objectName: "titleFacts"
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
                        objectName: "titleAvailability"
                        width: parent.width
                        text: view.availability
                    }
                }
            }

            Flow {
                x: screen.pad
                width: parent.width - 2 * screen.pad
                spacing: 10
                topPadding: 16

                AppButton {
                    id: playButton
                    objectName: "titlePlay"
                    label: L10n.message("play")
                    icon: "▶"
                    enabled: view.playEnabled
                    action: () => view.play()
                }

                AppButton {
                    objectName: "titleMyList"
                    label: view.inMyList ? L10n.message("inMyList") : L10n.message("myList")
                    icon: view.inMyList ? "★" : "☆"
                    action: () => view.toggleMyList()
                }

                AppButton {
                    objectName: "titleTrailer"
                    visible: view.trailerShown
                    label: L10n.message("trailer")
                    icon: "🎞"
                    action: () => view.openTrailer()
                }

                AppButton {
                    objectName: "titleEpisodes"
                    visible: view.isSeries
                    label: L10n.message("chooseSeasonEpisodes")
                    action: () => view.openEpisodes()
                }

                DownloadStatusButton {
                    objectName: "titleDownload"
                    enabled: view.downloadEnabled
                    model: view.downloadButton
                    action: () => view.download()
                }
            }

            Rectangle {
                objectName: "titleDetailsPending"
                x: screen.pad
                width: parent.width - 2 * screen.pad
                height: 2
                visible: view.detailsPending
                color: AppTheme.accent
                opacity: 0.6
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
                    objectName: "titlePlot"
                    width: parent.width
                    text: view.plot
                    color: AppTheme.mutedText
                    font: AppTheme.bodyMedium
                    wrapMode: Text.Wrap
                }
            }

            Column {
                objectName: "titleCast"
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

            Item {
                width: parent.width
                height: 20
                visible: view.collectionName.length > 0
            }

            // The film collection: gathered among the library's collections by a tap, when the
            // details name it by its id.
            Rectangle {
                objectName: "titleCollection"
                x: screen.pad
                width: Math.min(parent.width - 2 * screen.pad, 420)
                height: view.collectionName.length > 0 ? 64 : 0
                visible: view.collectionName.length > 0
                radius: 10
                color: collectionMouse.containsMouse && view.collectionTappable ? AppTheme.highSurface
                                                                                : AppTheme.raisedSurface

                MouseArea {
                    id: collectionMouse
                    anchors.fill: parent
                    enabled: !screen.tv && view.collectionTappable
                    hoverEnabled: true
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: view.openCollection()
                }

                TvFocusable {
                    objectName: "titleCollectionFocus"
                    anchors.fill: parent
                    enabled: screen.tv && view.collectionTappable
                    visible: enabled
                    radius: 10
                    selectAction: () => view.openCollection()
                }

                Text {
                    id: collectionIcon
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "📚"
                    font.pixelSize: 22
                }

                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: collectionIcon.right
                    anchors.leftMargin: 12

                    Text {
                        text: view.collectionName
                        color: AppTheme.text
                        font: AppTheme.titleSmall
                    }

                    Text {
                        text: L10n.message("collection")
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                    }
                }
            }
        }
    }
}
