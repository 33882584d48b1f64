import QtQuick
import Zelv.Ui

// The filters of an on-demand grid over the page: hide watched, the genres to show and the
// genres to hide (a genre is never in both), and Reset (the sort included). Each change is
// applied by the owner at once, while the sheet stays open; a click outside or Back closes it.
FocusScope {
    id: sheet

    required property CatalogBrowseControls controls
    property bool open: false

    function show() { sheet.open = true }

    visible: open
    z: 60
    onOpenChanged: if (open) panel.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: "#8a000000"
        MouseArea { anchors.fill: parent; onClicked: sheet.open = false }
    }

    component GenreChip: Rectangle {
        id: genreChip
        required property string genre
        required property bool selected
        property bool hide: false
        signal toggled()
        objectName: "genreChip"
        readonly property string text: genre
        height: 30
        width: genreText.implicitWidth + 20
        radius: 15
        color: selected ? (hide ? "#33E11D48" : Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.22))
                        : AppTheme.raisedSurface
        border.width: 1
        border.color: selected || activeFocus ? AppTheme.accent : AppTheme.outline
        activeFocusOnTab: true
        Text {
            id: genreText
            anchors.centerIn: parent
            text: genreChip.genre
            color: AppTheme.text
            font: AppTheme.labelMedium
        }
        MouseArea { anchors.fill: parent; enabled: !UiEnvironment.tvShell; onClicked: genreChip.toggled() }
        TvFocusable {
            anchors.fill: parent
            enabled: UiEnvironment.tvShell
            visible: enabled
            radius: genreChip.radius
            selectAction: function() { genreChip.toggled() }
        }
        Keys.onReturnPressed: genreChip.toggled()
    }

    Rectangle {
        id: panel
        objectName: "catalogBrowseSheet"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(parent.width, 640)
        height: Math.min(parent.height * 0.72, body.implicitHeight + 24)
        radius: 16
        color: AppTheme.surface
        focus: true
        MouseArea { anchors.fill: parent }
        Flickable {
            anchors.fill: parent
            anchors.margins: 12
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: body
                width: parent.width
                spacing: 10
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 36
                    height: 4
                    radius: 2
                    color: AppTheme.outline
                }
                Item {
                    width: parent.width
                    height: 40
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.languageCode, L10n.message("filters")
                        color: AppTheme.text
                        font.family: AppTheme.titleMedium.family
                        font.pixelSize: AppTheme.titleMedium.pixelSize
                        font.weight: 700
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        AppButton {
                            objectName: "browseReset"
                            size: "sm"
                            label: L10n.languageCode, L10n.message("resetFilters")
                            action: function() { sheet.controls.reset() }
                        }
                        AppButton {
                            objectName: "browseClose"
                            size: "sm"
                            icon: "\u2715"
                            label: L10n.languageCode, L10n.message("close")
                            action: function() { sheet.open = false }
                        }
                    }
                }
                Item {
                    objectName: "hideWatchedRow"
                    width: parent.width
                    height: hideTexts.implicitHeight + 12
                    Column {
                        id: hideTexts
                        width: parent.width - 70
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: L10n.languageCode, L10n.message("hideWatched")
                            color: AppTheme.text
                            font: AppTheme.bodyLarge
                        }
                        Text {
                            width: parent.width
                            text: L10n.languageCode, L10n.message("catalogHideWatchedHint")
                            color: "#9AA3B2"
                            font.pixelSize: 13
                            wrapMode: Text.WordWrap
                        }
                    }
                    Rectangle {
                        objectName: "hideWatchedSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 48
                        height: 26
                        radius: 13
                        color: sheet.controls.hideWatched ? AppTheme.accent : AppTheme.highSurface
                        Rectangle {
                            width: 20
                            height: 20
                            radius: 10
                            y: 3
                            x: sheet.controls.hideWatched ? parent.width - 23 : 3
                            color: "white"
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !UiEnvironment.tvShell
                            onClicked: sheet.controls.setHideWatched(!sheet.controls.hideWatched)
                        }
                        TvFocusable {
                            anchors.fill: parent
                            enabled: UiEnvironment.tvShell
                            visible: enabled
                            radius: 13
                            selectAction: function() { sheet.controls.setHideWatched(!sheet.controls.hideWatched) }
                        }
                    }
                }
                Text {
                    text: L10n.languageCode, L10n.message("catalogIncludeGenres")
                    color: AppTheme.text
                    font.family: AppTheme.titleSmall.family
                    font.pixelSize: AppTheme.titleSmall.pixelSize
                    font.weight: 700
                }
                Text {
                    width: parent.width
                    text: L10n.languageCode, L10n.message("catalogGenreFiltersHint")
                    color: "#9AA3B2"
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
                Text {
                    visible: sheet.controls.genres.length === 0
                    text: L10n.languageCode, L10n.message("catalogGenreFiltersEmpty")
                    color: "#9AA3B2"
                    font: AppTheme.bodyMedium
                }
                Flow {
                    visible: sheet.controls.genres.length > 0
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: sheet.controls.genres
                        delegate: GenreChip {
                            required property string modelData
                            genre: modelData
                            selected: sheet.controls.includeGenres.indexOf(modelData) >= 0
                            onToggled: sheet.controls.toggleGenre(modelData, true)
                        }
                    }
                }
                Text {
                    visible: sheet.controls.genres.length > 0
                    topPadding: 6
                    text: L10n.languageCode, L10n.message("catalogExcludeGenres")
                    color: AppTheme.text
                    font.family: AppTheme.titleSmall.family
                    font.pixelSize: AppTheme.titleSmall.pixelSize
                    font.weight: 700
                }
                Flow {
                    visible: sheet.controls.genres.length > 0
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: sheet.controls.genres
                        delegate: GenreChip {
                            required property string modelData
                            genre: modelData
                            hide: true
                            selected: sheet.controls.excludeGenres.indexOf(modelData) >= 0
                            onToggled: sheet.controls.toggleGenre(modelData, false)
                        }
                    }
                }
            }
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || TvKeys.isBack(event.key)) {
            sheet.open = false
            event.accepted = true
        }
    }
}
