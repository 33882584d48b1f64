import QtQuick
import Zelv.Ui

// The tile of one media item: a poster card of a shelf (compact) or a list row. Its texts,
// badges and artwork are the roles of MediaItemListModel; it holds no state. A tap runs
// tapped(); off the television shell a right click or a hold asks for the actions menu at the
// pointer (menuRequested).
Item {
    id: tile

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
    required property string itemId

    property bool compact: false
    // The tile offers a menu (on the television shell only with tvMenu).
    property bool menuEnabled: true
    // On the television shell a long select (or the Menu key) opens the menu; select then runs
    // on release.
    property bool tvMenu: false
    // The list the tile's row is of: with it the standard actions menu opens (unless the screen
    // handles menuRequested itself and turns standardMenu off).
    property MediaItemListModel listModel: null
    property bool standardMenu: true
    // Placed at the end of a list row.
    property Component trailing: null

    signal tapped(int index)
    // position: in window coordinates; anchored false for a menu without a pointer position.
    signal menuRequested(int index, point position, bool anchored)

    readonly property bool tvShell: UiEnvironment.tvShell
    readonly property real cardWidth: portrait ? (UiEnvironment.screenWidth >= 720 ? 148 : 118)
                                               : (UiEnvironment.screenWidth >= 720 ? 280 : 220)
    readonly property DesktopHoverTile desktopTile: hover.item as DesktopHoverTile
    readonly property bool hovered: desktopTile ? desktopTile.hovered : false

    objectName: "mediaTile"
    implicitWidth: compact ? cardWidth : 480
    implicitHeight: face.item ? (face.item as Item).implicitHeight : 0

    function runTap() { tile.tapped(tile.index) }

    // A badge over the artwork: smaller in rows than on cards.
    component TileBadge: Rectangle {
        id: badge
        property bool row: false
        property alias text: label.text
        property int weight: Font.Bold
        property real maxWidth: 10000
        radius: row ? 4 : 6
        width: Math.min(label.implicitWidth + (row ? 8 : 12), maxWidth)
        height: label.implicitHeight + (row ? 2 : 4)
        Text {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, badge.maxWidth - (badge.row ? 8 : 12))
            color: "white"
            font.pixelSize: badge.row ? 9 : 11
            font.weight: badge.weight
            elide: Text.ElideRight
        }
    }

    // The artwork with its badges, progress bar and glyph.
    // The frame is painted once per look for all tiles (a shelf makes many at once).
    component Thumb: Item {
        id: thumb
        readonly property bool row: !tile.compact
        readonly property real inset: row ? 4 : 10
        readonly property bool hasBar: tile.progress >= 0
        readonly property real radius: row ? 9 : 14
        clip: true
        // The border lies over the artwork; without artwork it is painted with the fill.
        readonly property bool artShown: tile.artUrl !== ""
        CardFrame {
            anchors.fill: parent
            radius: thumb.radius
            color: "#1C1F28"
            gradientEnd: Qt.tint(AppTheme.accent, "#B80B0C0F")
            borderWidth: thumb.artShown ? 0 : 1
            borderColor: "#14FFFFFF"
        }
        ZelvArt {
            anchors.fill: parent
            visible: thumb.artShown
            url: tile.artUrl
            subject: tile.itemId
            fillMode: tile.artContain ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            decodeWidth: tile.decodeWidth
            fadeIn: thumb.row
        }
        // What most tiles do not show is made only when shown: a shelf creates many tiles at once.
        Loader {
            active: tile.programArt
            anchors.fill: parent
            sourceComponent: Item {
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#99000000" }
                        GradientStop { position: 1; color: "#33000000" }
                    }
                }
                Rectangle {
                    objectName: "tileLogoBox"
                    visible: tile.logoUrl !== ""
                    x: 4
                    y: parent.height - 28 - 4
                    width: 28
                    height: 28
                    radius: 6
                    color: "#8C000000"
                    border.width: 1
                    border.color: "#3DFFFFFF"
                    ZelvArt {
                        anchors.fill: parent
                        anchors.margins: 2
                        url: tile.logoUrl
                        subject: tile.itemId
                        fillMode: Image.PreserveAspectFit
                        decodeWidth: 56
                    }
                }
            }
        }
        // The kind and versions badges, in one piece: most tiles show none of them.
        Loader {
            active: tile.liveBadge || tile.seriesBadge || tile.variantCount > 1
            anchors.fill: parent
            sourceComponent: Item {
                TileBadge {
                    row: thumb.row
                    objectName: "tileLiveBadge"
                    visible: tile.liveBadge
                    x: thumb.inset
                    y: thumb.inset
                    text: L10n.message("liveBadge")
                    weight: Font.ExtraBold
                    color: AppTheme.accent
                }
                TileBadge {
                    row: thumb.row
                    objectName: "tileSeriesBadge"
                    visible: tile.seriesBadge
                    x: thumb.inset
                    y: thumb.inset
                    text: L10n.message("series")
                    weight: Font.ExtraBold
                    color: "#1C1F28"
                    border.width: 1
                    border.color: "#3DFFFFFF"
                }
                TileBadge {
                    row: thumb.row
                    objectName: "tileVersionsBadge"
                    visible: tile.variantCount > 1
                    x: thumb.inset
                    y: parent.height - height - (thumb.hasBar ? (thumb.row ? 4 : 8) : thumb.inset)
                    text: tile.variantCount > 1 ? L10n.message("versionsCount", [tile.variantCount]) : ""
                    color: "#B8000000"
                    border.width: 1
                    border.color: "#3DFFFFFF"
                }
            }
        }
        TileBadge {
            row: thumb.row
            objectName: "tileSourceBadge"
            visible: tile.sourceBadge !== ""
            maxWidth: thumb.row ? 72 : 140
            x: parent.width - width - (thumb.row ? 4 : 10)
            y: thumb.row ? parent.height - height - 4 : 10
            text: tile.sourceBadge
            color: "#B8000000"
            border.width: 1
            border.color: thumb.row ? "transparent" : "#3DFFFFFF"
        }
        Loader {
            active: thumb.hasBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            sourceComponent: GlowProgressBar {
                objectName: "tileProgressBar"
                value: Math.max(0, tile.progress)
                barHeight: tile.compact && tile.portrait ? 4 : 3
                trackColor: "#73000000"
            }
        }
        Text {
            objectName: "tileGlyph"
            visible: tile.glyph !== ""
            anchors.centerIn: parent
            // No text to lay out on the tiles without a glyph.
            text: tile.glyph === "" ? "" : tile.glyph === "live" ? "\u25C9" : tile.glyph === "series" ? "\u2637" : "\u25B6"
            color: "#CCFFFFFF"
            font.pixelSize: thumb.row ? 22 : 42
        }
        CardFrame {
            anchors.fill: parent
            visible: thumb.artShown
            radius: thumb.radius
            borderWidth: 1
            borderColor: "#14FFFFFF"
        }
    }

    // Only the layout in use is built: a shelf creates many tiles at once. On the desktop the
    // card sits in the hover tile, so that it lifts over the tile's shadow instead of under it.
    Loader {
        id: face
        parent: tile.desktopTile ? tile.desktopTile.contentHolder : tile
        width: tile.width
        height: tile.height
        sourceComponent: tile.compact ? cardLayout : rowLayout
    }

    Component {
        id: cardLayout
        Column {
            id: cardColumn
            width: face.width
            spacing: 6
            Thumb {
                width: parent.width
                height: tile.portrait ? width * 3 / 2 : width * 9 / 16
            }
            HoverMarqueeText {
                objectName: "tileTitle"
                width: parent.width
                text: tile.title
                color: AppTheme.text
                font.pixelSize: tile.portrait ? 12 : AppTheme.titleSmall.pixelSize
                font.weight: Font.Bold
                lineHeight: tile.portrait ? 1.15 : 1.2
                maxLines: tile.portrait && tile.detail === "" && tile.progressLabel === "" && tile.subtitle === "" ? 2 : 1
                hovered: tile.hovered
            }
            Text {
                objectName: "tileCaption"
                visible: text !== ""
                width: parent.width
                text: tile.portrait ? (tile.detail !== "" ? tile.detail : tile.subtitle) : tile.caption
                color: AppTheme.mutedText
                font.pixelSize: 11
                elide: Text.ElideRight
            }
            Text {
                objectName: "tileProgressLabel"
                visible: tile.portrait && text !== ""
                width: parent.width
                text: tile.progressLabel
                color: AppTheme.accent
                font.pixelSize: 11
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
    }

    Component {
        id: rowLayout
        Item {
            implicitHeight: rowContent.implicitHeight
            Row {
                id: rowContent
                x: 12
                y: 6
                width: face.width - 24
                spacing: 10
                Thumb {
                    id: rowThumb
                    width: tile.portrait ? 40 : 88
                    height: tile.portrait ? 60 : 50
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: rowContent.width - rowThumb.width - 10 - (trailingLoader.item ? trailingLoader.width + 10 : 0)
                    spacing: 2
                    Text {
                        objectName: "tileTitle"
                        width: parent.width
                        text: tile.title
                        color: AppTheme.text
                        font: AppTheme.titleSmall
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "tileCaption"
                        visible: text !== ""
                        width: parent.width
                        text: tile.caption
                        color: AppTheme.mutedText
                        font: AppTheme.bodySmall
                        elide: Text.ElideRight
                    }
                }
                Loader {
                    id: trailingLoader
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: tile.trailing
                }
            }
        }
    }

    // Input: a focus stop on the television shell (no menu there), the hover tile elsewhere.
    Loader {
        id: hover
        anchors.fill: parent
        sourceComponent: tile.tvShell ? tvInput : desktopInput
    }
    Component {
        id: desktopInput
        DesktopHoverTile {
            radius: tile.compact ? 12 : 8
            lift: tile.compact
            hasContextAction: tile.menuEnabled
            onTap: tile.runTap()
            onContextAt: (position) => {
                tile.menuRequested(tile.index, position, true)
                if (tile.standardMenu && tile.listModel)
                    MediaItemMenus.show(tile.listModel, tile.index, position, true)
            }
        }
    }
    Component {
        id: tvInput
        TvFocusable {
            objectName: "mediaTileFocus"
            radius: tile.compact ? 12 : 8
            lift: tile.compact
            selectAction: function() { tile.runTap() }
            longSelectAction: tile.tvMenu && tile.menuEnabled ? function() { tile.openTvMenu() } : null
        }
    }
    function openTvMenu() {
        tile.menuRequested(tile.index, Qt.point(0, 0), false)
        if (tile.standardMenu && tile.listModel)
            MediaItemMenus.show(tile.listModel, tile.index, Qt.point(0, 0), false)
    }
}
