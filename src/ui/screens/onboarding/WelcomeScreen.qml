import QtQuick
import Zelv.Ui

// The first-run page: what Zelv brings together, then the first steps. Every way out marks
// onboarding as completed. The information part takes no focus; the actions sit at the bottom.
FocusScope {
    id: screen

    property LibraryProvider library: null
    // The application's offer to link trackers on finishing (ZelvAppState.trackerLinkOffer).
    property var trackerLinkOffer: null
    readonly property bool tv: UiEnvironment.tvShell
    readonly property real side: tv ? 48 : 24

    objectName: "WelcomeScreen"

    WelcomeActions {
        id: actions
        library: screen.library
        trackerLinkOffer: screen.trackerLinkOffer
    }

    SourceSheetOpener {
        id: sheets
        library: screen.library
    }

    // The primary action takes the first focus on the television.
    Component.onCompleted: if (screen.tv) firstFocus.restart()
    Timer {
        id: firstFocus
        interval: 0
        onTriggered: enterOnTv.forceActiveFocus()
    }

    function addSourceManual() {
        sheets.showAddSourceSheet(function(added) {
            if (added)
                actions.finish()
        })
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    Flickable {
        id: info
        objectName: "welcomeInfo"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: actionsArea.top
        anchors.leftMargin: screen.side
        anchors.rightMargin: screen.side
        anchors.topMargin: 28
        anchors.bottomMargin: 16
        contentHeight: infoColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Never a focus stop, nor anything inside it.
        activeFocusOnTab: false

        Column {
            id: infoColumn
            width: Math.min(info.width, 720)
            spacing: 16

            Row {
                spacing: 14
                AppLogo {
                    width: 44
                    height: 44
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "ZELV"
                    color: AppTheme.text
                    font.family: AppTheme.displaySmall.family
                    font.pixelSize: 34
                    font.weight: Font.Black
                }
            }
            Text {
                objectName: "welcomeHeadline"
                width: parent.width
                text: L10n.message("bringYourOwnMedia")
                color: AppTheme.text
                font: AppTheme.headlineMedium
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: L10n.message(screen.tv ? "welcomeBodyTv" : "welcomeBodyPhone")
                color: AppTheme.mutedText
                font: AppTheme.bodyLarge
                wrapMode: Text.Wrap
            }
            CapabilityRow { glyph: "▤"; title: L10n.message("capabilityMediaServers"); subtitle: L10n.message("capabilityMediaServersSubtitle") }
            CapabilityRow { glyph: "▶"; title: L10n.message("capabilityIptv"); subtitle: L10n.message("capabilityIptvSubtitle") }
            CapabilityRow { glyph: "{}"; title: L10n.message("capabilityJsonCatalogs"); subtitle: L10n.message("capabilityJsonCatalogsSubtitle") }
            CapabilityRow { glyph: "▱"; title: L10n.message("capabilityLocalFiles"); subtitle: L10n.message("capabilityLocalFilesSubtitle") }
            CapabilityRow { glyph: "⟳"; title: L10n.message("alreadySetUpElsewhere"); subtitle: L10n.message("restoreSourcesHistoryBlurb") }
        }
    }

    Item {
        id: actionsArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: screen.side
        anchors.rightMargin: screen.side
        anchors.bottomMargin: 24
        height: screen.tv ? tvActions.implicitHeight : phoneActions.implicitHeight

        // Phone and desktop.
        Column {
            id: phoneActions
            visible: !screen.tv
            width: Math.min(parent.width, 720)
            spacing: 12

            AppButton {
                objectName: "welcomeAddSource"
                width: parent.width
                expand: true
                size: "lg"
                icon: "+"
                label: L10n.message("addASource")
                action: function() { screen.addSourceManual() }
            }
            Row {
                width: parent.width
                spacing: 12
                AppActionButton {
                    objectName: "welcomeTryDemo"
                    width: (parent.width - 12) / 2
                    variant: "outlined"
                    icon: "▶"
                    label: L10n.message("tryDemo")
                    loading: actions.busy
                    action: function() { actions.tryDemo() }
                }
                AppActionButton {
                    objectName: "welcomeRestore"
                    width: (parent.width - 12) / 2
                    variant: "outlined"
                    icon: "⟳"
                    label: L10n.message("restoreFromSync")
                    action: function() { AppRouter.push("/restore") }
                }
            }
            AppActionButton {
                objectName: "welcomeSkip"
                variant: "text"
                label: L10n.message("skipForNow")
                action: function() { actions.finish() }
            }
        }

        // Television.
        FocusScope {
            id: tvActions
            visible: screen.tv
            focus: screen.tv
            width: parent.width
            implicitHeight: tvColumn.implicitHeight

            Column {
                id: tvColumn
                width: parent.width
                spacing: 12

                TvFocusable {
                    id: pairOnTv
                    objectName: "welcomePairDevice"
                    width: parent.width
                    radius: 28
                    selectAction: function() { AppRouter.push("/tv/pair") }
                    Rectangle {
                        width: tvColumn.width
                        height: 72
                        radius: 28
                        color: AppTheme.accent
                        Text {
                            anchors.centerIn: parent
                            text: "⌗  " + L10n.message("devicePairTitle")
                            color: "white"
                            font: AppTheme.titleMedium
                        }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 12
                    TvSecondaryAction {
                        id: enterOnTv
                        objectName: "welcomeEnterOnTv"
                        width: (parent.width - 12) / 2
                        label: L10n.message("devicePairAddOnTv")
                        focus: true
                        selectAction: function() { screen.addSourceManual() }
                    }
                    TvSecondaryAction {
                        objectName: "welcomeTvTryDemo"
                        width: (parent.width - 12) / 2
                        label: L10n.message("tryDemo")
                        selectAction: function() { actions.tryDemo() }
                    }
                }
                TvSecondaryAction {
                    objectName: "welcomeTvRestore"
                    width: parent.width
                    label: L10n.message("restoreFromSync")
                    selectAction: function() { AppRouter.push("/restore") }
                }
                TvFocusable {
                    objectName: "welcomeTvSkip"
                    radius: 12
                    selectAction: function() { actions.finish() }
                    Text {
                        padding: 12
                        text: L10n.message("skipForNow")
                        color: AppTheme.accent
                        font: AppTheme.titleSmall
                    }
                }
            }
        }
    }

    component CapabilityRow: Row {
        id: capability
        property string glyph
        property string title
        property string subtitle
        width: infoColumn.width
        spacing: 14
        Rectangle {
            width: 40
            height: 40
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.06)
            Text {
                anchors.centerIn: parent
                text: capability.glyph
                color: AppTheme.accent
                font.pixelSize: 18
            }
        }
        Column {
            width: capability.width - 54
            anchors.verticalCenter: parent.verticalCenter
            Text { width: parent.width; text: capability.title; color: AppTheme.text; font: AppTheme.titleSmall; wrapMode: Text.Wrap }
            Text { width: parent.width; text: capability.subtitle; color: AppTheme.mutedText; font: AppTheme.bodyMedium; wrapMode: Text.Wrap }
        }
    }

    component TvSecondaryAction: TvFocusable {
        id: secondary
        property string label
        radius: 12
        Rectangle {
            width: secondary.width
            height: 64
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.05)
            border.color: Qt.rgba(1, 1, 1, 0.12)
            border.width: 1
            Text {
                anchors.fill: parent
                anchors.margins: 8
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: secondary.label
                color: AppTheme.text
                font: AppTheme.titleSmall
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
            }
        }
    }
}
