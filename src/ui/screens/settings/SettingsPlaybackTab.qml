import QtQuick
import Zelv.Ui

// The playback page: skip segments, downloads and catch-up pads, media-server and live quality,
// audio and subtitles, captions, the decoder, cast and the player gestures. Every control saves
// at once; PlaybackPageView computes the values shown and the sheets' rows.
Flickable {
    id: tab

    property LibraryProvider library: null
    property PlaybackProvider playback: null
    property bool alive: true
    property string sheetTitle
    property var sheetRows: []

    objectName: "SettingsPlaybackTab"
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Component.onDestruction: alive = false

    PlaybackPageView {
        id: view
        library: tab.library
        playback: tab.playback
    }

    // Opens a choice sheet; choose(value) runs after it closed with a row (also when the page is
    // gone by then: the view's savers outlive nothing but the library).
    function pick(title, rows, choose) {
        tab.sheetTitle = title
        tab.sheetRows = rows
        AppModals.showAppModal(tab, choiceSheet, {
            useRootNavigator: true,
            isScrollControlled: true,
            onResult: function(value) {
                if (typeof value === "string")
                    choose(value)
            }
        })
    }

    Component {
        id: choiceSheet
        SettingsChoiceSheet {
            title: tab.sheetTitle
            rows: tab.sheetRows
        }
    }

    component Heading: Text {
        color: AppTheme.text
        font: AppTheme.headlineSmall
        topPadding: 20
    }
    component Help: Text {
        width: column.width
        color: AppTheme.mutedText
        font: AppTheme.bodySmall
        wrapMode: Text.Wrap
    }
    component MinuteStepper: Row {
        id: stepper
        property string label
        property int minutes: 0
        property var change: null
        spacing: 8
        Text {
            width: 72
            anchors.verticalCenter: parent.verticalCenter
            text: stepper.label
            color: AppTheme.text
            font: AppTheme.bodyMedium
        }
        AppActionButton {
            objectName: stepper.objectName + "Minus"
            variant: "outlined"
            label: "−"
            enabled: stepper.minutes > 0
            action: function() { stepper.change(stepper.minutes - 1) }
        }
        Text {
            objectName: stepper.objectName + "Value"
            width: 64
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: L10n.message("minutesShort", [stepper.minutes])
            color: AppTheme.text
            font.weight: Font.DemiBold
        }
        AppActionButton {
            objectName: stepper.objectName + "Plus"
            variant: "outlined"
            label: "+"
            enabled: stepper.minutes < 15
            action: function() { stepper.change(stepper.minutes + 1) }
        }
    }

    Column {
        id: column
        x: 16
        y: 8
        width: tab.width - 32
        spacing: 6

        Heading { text: L10n.message("skipIntroCredits"); topPadding: 0 }
        Help { text: L10n.message("skipIntroCreditsHelp") }
        Repeater {
            model: ["autoSkipIntro", "autoSkipRecap", "autoSkipCredits"]
            delegate: SettingsSwitchListTile {
                required property string modelData
                required property int index
                objectName: modelData
                width: column.width
                title: L10n.message(modelData)
                value: view.skips[index] === true
                changeCallback: function(v) { view.setSkip(index, v) }
            }
        }

        Heading { text: L10n.message("downloads") }
        Help { text: L10n.message("downloadsHelp") }
        SettingsSwitchListTile {
            objectName: "downloadWifiOnly"
            visible: !UiEnvironment.desktopUi
            width: column.width
            title: L10n.message("downloadWifiOnly")
            subtitle: L10n.message("downloadWifiOnlySubtitle")
            value: view.downloads[0] === true
            changeCallback: function(v) { view.setDownload(0, v) }
        }
        SettingsSwitchListTile {
            objectName: "downloadAheadWhileWatching"
            width: column.width
            title: L10n.message("downloadAheadWhileWatching")
            value: view.downloads[1] === true
            changeCallback: function(v) { view.setDownload(1, v) }
        }
        Column {
            visible: view.downloads[1] === true
            spacing: 8
            topPadding: 4
            Text {
                text: L10n.message("episodesAhead")
                color: AppTheme.mutedText
                font: AppTheme.bodySmall
            }
            SettingsSegments {
                objectName: "episodesAhead"
                namePrefix: "episodesAhead_"
                labels: ["1", "2", "3", "5", "10"]
                selected: view.aheadSegment
                onChosen: (index) => view.chooseAhead(index)
            }
        }
        SettingsSwitchListTile {
            objectName: "removeAfterWatching"
            width: column.width
            title: L10n.message("removeAfterWatching")
            subtitle: L10n.message("removeAfterWatchingSubtitle")
            value: view.downloads[2] === true
            changeCallback: function(v) { view.setDownload(2, v) }
        }
        SettingsSwitchListTile {
            objectName: "downloadNewEpisodesMyList"
            width: column.width
            title: L10n.message("downloadNewEpisodesMyList")
            subtitle: L10n.message("downloadNewEpisodesMyListSubtitle")
            value: view.downloads[3] === true
            changeCallback: function(v) { view.setDownload(3, v) }
        }
        Help { text: L10n.message("defaultCatchupPadding"); topPadding: 12 }
        MinuteStepper {
            objectName: "padBefore"
            label: L10n.message("before")
            minutes: view.padBefore
            change: function(m) { view.setPad(0, m) }
        }
        MinuteStepper {
            objectName: "padAfter"
            label: L10n.message("after")
            minutes: view.padAfter
            change: function(m) { view.setPad(1, m) }
        }
        SettingsNavRow {
            width: column.width
            icon: "⤓"
            title: L10n.message("downloads")
            subtitle: L10n.message("downloadsLinkSubtitle")
            action: function() { AppRouter.push("/downloads") }
        }

        Heading { text: L10n.message("capabilityMediaServers") }
        Help { text: L10n.message("mediaServersHelp") }
        SettingsNavRow {
            objectName: "streamQuality"
            width: column.width
            title: L10n.message("streamQuality")
            subtitle: view.qualityLabel
            action: function() { tab.pick(L10n.message("streamQuality"), view.qualityRows(), function(v) { view.chooseQuality(v) }) }
        }

        Heading { text: L10n.message("liveQualityMode") }
        Help { text: L10n.message("liveQualityModeHelp") }
        SettingsNavRow {
            objectName: "liveQualityMode"
            width: column.width
            title: L10n.message("liveQualityMode")
            subtitle: L10n.message(view.liveAsk ? "liveQualityAsk" : "liveQualityAuto")
            action: function() { tab.pick(L10n.message("liveQualityMode"), view.liveRows(), function(v) { view.chooseLive(v) }) }
        }

        Heading { text: L10n.message("audioAndSubtitles") }
        Help { text: L10n.message("audioSubtitlesHelp") }
        SettingsNavRow {
            objectName: "preferredSubtitles"
            width: column.width
            title: L10n.message("preferredSubtitles")
            subtitle: view.subtitleLabel
            action: function() { tab.pick(L10n.message("preferredSubtitles"), view.subtitleRows(), function(v) { view.chooseSubtitle(v) }) }
        }
        SettingsSwitchListTile {
            objectName: "rememberLastSubtitlePick"
            width: column.width
            title: L10n.message("rememberLastSubtitlePick")
            subtitle: L10n.message("rememberLastSubtitlePickSubtitle")
            value: view.rememberSubtitle
            changeCallback: function(v) { view.setRememberSubtitle(v) }
        }
        SettingsNavRow {
            objectName: "audioPreference"
            width: column.width
            title: L10n.message("audio")
            subtitle: view.audioLabel
            action: function() { tab.pick(L10n.message("audio"), view.audioRows(), function(v) { view.chooseAudio(v) }) }
        }
        SettingsSwitchListTile {
            objectName: "rememberLastAudioPick"
            width: column.width
            title: L10n.message("rememberLastAudioPick")
            subtitle: L10n.message("rememberLastAudioPickSubtitle")
            value: view.rememberAudio
            changeCallback: function(v) { view.setRememberAudio(v) }
        }

        Heading { text: L10n.message("captions") }
        Help { text: L10n.message("captionsHelp") }
        SettingsNavRow {
            objectName: "captionStyleRow"
            width: column.width
            icon: "▭"
            title: L10n.message("captionStyle")
            subtitle: L10n.message("captionStyleSubtitle")
            action: function() { AppRouter.push("/captions") }
        }

        Heading { text: L10n.message("decoder") }
        Help { text: L10n.message("decoderHelp") }
        SettingsSwitchListTile {
            objectName: "softwareVideoDecoder"
            width: column.width
            title: L10n.message("softwareVideoDecoder")
            subtitle: L10n.message(view.softwareDecoder ? "softwareDecoderOn" : "softwareDecoderOff")
            value: view.softwareDecoder
            changeCallback: function(v) { view.setSoftwareDecoder(v) }
        }
        Column {
            visible: view.deinterlaceShown
            width: column.width
            topPadding: 12
            SettingsNavRow {
                objectName: "deinterlace"
                width: column.width
                icon: "▤"
                title: L10n.message("deinterlace")
                subtitle: view.deinterlaceLabel
                action: function() { tab.pick(L10n.message("deinterlace"), view.deinterlaceRows(), function(v) { view.chooseDeinterlace(v) }) }
            }
            Text {
                x: 56
                width: column.width - 56
                text: L10n.message("deinterlaceHelp")
                color: AppTheme.mutedText
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }

        Heading { text: L10n.message("googleCast") }
        Help { text: L10n.message("castServerTranscodeFallbackHelp") }
        SettingsSwitchListTile {
            objectName: "castServerTranscodeFallback"
            width: column.width
            title: L10n.message("castServerTranscodeFallback")
            value: view.castFallback
            changeCallback: function(v) { view.setCastFallback(v) }
        }

        Heading { text: L10n.message("playerSection") }
        Item { width: 1; height: 2 }
        SettingsInfoTile {
            width: column.width
            icon: "»"
            title: L10n.message("holdSidesFor2x")
            text: L10n.message("holdSidesFor2xSubtitle")
        }
        SettingsInfoTile {
            width: column.width
            icon: "⇆"
            title: L10n.message("doubleTapSeek")
            text: L10n.message("doubleTapSeekSubtitle")
        }
        SettingsInfoTile {
            width: column.width
            icon: "⊘"
            title: L10n.message("lockControls")
            text: L10n.message("lockControlsSubtitle")
        }
    }
}
