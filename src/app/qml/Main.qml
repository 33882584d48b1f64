import QtQuick
import Zelv.Ui
import Zelv.App

// The root window: it shows the page the router decided, or the start-up error.
Window {
    id: root

    readonly property ZelvRouter router: ZelvAppState.router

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
        // A focus scope: the keys reach the shortcuts inside only while it holds the focus.
        focus: true
        sourceComponent: ZelvAppState.startupError !== "" ? errorView : pageView
    }

    // Every screen sits in the application-wide layers, from the outside in; the layers whose
    // subsystems are not built yet only hold the screen.
    Component {
        id: pageView

        ScreenLayer {
            layerName: "AppScaffoldMessenger"

            ProfileLockOverlay {
                id: pageLayers
                anchors.fill: parent
                focus: true
                lock: ZelvAppState.profileLock

                ParentalUnlockOverlay {
                    anchors.fill: parent
                    focus: true
                    library: ZelvAppState.library

                    ProfileSyncBanner {
                        objectName: "ProfileSyncBanner"
                        anchors.fill: parent
                        profileSync: ZelvAppState.profileSync
                        // Beside the desktop rail on the shell's own pages.
                        railOffset: {
                            const path = root.router.currentPath
                            const tab = ["/home", "/tv", "/catalog", "/music", "/library", "/settings"].indexOf(path) >= 0
                                        || path.startsWith("/settings/")
                            const rail = !UiEnvironment.tvShell && UiEnvironment.layout === UiEnvironment.Desktop
                            return tab && rail ? (width >= 1180 ? 209 : 77) : 0
                        }

                        TvShellShortcuts {
                            anchors.fill: parent
                            router: root.router
                            playback: ZelvAppState.playback

                            // Keys no focused element took: search, settings, back.
                            DesktopShortcuts {
                                objectName: "DesktopShortcuts"
                                anchors.fill: parent

                                GamepadNavigator {
                                    objectName: "GamepadNavigator"
                                    anchors.fill: parent

                                    PersistentMiniPlayer {
                                        anchors.fill: parent
                                        router: root.router
                                        playback: ZelvAppState.playback
                                        library: ZelvAppState.library

                                        ScreenHost {
                                            anchors.fill: parent
                                            router: root.router
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            AppMessageBar {}

            // The window's own host of modal content (useRootNavigator opens here).
            AppModal {
                objectName: "rootModalHost"
                rootHost: true
                focusFallback: pageLayers
            }

            MediaItemActionsMenu {
                library: ZelvAppState.library
                playback: ZelvAppState.playback
            }

            // The quality question of a live channel (ask mode, and the explicit picker).
            LiveQualityDialog {}

            // Why a cast that connected does not play.
            CastFailureDialogHost {}

            // "Record from archive", asked from the menu or the guide.
            CatchupRecordDialogHost {}

            // "Choose version" of a film's download, asked wherever the download starts.
            DownloadEditionPickerHost {}

            // The file dialog of the local video import.
            VideoFilePickerHost {}

            ShellDialog {
                presenter: ZelvAppState.dialogs
            }

            // A switch to a locked profile asks for its PIN here; the lock view knows the answer.
            ProfileLock {
                id: profilePins
                lock: ZelvAppState.profileLock
                Connections {
                    target: ZelvAppState.profileLock
                    function onUnlockRequested(profileId, name) {
                        profilePins.showProfileUnlockDialog(profileId, name, function(ok) {
                            ZelvAppState.profileLock.unlockDialogClosed(profileId)
                        })
                    }
                }
            }

            // The link flow's "edit before adding" opens the add-source sheet here.
            SourceSheetOpener {
                id: linkSheets
                library: ZelvAppState.library
                Connections {
                    target: ZelvAppState.dialogs
                    function onSourceSheetRequested(prefill) {
                        linkSheets.showAddSourceSheet(function(added) { ZelvAppState.dialogs.sourceSheetClosed(added) },
                                                      prefill)
                    }
                }
            }

            // Dialogs of the application state may show once the layers are there.
            Component.onCompleted: if (ZelvAppState.dialogs) ZelvAppState.dialogs.ready = true
            Component.onDestruction: if (ZelvAppState.dialogs) ZelvAppState.dialogs.ready = false
        }
    }

    Component {
        id: errorView

        StartupErrorView {
            message: ZelvAppState.startupError
        }
    }
}
