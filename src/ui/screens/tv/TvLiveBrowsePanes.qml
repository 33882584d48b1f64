import QtQuick
import Zelv.Ui

// The overlay's browse view over the playing channel: the sections, the channels of the chosen
// section (with a search field for the sections that page) and the focused channel's details,
// which list its programmes once the focus moves into them. Left and Right move between the
// columns; the rows take Up and Down. Rows in view are reported 120 ms after scrolling pauses.
FocusScope {
    id: panes

    required property TvLiveOverlayScreenState overlay

    property bool detailsFocused: false
    readonly property real sectionsWidth: Math.max(132, Math.min(280, 0.16 * width))
    // Too narrow for three columns (a phone): the channels take the room beside the sections and
    // the details show alone while they hold the focus.
    readonly property bool narrow: width < 40 + 20 + 132 + 220 + 180
    readonly property real channelsWidth: narrow ? Math.max(0, width - 50 - sectionsWidth)
                                                 : Math.max(220, Math.min(520, 0.28 * width))
    readonly property real baseDetailsWidth: Math.max(180, Math.min(420, Math.min(0.26 * width, 420)))
    readonly property real detailsWidth: detailsFocused
                                         ? Math.max(280, Math.min(720, 10 + sectionsWidth + baseDetailsWidth))
                                         : baseDetailsWidth

    objectName: "tvLiveBrowsePanes"

    function focusChannels() {
        sectionFocusWanted = false
        detailsFocused = false
        if (channelList.count === 0) {
            channelList.forceActiveFocus()
            return
        }
        channelList.positionViewAtIndex(overlay.currentChannelRow, ListView.Beginning)
        channelList.currentIndex = overlay.currentChannelRow
        channelList.forceLayout()
        if (channelList.currentItem)
            channelList.currentItem.forceActiveFocus()
        panes.reportVisible()
    }
    function focusSections() {
        detailsFocused = false
        for (let i = 0; i < panes.overlay.sections.length; ++i) {
            if (panes.overlay.sections[i].selected) {
                sectionList.positionViewAtIndex(i, ListView.Contain)
                sectionList.currentIndex = i
            }
        }
        sectionList.forceLayout()
        if (sectionList.currentItem)
            sectionList.currentItem.forceActiveFocus()
    }
    function focusDetails() {
        if (channelList.count === 0)
            return
        sectionFocusWanted = false
        detailsFocused = true
        programmeList.forceLayout()
        if (programmeList.count > 0) {
            const anchor = Math.min(details.info.airingIndex || 0, programmeList.count - 1)
            programmeList.currentIndex = anchor
            programmeList.positionViewAtIndex(anchor, ListView.Contain)
            programmeList.forceLayout()
            if (programmeList.currentItem)
                programmeList.currentItem.forceActiveFocus()
        } else {
            backToVideo.forceActiveFocus()
        }
    }
    function reportVisible() {
        if (channelList.count === 0)
            return
        const first = Math.max(0, Math.floor(channelList.contentY / 68))
        const end = Math.min(channelList.count, Math.ceil((channelList.contentY + channelList.height) / 68 + 4))
        if (first < end)
            overlay.browseVisibleRows(first, end)
    }

    // The section that had the focus: a new list of sections (a pin moves a category up) puts
    // it back on that section.
    property string focusedSectionId: ""
    property bool sectionFocusWanted: false
    function refocusSection() {
        if (!panes.sectionFocusWanted || sectionActions.open || channelColumn.activeFocus || details.activeFocus)
            return
        const sections = panes.overlay.sections
        for (let i = 0; i < sections.length; ++i) {
            if (sections[i].id === panes.focusedSectionId) {
                sectionList.currentIndex = i
                sectionList.positionViewAtIndex(i, ListView.Contain)
                sectionList.forceLayout()
                if (sectionList.currentItem)
                    sectionList.currentItem.forceActiveFocus()
                return
            }
        }
    }

    // After the new rows are made.
    Timer {
        id: refocus
        interval: 0
        onTriggered: panes.refocusSection()
    }

    Connections {
        target: panes.overlay
        function onSectionsChanged() { refocus.restart() }
        // A list loaded anew: the focus returns to the current row unless the user is elsewhere.
        function onChannelsReady() {
            const onRow = channelList.currentItem !== null && channelList.currentItem.activeFocus
            if (!onRow && !sectionColumn.activeFocus && !search.activeFocus && !panes.detailsFocused)
                panes.focusChannels()
        }
    }

    Component.onCompleted: {
        reportVisible()
        focusChannels()
    }

    Keys.onPressed: (event) => {
        // The category sheet keeps what it leaves: the columns stay where they are.
        if (sectionActions.open) {
            event.accepted = true
            return
        }
        if (TvKeys.isBack(event.key)) {
            event.accepted = true
            if (event.isAutoRepeat)
                return
            if (search.activeFocus || clearSearch.activeFocus)
                focusChannels()
            else if (detailsFocused)
                focusChannels()
            else
                overlay.overlayClosedByBack()
        } else if (event.key === Qt.Key_Left) {
            event.accepted = true
            if (clearSearch.activeFocus)
                search.forceActiveFocus()
            else if (search.activeFocus)
                focusSections()
            else if (detailsFocused)
                focusChannels()
            else if (channelColumn.activeFocus)
                focusSections()
            else
                overlay.overlayClosedByBack()
        } else if (event.key === Qt.Key_Right) {
            if (search.activeFocus && clearSearch.visible) {
                clearSearch.forceActiveFocus()
                event.accepted = true
            } else if (clearSearch.activeFocus) {
                event.accepted = true
            } else if (sectionColumn.activeFocus) {
                focusChannels()
                event.accepted = true
            } else if (channelColumn.activeFocus && channelList.count > 0) {
                focusDetails()
                event.accepted = true
            }
        } else if (event.key === Qt.Key_Up && overlay.sectionSearchable && channelList.activeFocus
                   && channelList.currentIndex === 0 && !search.activeFocus) {
            search.forceActiveFocus()
            event.accepted = true
        } else if (event.key === Qt.Key_Down && (search.activeFocus || clearSearch.activeFocus)) {
            focusChannels()
            event.accepted = true
        }
    }

    Rectangle {
        // The scrim: darkest at the left edge.
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.alpha("#000000", 0.9) }
            GradientStop { position: 0.55; color: Qt.alpha("#000000", 0.6) }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }

    Timer {
        id: prefetch
        interval: 120
        onTriggered: panes.reportVisible()
    }

    Row {
        x: 20
        y: 20
        height: panes.height - 40
        spacing: 10

        // ---- sections ----
        FocusScope {
            id: sectionColumn
            readonly property bool tvFocusScope: true
            visible: !panes.detailsFocused
            width: visible ? panes.sectionsWidth : 0
            height: parent.height

            TvLivePanel { anchors.fill: parent; title: L10n.message("categories") }
            ListView {
                id: sectionList
                objectName: "tvBrowseSections"
                x: 10
                y: 38
                width: parent.width - 20
                height: parent.height - 48
                clip: true
                model: panes.overlay.sections
                delegate: TvFocusable {
                    id: sectionRow
                    required property var modelData
                    required property int index
                    objectName: "tvBrowseSection"
                    width: ListView.view.width
                    height: 44
                    radius: 8
                    selectAction: function() { panes.overlay.selectSection(sectionRow.modelData.id) }
                    // A category section's actions; the fixed sections have none.
                    longSelectAction: sectionRow.modelData.id.startsWith("cat:")
                                      ? function() { sectionActions.categoryId = sectionRow.modelData.id } : null
                    onFocusChange: (focused) => {
                        if (focused) {
                            sectionList.currentIndex = sectionRow.index
                            panes.focusedSectionId = sectionRow.modelData.id
                            panes.sectionFocusWanted = true
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 36
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 8
                        color: sectionRow.modelData.selected ? Qt.alpha("#E11D48", 0.18) : Qt.rgba(1, 1, 1, 0.1)
                        Text {
                            id: pinMark
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            visible: sectionRow.modelData.pinned
                            text: "\u2605"
                            color: "#E11D48"
                            font.pixelSize: 12
                        }
                        Text {
                            x: pinMark.visible ? pinMark.x + pinMark.implicitWidth + 6 : 10
                            width: parent.width - x - 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: sectionRow.modelData.label
                            color: sectionRow.modelData.selected ? "white" : AppTheme.mutedText
                            font.pixelSize: 13
                            font.weight: sectionRow.modelData.selected ? Font.Bold : Font.DemiBold
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        // ---- channels ----
        FocusScope {
            id: channelColumn
            readonly property bool tvFocusScope: true
            visible: !(panes.narrow && panes.detailsFocused)
            width: panes.channelsWidth
            height: parent.height

            TvLivePanel { anchors.fill: parent; title: L10n.message("channels") }
            // The search chip: select starts typing; with text, the clear control beside it.
            ZelvTextField {
                id: search
                objectName: "tvBrowseSearch"
                visible: panes.overlay.sectionSearchable
                x: 10
                y: 38
                width: parent.width - 20 - (clearSearch.visible ? clearSearch.width + 6 : 0)
                height: 40
                cornerRadius: 8
                fillColor: Qt.rgba(1, 1, 1, 0.1)
                outlineColor: "transparent"
                textPixelSize: 13
                hintPixelSize: 13
                hintColor: AppTheme.mutedText
                leadingInset: 34
                hint: L10n.languageCode, L10n.message("searchChannels")
                text: panes.overlay.searchQuery
                onEdited: (text) => panes.overlay.browseSearchChanged(text)
                // While typing: Left leaves for the sections, Down and Back for the channel row,
                // so Left never moves the text cursor.
                editingKeys: function(event) {
                    if (event.key === Qt.Key_Left) {
                        panes.focusSections()
                        return true
                    }
                    if (event.key === Qt.Key_Down || TvKeys.isBack(event.key)) {
                        if (!event.isAutoRepeat)
                            panes.focusChannels()
                        return true
                    }
                    return false
                }
                Text {
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                    width: 34
                    horizontalAlignment: Text.AlignHCenter
                    text: "\u2315"
                    color: AppTheme.mutedText
                    font.pixelSize: 18
                }
            }
            TvIconButton {
                id: clearSearch
                objectName: "tvBrowseSearchClear"
                anchors { left: search.right; leftMargin: 6; verticalCenter: search.verticalCenter }
                visible: search.visible && search.text !== ""
                glyph: "\u2715"
                glyphColor: AppTheme.mutedText
                glyphSize: 16
                tip: L10n.languageCode, L10n.message("clear")
                onClicked: {
                    search.text = ""
                    panes.overlay.browseSearchChanged("")
                    search.forceActiveFocus()
                }
            }
            ListView {
                id: channelList
                objectName: "tvBrowseChannels"
                x: 10
                y: search.visible ? search.y + search.height + 8 : 38
                width: parent.width - 20
                height: parent.height - y - 10
                clip: true
                model: panes.overlay.channels
                onContentYChanged: {
                    prefetch.restart()
                    if (contentHeight > 0 && contentY >= contentHeight - height - 240)
                        panes.overlay.loadMoreChannels()
                }
                delegate: TvFocusable {
                    id: channelRow
                    required property int index
                    required property string title
                    required property string logoUrl
                    required property string nowLine
                    required property real progress
                    required property bool favorite
                    required property string group
                    readonly property bool current: index === panes.overlay.currentChannelRow
                    readonly property bool isPlaying: index === panes.overlay.playingChannelRow
                    objectName: "tvBrowseChannel"
                    width: ListView.view.width
                    height: 68
                    radius: 10
                    selectAction: function() { panes.overlay.browseWatch(channelRow.index) }
                    // Its actions: Play, and Start over while its programme can be caught up.
                    longSelectAction: function() {
                        MediaItemMenus.showChannel(panes.overlay.channels, channelRow.index, Qt.point(0, 0), false, panes.overlay)
                    }
                    onFocusChange: (focused) => {
                        if (!focused)
                            return
                        channelList.currentIndex = channelRow.index
                        panes.overlay.browseChannelFocused(channelRow.index)
                    }
                    Rectangle {
                        width: parent.width
                        height: 60
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 10
                        color: channelRow.isPlaying ? Qt.alpha("#E11D48", 0.16) : Qt.rgba(1, 1, 1, 0.1)
                        Text {
                            x: 0
                            width: 26
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignHCenter
                            text: channelRow.index + 1
                            color: channelRow.isPlaying ? "white" : AppTheme.mutedText
                            font.pixelSize: 12
                            font.bold: true
                        }
                        TvChannelLogo {
                            x: 30
                            anchors.verticalCenter: parent.verticalCenter
                            logoUrl: channelRow.logoUrl
                            size: 36
                        }
                        Column {
                            x: 76
                            width: parent.width - 84
                            anchors.verticalCenter: parent.verticalCenter
                            Row {
                                width: parent.width
                                spacing: 4
                                Text {
                                    width: Math.min(implicitWidth, parent.width - (star.visible ? 18 : 0) - (liveMark.visible ? 18 : 0))
                                    text: channelRow.title
                                    color: "white"
                                    font.pixelSize: 14
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Text {
                                    id: star
                                    objectName: "tvBrowseChannelStar"
                                    visible: channelRow.favorite
                                    text: "\u2605"
                                    color: "#E11D48"
                                    font.pixelSize: 14
                                }
                                Text {
                                    id: liveMark
                                    objectName: "tvBrowseChannelLive"
                                    visible: channelRow.isPlaying
                                    text: "\u25C9"
                                    color: "#22C55E"
                                    font.pixelSize: 14
                                }
                            }
                            Text {
                                objectName: "tvBrowseChannelLine"
                                width: parent.width
                                visible: text !== ""
                                text: channelRow.nowLine !== "" ? channelRow.nowLine : channelRow.group
                                color: channelRow.isPlaying ? Qt.rgba(1, 1, 1, 0.85) : AppTheme.mutedText
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                            Item {
                                width: parent.width
                                height: 7
                                visible: channelRow.nowLine !== "" && channelRow.progress >= 0
                                Rectangle {
                                    y: 4
                                    width: parent.width
                                    height: 3
                                    radius: 2
                                    color: Qt.rgba(1, 1, 1, 0.24)
                                    Rectangle {
                                        width: parent.width * Math.max(0, Math.min(1, channelRow.progress))
                                        height: 3
                                        radius: 2
                                        color: "#E11D48"
                                    }
                                }
                            }
                        }
                    }
                }
            }
            AppSpinner {
                anchors.centerIn: channelList
                width: 28
                height: 28
                visible: panes.overlay.channelsLoading && channelList.count === 0
            }
            Text {
                anchors.centerIn: channelList
                visible: !panes.overlay.channelsLoading && channelList.count === 0
                text: L10n.message("noChannelsInThisList")
                color: AppTheme.mutedText
                font.pixelSize: 14
            }
        }

        // ---- details ----
        FocusScope {
            id: details
            readonly property bool tvFocusScope: true
            readonly property var info: panes.overlay.details
            visible: !panes.narrow || panes.detailsFocused
            width: panes.narrow ? panes.width - 40 : panes.detailsWidth
            height: parent.height
            activeFocusOnTab: true

            TvLivePanel {
                anchors.fill: parent
                title: panes.detailsFocused ? L10n.message("guide") : L10n.message("onNow")
            }
            Column {
                visible: !panes.detailsFocused
                x: 10
                y: 38
                width: parent.width - 20
                spacing: 6
                // The channel's picture in a 16:9 box.
                Rectangle {
                    objectName: "tvBrowseDetailsThumb"
                    visible: (details.info.title || "") !== ""
                    width: parent.width
                    height: Math.round(width * 9 / 16)
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.1)
                    clip: true
                    ZelvArt {
                        anchors.fill: parent
                        anchors.margins: 8
                        url: details.info.logoUrl || ""
                        fillMode: Image.PreserveAspectFit
                        decodeWidth: 480
                        placeholder: Item {
                            Rectangle {
                                anchors.centerIn: parent
                                width: 0.28 * parent.width
                                height: 0.2 * parent.width
                                radius: 6
                                color: "transparent"
                                border.width: 3
                                border.color: AppTheme.mutedText
                            }
                        }
                    }
                }
                Item { width: 1; height: 6; visible: (details.info.title || "") !== "" }
                Text {
                    objectName: "tvBrowseDetailsTitle"
                    width: parent.width
                    text: details.info.title || ""
                    color: "white"
                    font.pixelSize: 20
                    font.weight: Font.ExtraBold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    text: details.info.nowLine || ""
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                }
                Rectangle {
                    objectName: "tvBrowseDetailsProgress"
                    readonly property real progress: details.info.progress === undefined ? -1 : details.info.progress
                    visible: (details.info.nowLine || "") !== "" && progress >= 0
                    width: parent.width
                    height: 4
                    radius: 3
                    color: Qt.rgba(1, 1, 1, 0.24)
                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, parent.progress))
                        height: 4
                        radius: 3
                        color: "#E11D48"
                    }
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    text: details.info.nextLine || ""
                    color: AppTheme.mutedText
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    text: details.info.description || ""
                    color: AppTheme.mutedText
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    maximumLineCount: 5
                }
                Text {
                    width: parent.width
                    visible: (details.info.title || "") !== "" && (details.info.nowLine || "") === ""
                    text: L10n.message("noGuideEntriesYet")
                    color: AppTheme.mutedText
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
            Text {
                id: guideTitle
                objectName: "tvBrowseGuideTitle"
                visible: panes.detailsFocused
                x: 10
                y: 38
                width: parent.width - 20
                text: details.info.title || ""
                color: "white"
                font.pixelSize: programmeList.count > 0 ? 16 : 18
                font.weight: Font.ExtraBold
                elide: Text.ElideRight
            }
            ListView {
                id: programmeList
                objectName: "tvBrowseProgrammes"
                visible: panes.detailsFocused
                x: 10
                y: guideTitle.y + guideTitle.height + 8
                width: parent.width - 20
                height: parent.height - y - 10
                clip: true
                model: panes.detailsFocused ? (details.info.programmes || []) : []
                delegate: TvFocusable {
                    id: programmeRow
                    required property var modelData
                    required property int index
                    objectName: "tvBrowseProgramme"
                    width: ListView.view.width
                    height: 64
                    radius: 10
                    opacity: modelData.action === 2 ? 0.55 : 1
                    selectAction: function() { panes.overlay.browseProgramSelected(programmeRow.index) }
                    Rectangle {
                        width: parent.width
                        height: 56
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 10
                        color: programmeRow.modelData.action === 0 ? Qt.alpha("#E11D48", 0.16) : Qt.rgba(1, 1, 1, 0.1)
                        Text {
                            id: programmeIcon
                            x: 10
                            width: 22
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignHCenter
                            // Live now, a replay, or a clock for what is not playable.
                            text: programmeRow.modelData.action === 0 ? "\u25C9"
                                  : programmeRow.modelData.action === 1 ? "\u21BA" : "\u25F7"
                            color: programmeRow.modelData.action === 0 ? "#22C55E" : AppTheme.mutedText
                            font.pixelSize: 18
                        }
                        Column {
                            x: programmeIcon.x + programmeIcon.width + 8
                            width: parent.width - x - 10
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                text: programmeRow.modelData.title
                                color: "white"
                                font.pixelSize: 14
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                text: programmeRow.modelData.when
                                color: AppTheme.mutedText
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
            Text {
                visible: panes.detailsFocused && programmeList.count === 0
                anchors.centerIn: parent
                width: parent.width - 20
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.message("noGuideEntriesYet")
                color: AppTheme.mutedText
                font.pixelSize: 13
            }
            // An empty guide still holds the focus here, so Left and Back work.
            TvFocusable {
                id: backToVideo
                objectName: "tvBrowseBackToVideo"
                visible: panes.detailsFocused && programmeList.count === 0
                enabled: visible
                x: 10
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                width: backLabel.implicitWidth + 28
                height: backLabel.implicitHeight + 20
                radius: 10
                selectAction: function() { panes.overlay.browseWatchFocused() }
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.12)
                }
                Text {
                    id: backLabel
                    anchors.centerIn: parent
                    text: "\u25B6  " + L10n.message("watchFullscreen")
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    TvCategoryActionsSheet {
        id: sectionActions
        anchors.fill: parent
        liveState: panes.overlay
        refreshKey: panes.overlay.sections
        // Back on the sections once closed.
        onOpenChanged: if (!open && panes.visible) panes.focusSections()
    }
}
