import QtQuick
import QtTest
import Zelv.Ui
import Zelv.UiTest

TestCase {
    name: "Theme"
    when: windowShown
    visible: true
    width: 200
    height: 100

    Rectangle {
        id: swatch
        width: 100
        height: 100
        color: AppTheme.accent
    }

    function cleanup() {
        UiTest.reset()
    }

    function test_paletteReachesQml() {
        var c = UiTest.probe(swatch, 50, 50)
        verify(UiTest.near(c, "#e11d48"), "probed " + c)
    }

    function test_motionUnderReduceMotion() {
        compare(AppTheme.motion(180), 180)
        UiTest.setReduceMotion(true)
        compare(AppTheme.motion(180), 0)
    }
}
