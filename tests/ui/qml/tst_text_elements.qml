import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

TestCase {
    id: testCase
    name: "TextElements"
    when: windowShown
    visible: true
    width: 600
    height: 400

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    function cleanup() {
        UiTest.reset()
    }

    Component {
        id: kicker
        Kicker { rawText: "New for you" }
    }

    function test_kicker_data() {
        return [
            { tag: "de", shown: "NEW FOR YOU", spacing: 2.2 },
            { tag: "ja", shown: "New for you", spacing: 0.4 },
            { tag: "tr", shown: "New for you", spacing: 0.4 },
        ]
    }
    function test_kicker(data) {
        UiTest.setLanguage(data.tag)
        const k = createTemporaryObject(kicker, testCase)
        compare(k.text, data.shown)
        fuzzyCompare(k.font.letterSpacing, data.spacing, 0.02)
        UiTest.save(k, "kicker-" + data.tag)
    }

    Component {
        id: scrollText
        HorizontalScrollText { font: AppTheme.bodyLarge }
    }

    function test_horizontalScrollText() {
        const fits = createTemporaryObject(scrollText, testCase, { text: "Short", width: 200 })
        verify(!fits.scrolls)
        const longOne = createTemporaryObject(scrollText, testCase,
                                           { text: "A title much longer than the room it has", width: 120, y: 40 })
        verify(longOne.scrolls)
        verify(longOne.flickable.contentWidth > 120)
        // Wider by at most 0.5: plain text.
        const edge = createTemporaryObject(scrollText, testCase, { text: "Edge", y: 80 })
        edge.width = edge.implicitWidth - 0.4
        verify(!edge.scrolls)
    }

    Component {
        id: marqueeText
        HoverMarqueeText { width: 80; font: AppTheme.bodyMedium }
    }

    // The scrolling copy is made (and the caption measured) only while hovered and too long.
    function test_hoverMarqueeCopy_data() {
        return [
            { tag: "long", text: "A caption far longer than eighty pixels", scrolls: true },
            { tag: "short", text: "Up", scrolls: false },
        ]
    }
    function test_hoverMarqueeCopy(data) {
        const m = createTemporaryObject(marqueeText, testCase, { text: data.text, y: 320 })
        const copy = findChild(m, "marqueeCopy")
        const plain = findChild(m, "marqueePlain")
        compare(copy.item, null)
        verify(plain.visible)
        m.hovered = true
        compare(copy.item !== null, data.scrolls)
        compare(plain.visible, !data.scrolls)
        m.hovered = false
        compare(copy.item, null)
        verify(plain.visible)
    }

    Component {
        id: toolTip
        Item {
            width: 40
            height: 40
            y: 360
            x: 200
            property alias tip: tipText
            ToolTipText { id: tipText; text: "Favorite" }
        }
    }

    // The tip lays its text out when shown, so it is as wide as its text then.
    function test_toolTipShownSizesToText() {
        const host = createTemporaryObject(toolTip, testCase)
        verify(!host.tip.visible)
        host.tip.shown = true
        verify(host.tip.visible)
        verify(host.tip.width > 16 + 20, host.tip.width)
        host.tip.text = ""
        verify(!host.tip.visible)
    }

    Component {
        id: glowBar
        GlowProgressBar { width: 200; barHeight: 6; y: 200; x: 20; height: barHeight }
    }

    function test_glowBarClampsAndGlows() {
        const full = createTemporaryObject(glowBar, testCase, { value: 1.4 })
        compare(full.fillWidth, 200)
        const none = createTemporaryObject(glowBar, testCase, { value: -0.2, y: 240 })
        compare(none.fillWidth, 0)
        const thin = createTemporaryObject(glowBar, testCase, { value: 0.5, barHeight: 3, y: 280 })
        verify(!thin.glows)
        verify(full.glows)
        waitForRendering(full)
        verify(UiTest.near(UiTest.probe(full, 100, 3), "#e11d48"))
        verify(UiTest.near(UiTest.probe(thin, 150, 1), "#4a4b4e", 12), UiTest.probe(thin, 150, 1))
        UiTest.snapshot(thin, "glow-bar-thin")
    }

    Component {
        id: header
        SectionHeader { width: 500; title: "Continue watching"; subtitle: "Pick up where you left off" }
    }

    function test_sectionHeader() {
        const plain = createTemporaryObject(header, testCase)
        compare(findChild(plain, "star").item, null)
        compare(findChild(plain, "action").item, null)
        const both = createTemporaryObject(header, testCase, { actionLabel: "See all", action: function() {},
                                                               toggleFavorite: function() {}, y: 100 })
        const star = findChild(both, "star")
        const action = findChild(both, "action")
        verify(star.item !== null && action.item !== null)
        verify(star.width > 0)
        verify(star.x + star.width <= action.x + 0.5, "the star stands before the action")
        UiTest.snapshot(both, "section-header")
        UiTest.setLayout("tv")
        const tv = createTemporaryObject(header, testCase, { actionLabel: "See all", action: function() {}, y: 200 })
        verify(findChild(tv, "action").item.tvHeaderAction)
    }
}
