import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

TestCase {
    id: testCase
    name: "Artwork"
    when: windowShown
    visible: true
    width: 600
    height: 400

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    Component {
        id: artScene
        ZelvArt {
            width: 80
            height: 80
            decodeWidth: 160
            placeholder: Rectangle { objectName: "placeholder"; color: "#445566" }
        }
    }

    function cleanup() {
        UiTest.reset()
    }

    function test_blankUrlStartsNoLoad() {
        const before = UiTest.totalArtworkRequests()
        const art = createTemporaryObject(artScene, testCase, { url: "   " })
        waitForRendering(art)
        verify(!art.hasUrl)
        compare(UiTest.totalArtworkRequests(), before)
        verify(UiTest.near(UiTest.probe(art, 40, 40), "#445566"))
    }

    function test_failedLoadKeepsThePlaceholder() {
        UiTest.failArtwork("https://img.example/broken.jpg")
        const art = createTemporaryObject(artScene, testCase, { url: " https://img.example/broken.jpg " })
        tryCompare(art, "status", Image.Error)
        compare(UiTest.artworkRequests("https://img.example/broken.jpg"), 1)
        waitForRendering(art)
        verify(UiTest.near(UiTest.probe(art, 40, 40), "#445566"))
    }

    function test_loadedPictureFadesInAndACachedOneShowsAtOnce() {
        UiTest.setArtwork("https://img.example/poster.jpg", "#00ff00")
        const first = createTemporaryObject(artScene, testCase, { url: "https://img.example/poster.jpg" })
        tryCompare(first, "status", Image.Ready)
        compare(UiTest.lastDecodeWidth(), 160)
        verify(first.fadedIn)
        tryVerify(function() { return UiTest.near(UiTest.probe(first, 40, 40), "#00ff00") }, 5000)
        UiTest.snapshot(first, "artwork-loaded")
        // A second element with the same URL and width: already decoded, no fade, no new load.
        const second = createTemporaryObject(artScene, testCase, { url: "https://img.example/poster.jpg", x: 100 })
        compare(second.status, Image.Ready)
        verify(!second.fadedIn)
        compare(UiTest.artworkRequests("https://img.example/poster.jpg"), 1)
    }

    function test_aNewUrlLeavesNoGap() {
        UiTest.setArtwork("https://img.example/a.jpg", "#ff0000")
        UiTest.setArtwork("https://img.example/b.jpg", "#0000ff")
        const art = createTemporaryObject(artScene, testCase, { url: "https://img.example/a.jpg", fadeIn: false })
        tryCompare(art, "status", Image.Ready)
        art.url = "https://img.example/b.jpg"
        // Until the new picture is ready the old one stays over the placeholder.
        verify(art.previousShown || art.status === Image.Ready)
        tryCompare(art, "status", Image.Ready)
        verify(!art.previousShown)
        waitForRendering(art)
        verify(UiTest.near(UiTest.probe(art, 40, 40), "#0000ff"))
        art.url = "   "
        verify(!art.previousShown)
        waitForRendering(art)
        verify(UiTest.near(UiTest.probe(art, 40, 40), "#445566"))
    }

    // A row of one poster at a time whose delegates the list reuses.
    Component {
        id: reusedRow
        ListView {
            id: row
            width: 80
            height: 80
            orientation: ListView.Horizontal
            spacing: 20
            cacheBuffer: 0
            reuseItems: true
            // No current item: the list would keep its delegate out of the pool.
            currentIndex: -1
            property int made: 0
            model: ListModel {
                ListElement { key: "a"; poster: "https://img.example/a.jpg" }
                ListElement { key: "b"; poster: "https://img.example/b.jpg" }
                ListElement { key: "c"; poster: "https://img.example/c.jpg" }
                ListElement { key: "d"; poster: "https://img.example/d.jpg" }
            }
            delegate: ZelvArt {
                required property string key
                required property string poster
                width: 80
                height: 80
                url: poster
                subject: key
                fadeIn: false
                placeholder: Rectangle { color: "#445566" }
                Component.onCompleted: row.made += 1
            }
        }
    }

    function test_aReusedDelegateShowsNoOtherItemsPicture() {
        UiTest.setArtwork("https://img.example/a.jpg", "#ff0000")
        UiTest.setArtwork("https://img.example/b.jpg", "#00ff00")
        UiTest.setArtwork("https://img.example/c.jpg", "#0000ff")
        UiTest.holdArtwork("https://img.example/c.jpg")
        const row = createTemporaryObject(reusedRow, testCase)
        tryVerify(function() { return row.itemAtIndex(0) && row.itemAtIndex(0).status === Image.Ready })
        const art = row.itemAtIndex(0)
        waitForRendering(row)
        verify(UiTest.near(UiTest.probe(row, 40, 40), "#ff0000"))
        // One poster on: the delegate of "a" goes to the pool, and comes back for "c".
        row.contentX = 100
        row.forceLayout()
        row.contentX = 200
        row.forceLayout()
        verify(row.itemAtIndex(2) === art)
        compare(row.made, 2)
        compare(art.subject, "c")
        // While its own picture loads the box shows the placeholder, not the poster of "a".
        verify(!art.previousShown)
        waitForRendering(row)
        verify(UiTest.near(UiTest.probe(row, 40, 40), "#445566"), UiTest.probe(row, 40, 40))
        UiTest.letGoArtwork("https://img.example/c.jpg")
        tryCompare(art, "status", Image.Ready)
        tryVerify(function() { return UiTest.near(UiTest.probe(row, 40, 40), "#0000ff") }, 5000)
    }

    Component {
        id: backdrop
        AppBackdrop {}
    }

    function test_backdrop() {
        const b = createTemporaryObject(backdrop, testCase, { width: 400, height: 300 })
        waitForRendering(b)
        // The top glow tints the gradient; the bottom is the dark end.
        verify(UiTest.near(UiTest.probe(b, 200, 299), "#08090c", 6), UiTest.probe(b, 200, 299))
        const top = UiTest.probe(b, 200, 2)
        verify(top.r > top.g + 0.05, "accent glow at the top: " + top)
        UiTest.snapshot(b, "backdrop")
        const zero = createTemporaryObject(backdrop, testCase, { width: 0, height: 300, x: 450 })
        waitForRendering(zero)
        verify(UiTest.near(UiTest.probe(testCase, 452, 100), AppTheme.background))
    }

    Component {
        id: repaintOverBackdrop
        Item {
            width: 200
            height: 150
            AppBackdrop { anchors.fill: parent }
            RepaintArea { anchors.fill: parent }
        }
    }

    function test_repaintAreaDrawsNothing() {
        const bare = createTemporaryObject(backdrop, testCase, { width: 200, height: 150 })
        const covered = createTemporaryObject(repaintOverBackdrop, testCase, { x: 250 })
        waitForRendering(covered)
        for (const p of [[2, 2], [100, 75], [190, 140]])
            verify(UiTest.near(UiTest.probe(covered, p[0], p[1]), UiTest.probe(bare, p[0], p[1]), 1),
                   UiTest.probe(covered, p[0], p[1]))
    }

    Component {
        id: logo
        TvChannelLogo {}
    }

    function test_channelLogo() {
        const sizes = [[40, 80], [52, 104], [20, 48], [200, 256]]
        for (const pair of sizes) {
            const l = createTemporaryObject(logo, testCase, { size: pair[0] })
            compare(l.decodeWidth, pair[1])
        }
        const empty = createTemporaryObject(logo, testCase, { size: 52, x: 300 })
        waitForRendering(empty)
        verify(findChild(empty, "liveIcon") !== null)
        verify(UiTest.near(UiTest.probe(empty, 4, 4), "#07070a", 10), UiTest.probe(empty, 4, 4))
        UiTest.snapshot(empty, "channel-logo-empty")
    }

    Component {
        id: channelRow
        TvChannelRow {
            width: 420
            title: "One"
            caption: ""
            progress: -1
            decodeWidth: 176
            artContain: true
            liveBadge: false
            variantCount: 0
            sourceBadge: ""
            nextLine: ""
            favorite: false
            startOver: false
        }
    }

    // A grid makes a row for every line it scrolls to: a row without a logo makes no artwork and
    // starts no load, and one that gets a logo, or another, shows it.
    function test_channelRowArtworkOnlyWithALogo() {
        UiTest.setArtwork("https://img.example/red.png", "#ff0000")
        UiTest.setArtwork("https://img.example/blue.png", "#0000ff")
        const before = UiTest.totalArtworkRequests()
        const row = createTemporaryObject(channelRow, testCase, { index: 0, artUrl: "" })
        waitForRendering(row)
        compare(findChild(row, "tvChannelArt"), null)
        compare(UiTest.totalArtworkRequests(), before)
        // The thumbnail's middle: 12 px in, 88 x 50, centred in the 72 px row.
        const probe = function() { return UiTest.probe(row, 56, 36) }
        row.artUrl = "https://img.example/red.png"
        tryVerify(function() { return findChild(row, "tvChannelArt") !== null })
        tryVerify(function() { return UiTest.near(probe(), "#ff0000") }, 5000, "" + probe())
        row.artUrl = "https://img.example/blue.png"
        tryVerify(function() { return UiTest.near(probe(), "#0000ff") }, 5000, "" + probe())
        row.artUrl = ""
        tryVerify(function() { return findChild(row, "tvChannelArt") === null })
        waitForRendering(row)
        verify(!UiTest.near(probe(), "#0000ff"), "" + probe())
    }

    Component {
        id: avatar
        ProfileAvatar { radius: 20 }
    }

    function test_avatarInitials_data() {
        return [
            { tag: "accented", name: "élodie", initial: "É" },
            { tag: "leading blanks", name: "  max", initial: "M" },
            { tag: "blank", name: "   ", initial: "?" },
        ]
    }
    function test_avatarInitials(data) {
        const a = createTemporaryObject(avatar, testCase, { profileId: "p-" + data.tag, name: data.name })
        compare(findChild(a, "initial").text, data.initial)
        verify(!a.showsPhoto)
    }

    function test_avatarColours() {
        const plain = createTemporaryObject(avatar, testCase, { profileId: "c1", name: "Ana" })
        const high = createTemporaryObject(avatar, testCase, { profileId: "c2", name: "Ana", highlighted: true, x: 60 })
        waitForRendering(high)
        verify(UiTest.near(UiTest.probe(high, 20, 4), "#e11d48"))
        compare(findChild(high, "initial").color, "#000000")
        UiTest.snapshot(high, "avatar-highlighted")
    }

    function test_avatarWithMissingPhotoShowsItsInitial() {
        const a = createTemporaryObject(avatar, testCase, { profileId: "nofile", name: "Zoe", avatarToken: "t1" })
        tryVerify(function() { return a.loads >= 1 })
        wait(0)
        verify(!a.showsPhoto)
        verify(findChild(a, "initial").visible)
    }

    function test_newAvatarRevisionReloadsOnScreen() {
        UiTest.storeAvatar("p1", "#0000ff")
        const a = createTemporaryObject(avatar, testCase, { profileId: "p1", name: "Pia", avatarToken: "tok" })
        tryCompare(a, "showsPhoto", true)
        const firstUrl = a.photoUrl
        waitForRendering(a)
        verify(UiTest.near(UiTest.probe(a, 20, 20), "#0000ff"))
        const loads = a.loads
        UiTest.storeAvatar("p1", "#00ff00")
        tryVerify(function() { return a.photoUrl !== firstUrl })
        compare(a.loads, loads + 1)
        waitForRendering(a)
        tryVerify(function() { return UiTest.near(UiTest.probe(a, 20, 20), "#00ff00") }, 5000)
        UiTest.snapshot(a, "avatar-photo")
    }
}
