import QtQuick
import Zelv.Ui

// "/genres": the genre chips (All first), the hide-watched switch and the matching titles as
// rows, or the hint to enrich metadata when nothing matches. GenreBrowseState decides.
FocusScope {
    id: screen

    objectName: "GenreBrowseScreen"

    property LibraryProvider library: null
    readonly property alias state: genreState
    readonly property real pad: UiEnvironment.tvShell ? 48 : 16

    GenreBrowseState {
        id: genreState
        library: screen.library
    }

    AppBackdrop {
        anchors.fill: parent
    }

    Column {
        id: top
        width: parent.width
        spacing: 4
        BrowsePageBar {
            width: parent.width
            backName: "genreBack"
            title: L10n.languageCode, L10n.message("browseByGenre")
        }
        BrowseChips {
            x: screen.pad
            width: parent.width - 2 * screen.pad
            height: 48
            chipName: "genreChip"
            model: {
                const chips = [{ label: L10n.message("all"), key: "", selected: genreState.genre === "" }]
                for (const g of genreState.genres)
                    chips.push({ label: g, key: g, selected: genreState.genre === g })
                return chips
            }
            onChosenKey: function(key) { genreState.genre = key }
        }
        SettingsSwitchListTile {
            objectName: "genreHideWatched"
            width: parent.width
            title: L10n.languageCode, L10n.message("hideWatched")
            value: genreState.hideWatched
            immediateCallback: function(on) { genreState.hideWatched = on }
            changeCallback: function(on) {}
        }
    }

    ListView {
        id: list
        objectName: "genreTitles"
        anchors { top: top.bottom; topMargin: 4; left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: count > 0
        clip: true
        model: genreState.titles
        boundsBehavior: Flickable.StopAtBounds
        footer: MiniPlayerScrollClearance {}
        delegate: MediaTile {
            width: ListView.view.width
            height: 72
            listModel: genreState.titles
            onTapped: function(index) { genreState.open(index) }
        }
    }

    Text {
        objectName: "genreEmpty"
        anchors.centerIn: list
        width: Math.min(parent.width - 48, 420)
        visible: list.count === 0
        horizontalAlignment: Text.AlignHCenter
        text: L10n.languageCode, L10n.message("noTitlesMatchEnrichTmdb")
        color: AppTheme.mutedText
        font: AppTheme.bodyMedium
        wrapMode: Text.WordWrap
    }
}
