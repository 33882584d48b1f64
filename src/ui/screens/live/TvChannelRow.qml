import QtQuick
import Zelv.Ui

// One channel row of the live tab (72 px): the tile with the programme on now and its
// progress, the next programme, and the start-over and favourite buttons.
Item {
    id: row

    required property int index
    required property string title
    required property string detail
    required property string subtitle
    required property string caption
    required property string progressLabel
    required property real progress
    required property bool portrait
    required property bool programArt
    required property string artUrl
    required property string logoUrl
    required property int decodeWidth
    required property bool artContain
    required property bool liveBadge
    required property bool seriesBadge
    required property int variantCount
    required property string sourceBadge
    required property string glyph
    required property string nextLine
    required property bool favorite
    required property bool startOver
    property MediaItemListModel listModel: null
    // Shown focused (the caller's current row in a focused view).
    property bool current: false
    // Where the view's rows start in listModel (a section shows a run of the list's rows).
    property int rowOffset: 0
    readonly property int listRow: index + rowOffset

    signal tapped(int row)
    signal favoriteClicked(int row)
    signal startOverClicked(int row)

    objectName: "tvChannelRow"
    height: 72

    Rectangle {
        anchors.fill: parent
        color: row.current
               ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.16) : "transparent"
    }

    MediaTile {
        id: tile
        anchors { left: parent.left; right: buttons.left; verticalCenter: parent.verticalCenter }
        index: row.listRow
        title: row.title
        detail: row.detail
        subtitle: row.subtitle
        caption: row.nextLine !== "" ? row.nextLine : row.caption
        progressLabel: row.progressLabel
        progress: row.progress
        portrait: row.portrait
        programArt: row.programArt
        artUrl: row.artUrl
        logoUrl: row.logoUrl
        decodeWidth: row.decodeWidth
        artContain: row.artContain
        liveBadge: row.liveBadge
        seriesBadge: row.seriesBadge
        variantCount: row.variantCount
        sourceBadge: row.sourceBadge
        glyph: row.glyph
        listModel: row.listModel
        // The channel's actions (favourite, start over, quality) on a long select or a right
        // click.
        tvMenu: true
        standardMenu: false
        onMenuRequested: (i, position, anchored) => {
            if (row.listModel)
                MediaItemMenus.showChannel(row.listModel, i, position, anchored)
        }
        onTapped: (i) => row.tapped(i)
    }

    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 4
        TvIconButton {
            visible: row.startOver
            glyph: "\u21BA"
            glyphColor: AppTheme.accent
            tip: L10n.message("startOver")
            onClicked: row.startOverClicked(row.listRow)
        }
        TvIconButton {
            objectName: "tvFavoriteButton"
            glyph: row.favorite ? "\u2605" : "\u2606"
            glyphColor: row.favorite ? AppTheme.accent : AppTheme.mutedText
            tip: row.favorite ? L10n.message("removeFavorite") : L10n.message("favoriteChannel")
            onClicked: row.favoriteClicked(row.listRow)
        }
    }
}
