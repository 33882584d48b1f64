import QtQuick
import Zelv.Ui

// The heading of a shelf: title (scrolls sideways when long), subtitle, then the favourite star
// and the action that leads to the full list. On the television both are header actions.
Item {
    id: header
    property string title
    property string subtitle
    property string actionLabel
    property var action: null
    property bool isFavorite: false
    property var toggleFavorite: null
    readonly property bool tv: UiEnvironment.tvShell
    readonly property bool hasStar: toggleFavorite !== null && toggleFavorite !== undefined
    readonly property bool hasAction: actionLabel.length > 0

    implicitHeight: Math.max(texts.implicitHeight, trailing.implicitHeight) + 18 + 8
    implicitWidth: 400

    Column {
        id: texts
        x: 16
        y: 18
        width: header.width - 32 - trailing.width - (trailing.width > 0 ? 8 : 0)
        spacing: 2
        HorizontalScrollText {
            objectName: "title"
            width: parent.width
            text: header.title
            font: AppTheme.headlineSmall
        }
        Text {
            width: parent.width
            text: header.subtitle
            color: AppTheme.mutedText
            font: AppTheme.bodyMedium
            elide: Text.ElideRight
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 18
        spacing: 4
        Loader {
            objectName: "star"
            active: header.hasStar
            sourceComponent: header.tv ? tvStar : deskStar
        }
        Loader {
            objectName: "action"
            active: header.hasAction
            sourceComponent: header.tv ? tvAction : deskAction
        }
    }

    Component {
        id: starGlyph
        Text {
            text: header.isFavorite ? "\u2605" : "\u2606"
            color: header.isFavorite ? AppTheme.accent : AppTheme.mutedText
            font.pixelSize: 22
        }
    }
    // Every shelf of a page makes one: the glyph is its own and the tip is made when it shows.
    Component {
        id: deskStar
        Item {
            implicitWidth: 36
            implicitHeight: 36
            Loader {
                anchors.fill: parent
                active: starHover.hovered
                sourceComponent: Item {
                    ToolTipText { text: header.isFavorite ? "Favorited" : "Favorite"; shown: true }
                }
            }
            Text {
                anchors.centerIn: parent
                text: header.isFavorite ? "\u2605" : "\u2606"
                color: header.isFavorite ? AppTheme.accent : AppTheme.mutedText
                font.pixelSize: 22
            }
            // Hover from the window's tracking: a shelf the page reuses moves under a still pointer.
            HoverHandler { id: starHover }
            MouseArea { anchors.fill: parent; onClicked: header.toggleFavorite() }
        }
    }
    Component {
        id: tvStar
        TvFocusable {
            radius: 24
            padding: 0
            headerAction: true
            lift: false
            selectAction: header.toggleFavorite
            width: 38
            height: 38
            Loader { anchors.centerIn: parent; sourceComponent: starGlyph }
        }
    }
    Component {
        id: deskAction
        Item {
            implicitWidth: actionRow.implicitWidth + 28
            implicitHeight: 36
            enabled: header.action !== null && header.action !== undefined
            Row {
                id: actionRow
                anchors.centerIn: parent
                spacing: 2
                Text { text: header.actionLabel; color: AppTheme.accentLight; font: AppTheme.labelLarge }
                Text { text: "\u203A"; color: AppTheme.accentLight; font.pixelSize: 18 }
            }
            MouseArea { anchors.fill: parent; onClicked: header.action() }
        }
    }
    Component {
        id: tvAction
        TvFocusable {
            radius: 10
            padding: 0
            headerAction: true
            lift: false
            selectAction: header.action
            width: tvActionText.implicitWidth + 20
            height: tvActionText.implicitHeight + 12
            Text { id: tvActionText; anchors.centerIn: parent; text: header.actionLabel; color: AppTheme.accent; font: AppTheme.labelLarge }
        }
    }
}
