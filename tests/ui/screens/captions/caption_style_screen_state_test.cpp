// The caption screen's view state over the stored caption style: presets and their fonts,
// fine-tune changes, the font chips, the add-font dialog's answers and the preview's size.

#include "ui/screens/captions/caption_style_screen_state.h"

#include "../../../storage/stores/store_test_env.h"
#include "services/app_services/stored_caption_style_provider.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Runs the screen state over a real stored provider in the store test environment, so each action
// goes through the same apply step as on the screen.
class CaptionScreenStateTest : public StoreTestEnv {
protected:
    // Loading finishes through the event loop, so events are pumped until it ends. The state gets
    // the provider only after that, and so never starts a test on a half-loaded style.
    void SetUp() override {
        StoreTestEnv::SetUp();
        captions = std::make_unique<StoredCaptionStyleProvider>(std::function<void()>{}, QString());
        while (captions->loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.setCaptions(captions.get());
    }
    // Undoes SetUp in reverse: the state lets go of the provider before it is disposed, and the
    // store environment goes last because the provider works over it.
    void TearDown() override {
        state.setCaptions(nullptr);
        captions->dispose();
        StoreTestEnv::TearDown();
    }
    // Runs one screen action and waits for its apply step to end.
    void act(const std::function<void()>& action) {
        // The spy must exist before the action runs, since the signal may come while the action is
        // still on the stack. The count is checked first for the same reason: waiting after such a
        // signal would look for a second one and time out after 5 seconds.
        QSignalSpy done(&state, &CaptionStyleScreenState::applied);
        action();
        ASSERT_TRUE(done.count() > 0 || done.wait(5000));
    }
    // Returns every selected chip, not the first, so a test comparing with a one-entry list also
    // fails when two chips are selected at once.
    QStringList selectedChips() const {
        QStringList out;
        for (const QVariant& chip : state.fontChips()) {
            const QVariantMap m = chip.toMap();
            if (m.value(u"selected"_s).toBool())
                out.append(m.value(u"defaultFamily"_s).toBool() ? u"(default)"_s
                                                                : m.value(u"family"_s).toString());
        }
        return out;
    }

    // The state is handed a plain pointer to this object. Members are destroyed in reverse order,
    // so declaring the provider first makes it outlive the state.
    std::unique_ptr<StoredCaptionStyleProvider> captions;
    CaptionStyleScreenState state;
};

TEST_F(CaptionScreenStateTest, EachPresetBringsItsFont) {
    struct Case {
        QString preset, family;
    };
    // The presets are applied one after another to the same state. Custom follows boxed, which has
    // the default font, so its Trebuchet MS is not left over from the preset just before it.
    for (const Case& c :
         {Case{u"standard"_s, u""_s}, Case{u"outline"_s, u"Trebuchet MS"_s}, Case{u"shadow"_s, u""_s},
          Case{u"boxed"_s, u""_s}, Case{u"custom"_s, u"Trebuchet MS"_s}}) {
        act([&] { state.choosePreset(c.preset); });
        EXPECT_EQ(state.presetName(), c.preset);
        EXPECT_EQ(state.fontFamily(), c.family) << c.preset.toStdString();
        EXPECT_EQ(selectedChips(), QStringList{c.family.isEmpty() ? u"(default)"_s : c.family})
            << c.preset.toStdString();
    }
    EXPECT_EQ(state.badge(), u"Preview · Custom · ASS preferred"_s);
}

TEST_F(CaptionScreenStateTest, FineTuneTurnsCustomAndReselectingThePresetDiscardsIt) {
    act([&] { state.choosePreset(u"boxed"_s); });
    // Changing one value moves the preset to custom but keeps the rest of boxed, which is why the
    // background is still on below.
    act([&] { state.setFontSize(40); });
    act([&] { state.setTextColor(QColor::fromRgba(0xFFFFEB3B)); });
    EXPECT_EQ(state.presetName(), u"custom"_s);
    EXPECT_TRUE(state.backgroundEnabled());
    EXPECT_EQ(state.fontSizeText(), u"40"_s);
    EXPECT_TRUE(state.colorDots().at(1).toMap().value(u"selected"_s).toBool());

    // Choosing the preset again restores its own size, so the 40 set above goes back to 30.
    act([&] { state.choosePreset(u"boxed"_s); });
    EXPECT_EQ(state.presetName(), u"boxed"_s);
    EXPECT_EQ(state.fontSizeText(), u"30"_s);

    // The box opacity comes back as it was after the box goes off and on.
    act([&] { state.setBackgroundOpacity(0.4); });
    // Switching the box off must leave the stored opacity alone, or the 0.4 could not come back as
    // 40%.
    act([&] { state.setBackgroundEnabled(false); });
    act([&] { state.setBackgroundEnabled(true); });
    EXPECT_EQ(state.opacityText(), u"40%"_s);

    // A colour other than the four offered selects no dot.
    act([&] { state.setTextColor(QColor::fromRgba(0xFF00FF00)); });
    for (const QVariant& dot : state.colorDots())
        EXPECT_FALSE(dot.toMap().value(u"selected"_s).toBool());
}

TEST_F(CaptionScreenStateTest, ResetToOutlineTurnsPreferAssBackOnTheOutlineChipDoesNot) {
    act([&] { state.setPreferAss(false); });
    act([&] { state.choosePreset(u"outline"_s); });
    EXPECT_FALSE(state.preferAss());
    // Moves the style off the outline preset, so the reset has a size to undo: 20 goes back to 34.
    act([&] { state.setFontSize(20); });
    act([&] { state.resetToOutline(); });
    EXPECT_TRUE(state.preferAss());
    EXPECT_EQ(state.presetName(), u"outline"_s);
    EXPECT_EQ(state.fontSizeText(), u"34"_s);
}

TEST_F(CaptionScreenStateTest, AStoredSizeOutsideTheRangeSitsAtTheSlidersEnd) {
    // The slider position is held within 18 to 56 while the text shows the stored size: 60 sits at
    // 56 but reads 60, and 10 sits at 18.
    act([&] { state.setFontSize(60); });
    EXPECT_DOUBLE_EQ(state.fontSizePosition(), 56);
    EXPECT_EQ(state.fontSizeText(), u"60"_s);
    act([&] { state.setFontSize(10); });
    EXPECT_DOUBLE_EQ(state.fontSizePosition(), 18);
    EXPECT_EQ(state.outlineText(), u"2.4"_s);
}

TEST_F(CaptionScreenStateTest, TheFontChips) {
    // A built-in name in other case adds nothing and selects the built-in chip.
    state.openFontDialog();
    act([&] { state.addFontByName(u"georgia"_s); });
    EXPECT_FALSE(state.fontDialogOpen());
    EXPECT_TRUE(captions->customFonts().isEmpty());
    EXPECT_EQ(selectedChips(), QStringList{u"Georgia"_s});

    // An empty name is refused inside the dialog.
    state.openFontDialog();
    // Called without act and checked at once, so the refusal has to be in place when the call
    // returns.
    state.addFontByName(u"  "_s);
    EXPECT_TRUE(state.fontDialogOpen());
    EXPECT_EQ(state.fontDialogError(), u"fontNameHint"_s);
    state.closeFontDialog();

    // A family restored from elsewhere: one more chip, selected, that does nothing.
    act([&] { state.chooseFont(u"Fira Sans"_s); });
    const QVariantMap last = state.fontChips().last().toMap();
    EXPECT_EQ(last.value(u"family"_s).toString(), u"Fira Sans"_s);
    EXPECT_TRUE(last.value(u"extra"_s).toBool());
    EXPECT_EQ(selectedChips(), QStringList{u"Fira Sans"_s});

    // A null family means the default font, and choosing it takes the selection off the extra
    // chip.
    act([&] { state.chooseFont(QString()); });
    EXPECT_EQ(selectedChips(), QStringList{u"(default)"_s});
}

TEST_F(CaptionScreenStateTest, AFileDeletedBeforeItsImportKeepsTheDialogOpenWithItsError) {
    QTemporaryDir files;
    state.openFontDialog();
    // A failed import must emit the applied signal too, since act fails without it.
    act([&] { state.importFont(QUrl::fromLocalFile(files.path() + u"/deleted.ttf"_s)); });
    EXPECT_TRUE(state.fontDialogOpen());
    EXPECT_EQ(state.fontDialogError(), u"fontImportNotFound"_s);
    // This file does not exist either, yet the error is about the format: the extension is judged
    // before the file is looked for.
    act([&] { state.importFont(QUrl::fromLocalFile(files.path() + u"/font.woff"_s)); });
    EXPECT_EQ(state.fontDialogError(), u"fontImportBadFormat"_s);
}

TEST(CaptionPreviewSize, FollowsTheWindow) {
    // An infinite height stands for a layout that sets no limit, leaving the width and the window
    // to decide.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width, height, windowWidth, windowHeight, expected;
    };
    // The height starts from 9/16 of the width and is then limited: 160 gives 90 and stays, while
    // 800 would give 450 and is cut to 200 in a portrait window.
    for (const Case& c : {
             Case{2000, inf, 1600, 1000, 168}, // landscape, 1000 high: at most 168
             Case{2000, inf, 1600, 200, 112},  // landscape floor
             Case{800, inf, 800, 1200, 200},   // portrait: at most 200
             Case{160, inf, 400, 800, 90},     // narrow: 9/16 of the width
             Case{2000, 50, 1600, 1000, 50},   // never taller than the space
         })
        EXPECT_DOUBLE_EQ(
            CaptionStyleScreenState::previewHeight(c.width, c.height, c.windowWidth, c.windowHeight),
            c.expected)
            << c.width << "x" << c.height << " in " << c.windowWidth << "x" << c.windowHeight;
    // The scale is the height over 180 with a floor of 0.55: a height of 90 would give 0.5 and is
    // raised, while 168 gives about 0.93 and is kept.
    EXPECT_DOUBLE_EQ(CaptionStyleScreenState::previewScale(90), 0.55);
    EXPECT_DOUBLE_EQ(CaptionStyleScreenState::previewScale(168), 168.0 / 180);
}

} // namespace
} // namespace zelv::test
