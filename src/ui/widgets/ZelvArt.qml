import QtQuick
import Zelv.Ui

// Artwork from a URL: the placeholder until the picture is there, loaded through the artwork
// cache at a bounded decode width, faded in over 180 ms (a fixed duration) unless it was
// already decoded in memory; a picture that cannot be had leaves the placeholder showing.
Item {
    id: art
    property string url
    property int fillMode: Image.PreserveAspectCrop
    // Device pixels; 0 takes the box width.
    property int decodeWidth: 0
    property Component placeholder: null
    property bool fadeIn: true
    // What the picture is of. Another subject (a reused delegate given another item) drops the
    // last picture at once: no other item's picture stands in while its own loads.
    property string subject

    readonly property string trimmedUrl: url.trim()
    readonly property bool hasUrl: trimmedUrl.length > 0
    readonly property int status: picture.status
    readonly property bool pictureShown: picture.status === Image.Ready && picture.opacity > 0
    readonly property bool fadedIn: fading
    property bool fading: false
    property bool settingSource: false
    // The last picture shown stays until the next one is ready, so a new URL leaves no gap.
    property url lastReadySource: ""
    readonly property bool previousShown: previous.source != ""

    onSubjectChanged: {
        previous.source = ""
        art.lastReadySource = ""
    }

    Loader {
        id: placeholderLoader
        anchors.fill: parent
        sourceComponent: art.placeholder
    }

    Image {
        id: previous
        anchors.fill: parent
        fillMode: art.fillMode
        cache: true
        smooth: false
        source: ""
    }

    Image {
        id: picture
        anchors.fill: parent
        fillMode: art.fillMode
        asynchronous: true
        cache: true
        smooth: false
        mipmap: false
        source: art.hasUrl
                ? "image://zelvart/" + (art.decodeWidth > 0 ? art.decodeWidth : Math.max(1, Math.round(art.width)))
                  + "/" + encodeURIComponent(art.trimmedUrl)
                : ""
        opacity: 0
        // The change is over on the next pass of the loop.
        Timer {
            id: sourceSettled
            interval: 0
            onTriggered: art.settingSource = false
        }
        onSourceChanged: {
            art.settingSource = true
            sourceSettled.restart()
            if (art.lastReadySource != "" && art.lastReadySource != source)
                previous.source = art.lastReadySource
            opacity = 0
        }
        onStatusChanged: {
            if (status !== Image.Ready) {
                if (status === Image.Error || status === Image.Null) {
                    opacity = 0
                    previous.source = ""
                    art.lastReadySource = ""
                }
                return
            }
            art.lastReadySource = source
            previous.source = ""
            // Ready in the same pass as the source: already decoded in memory.
            if (!art.fadeIn || art.settingSource) {
                opacity = 1
            } else {
                art.fading = true
                fade.start()
            }
        }
        NumberAnimation {
            id: fade
            target: picture
            property: "opacity"
            from: 0
            to: 1
            duration: 180
            easing.type: Easing.BezierSpline
            easing.bezierCurve: AppTheme.easeOutBezier
        }
    }
}
