import QtQuick
import Zelv.Ui
import Zelv.App

// Shows the screen of the router's current page. The table names each built screen's file by
// the router's view name; a view not in it keeps the placeholder.
Item {
    id: host

    required property var router

    // View name → the screen's file in the interface module.
    readonly property var screens: ({
            "PlayerScreen": "PlayerRoute.qml",
            "TvScreen": "qrc:/qt/qml/Zelv/Ui/screens/live/TvScreen.qml",
            "SearchScreen": "qrc:/qt/qml/Zelv/Ui/screens/search/SearchScreen.qml",
            "SeriesDetailScreen": "qrc:/qt/qml/Zelv/Ui/screens/detail/SeriesDetailScreen.qml",
            "TitleDetailScreen": "qrc:/qt/qml/Zelv/Ui/screens/detail/TitleDetailScreen.qml",
            "SourcesScreen": "qrc:/qt/qml/Zelv/Ui/screens/sources/SourcesScreen.qml",
            "WelcomeScreen": "qrc:/qt/qml/Zelv/Ui/screens/onboarding/WelcomeScreen.qml",
        })

    readonly property string screenUrl: host.screens[host.router.currentView] || ""

    Loader {
        id: screenLoader
        anchors.fill: parent
        focus: active
        active: host.screenUrl !== ""
        source: host.screenUrl
        // Tests and tools find a screen by its view name.
        onLoaded: {
            if (item.objectName === "")
                item.objectName = host.router.currentView
            // Screens of the interface module take the state objects they bind to.
            if ("library" in item)
                item["library"] = Qt.binding(() => ZelvAppState.library)
            if ("playback" in item)
                item["playback"] = Qt.binding(() => ZelvAppState.playback)
        }
    }

    PlaceholderView {
        anchors.fill: parent
        visible: !screenLoader.active
        viewName: host.router.currentView
        path: host.router.currentPath
        message: host.router.messageKey !== "" ? L10n.message(host.router.messageKey) : ""
    }
}
