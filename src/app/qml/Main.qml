import QtQuick
import Zelv.Ui

// The root window: it shows the page the router decided, or the start-up error.
Window {
    id: root

    required property QtObject appState
    readonly property QtObject router: appState.router

    // Shown once its saved geometry is applied.
    visible: false
    width: 1280
    height: 720
    minimumWidth: 960
    minimumHeight: 600
    color: "#0B0C0F"
    title: "ZELV"

    Loader {
        anchors.fill: parent
        sourceComponent: root.appState.startupError !== "" ? errorView : pageView
    }

    Component {
        id: pageView

        PlaceholderView {
            viewName: root.router.currentView
            path: root.router.currentPath
            message: root.router.messageKey !== "" ? L10n.message(root.router.messageKey) : ""
        }
    }

    Component {
        id: errorView

        StartupErrorView {
            message: root.appState.startupError
        }
    }
}
