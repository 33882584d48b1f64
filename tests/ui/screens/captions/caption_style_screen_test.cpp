// The caption style screen in the program's own window while a film from nginx plays: the
// Boxed chip, a drag of the size slider and an imported TrueType font each reach libmpv's
// subtitle properties; the screen at the desktop, phone and television layouts.

#include "app/router/zelv_router.h"
#include "app/zelv_app_state.h"
#include "library/playback/engine/mpv_core.h"
#include "library/playback/engine/mpv_player_engine.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/captions/caption_style_screen_state.h"
#include "ui/widgets/ui_environment.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include <mpv/client.h>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

const QString kNotoSans = u"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"_s;

bool clickVisible(ScreenSession& session, const QString& name) {
    QQuickItem* item = nullptr;
    if (!ScreenSession::waitFor([&] { return (item = visibleItem(session, name)) != nullptr; }, 5000))
        return false;
    session.click(item);
    return true;
}

MpvPlayerEngine* mpvOf(ScreenSession& session) {
    PlaybackProvider* playback = session.state()->playback();
    return playback ? dynamic_cast<MpvPlayerEngine*>(playback->engine().engineOrNull()) : nullptr;
}

QString mpvProperty(MpvPlayerEngine* engine, const QString& name) {
    char* value = mpv_get_property_string(engine->core()->handle(), name.toUtf8().constData());
    const QString out = value ? QString::fromUtf8(value) : u"<unavailable>"_s;
    mpv_free(value);
    return out;
}

// Whether libmpv holds every subtitle property of the style (numbers compared as numbers).
QString mismatch(MpvPlayerEngine* engine, const CaptionStyleSettings& style) {
    for (const auto& [name, want] : style.toMpvSubProperties()) {
        const QString have = mpvProperty(engine, name);
        bool wantNumber = false, haveNumber = false;
        const double w = want.toDouble(&wantNumber), h = have.toDouble(&haveNumber);
        if (wantNumber && haveNumber ? std::abs(w - h) > 0.01 : have.compare(want, Qt::CaseInsensitive) != 0)
            return name + u": "_s + have + u" instead of "_s + want;
    }
    return {};
}

class CaptionStyleScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        nginx = std::make_unique<test::NginxServer>();
        ASSERT_TRUE(test::makeTestClip(nginx->root() + u"/clip.mp4"_s, 60));
    }
    std::unique_ptr<test::NginxServer> nginx;
};

} // namespace

TEST_F(CaptionStyleScreen, BoxedASliderDragAndAnImportedFontReachThePlayingFilm) {
    ASSERT_TRUE(QFile::exists(kNotoSans)) << "fonts-noto-core is not installed";
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_NE(playback, nullptr);
    const MediaItem clip(
        {.id = u"clip"_s, .title = u"Clip"_s, .playUrl = nginx->url(u"/clip.mp4"_s), .kind = MediaKind::vod});
    test::runTask(playback->open(clip, false));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return playback->playing() && mpvOf(session) != nullptr; }, 60000));
    MpvPlayerEngine* mpv = mpvOf(session);
    CaptionStyleProvider& captions = session.state()->captions();

    session.router().push(u"/captions"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"CaptionStyleScreen"_s) != nullptr; }));
    session.settle();
    EXPECT_LE(visibleItem(session, u"captionPreview"_s)->height(), 200);
    session.screenshot(u"captions-desktop"_s);

    // Boxed: the box behind the text, and the style in libmpv.
    ASSERT_TRUE(clickVisible(session, u"captionPreset_boxed"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return captions.settings().preset() == CaptionPreset::boxed; }));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return mismatch(mpv, captions.settings()).isEmpty(); }))
        << mismatch(mpv, captions.settings()).toStdString();
    EXPECT_NE(visibleItem(session, u"captionBoxOpacity"_s), nullptr);
    session.screenshot(u"captions-boxed-desktop"_s);

    // A drag of the size slider to its far end: custom, 56, in libmpv.
    QQuickItem* size = visibleItem(session, u"captionSize"_s);
    ASSERT_NE(size, nullptr);
    QQuickItem* track = nullptr;
    for (QQuickItem* child : session.findAll(u"sliderTrack"_s))
        if (child->parentItem() == size) track = child;
    ASSERT_NE(track, nullptr);
    const QPoint from = ScreenSession::centreOf(track);
    const QPoint to = track->mapToScene(QPointF(track->width() + 40, track->height() / 2)).toPoint();
    session.press(from);
    for (int i = 1; i <= 6; ++i)
        session.move(from + (to - from) * i / 6);
    session.release(to);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return captions.settings().fontSize() == 56; }))
        << captions.settings().fontSize();
    EXPECT_EQ(captions.settings().preset(), CaptionPreset::custom);
    EXPECT_TRUE(ScreenSession::waitFor([&] { return mismatch(mpv, captions.settings()).isEmpty(); }))
        << mismatch(mpv, captions.settings()).toStdString();

    // A TrueType file through the add-font dialog's file picker.
    ASSERT_TRUE(clickVisible(session, u"captionAddFont"_s));
    ASSERT_TRUE(clickVisible(session, u"captionImportFont"_s));
    QQuickItem* screen = visibleItem(session, u"CaptionStyleScreen"_s);
    QObject* picker = screen->findChild<QObject*>(u"captionFontFilePicker"_s);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return picker->property("visible").toBool(); }));
    // The picker's answer goes to the screen's import as its accepted handler hands it over (Qt's
    // own dialog list is not driven from here).
    QObject* state = screen->findChild<CaptionStyleScreenState*>();
    ASSERT_NE(state, nullptr);
    QMetaObject::invokeMethod(picker, "close");
    ASSERT_TRUE(QMetaObject::invokeMethod(state, "importFont", Q_ARG(QUrl, QUrl::fromLocalFile(kNotoSans))));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return captions.settings().fontFamily() == u"Noto Sans"_s; }))
        << captions.settings().fontFamily().value_or(u"(none)"_s).toStdString();
    EXPECT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"captionFontDialog"_s) == nullptr; }));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return mpvProperty(mpv, u"sub-font"_s) == u"Noto Sans"_s; }))
        << mpvProperty(mpv, u"sub-font"_s).toStdString();
    ASSERT_TRUE(captions.extraFontsDir().has_value());
    EXPECT_TRUE(QFile::exists(*captions.extraFontsDir() + u"/Noto_Sans.ttf"_s));
    EXPECT_EQ(playback->engine().captionStyle().fontFamily(), u"Noto Sans"_s);
    EXPECT_NE(visibleItem(session, u"captionFont_Noto Sans"_s), nullptr);
    session.screenshot(u"captions-font-desktop"_s);

    // The phone layout: one column.
    session.window()->setMinimumSize({0, 0});
    session.window()->resize(420, 860);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
    session.settle();
    EXPECT_LE(visibleItem(session, u"captionPreview"_s)->height(), 200);
    session.screenshot(u"captions-phone"_s);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);

    // Kept for the next start of the profile.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.state()->captions().loading(); }));
    EXPECT_EQ(session.state()->captions().settings().fontFamily(), u"Noto Sans"_s);
    EXPECT_EQ(session.state()->captions().settings().fontSize(), 56);
}

// Without the captions screen: a style set through the profile's caption state reaches libmpv
// when the film opens, and after a restart the stored style reaches the next film the same way.
TEST_F(CaptionStyleScreen, TheProfileStyleReachesAFilmAsItOpens) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.state()->captions().loading(); }));
    test::runTask(session.state()->captions().tweak([](const CaptionStyleSettings& s) {
        return s.copyWith({.fontSize = 44, .backgroundEnabled = true, .fontFamily = u"DejaVu Serif"_s});
    }));
    const MediaItem clip(
        {.id = u"clip"_s, .title = u"Clip"_s, .playUrl = nginx->url(u"/clip.mp4"_s), .kind = MediaKind::vod});

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "set in this run" : "stored by the previous run");
        PlaybackProvider* playback = session.state()->playback();
        ASSERT_NE(playback, nullptr);
        // The engine may already be made ahead once the home settled; either way the open is what
        // hands it the style.
        test::runTask(playback->open(clip, false));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return playback->playing() && mpvOf(session) != nullptr; }, 60000));
        MpvPlayerEngine* mpv = mpvOf(session);
        const CaptionStyleSettings& style = session.state()->captions().settings();
        EXPECT_EQ(style.fontFamily(), u"DejaVu Serif"_s);
        EXPECT_TRUE(ScreenSession::waitFor([&] { return mismatch(mpv, style).isEmpty(); }))
            << mismatch(mpv, style).toStdString();
        EXPECT_EQ(mpvProperty(mpv, u"sub-font"_s), u"DejaVu Serif"_s);
        if (start == 0) {
            ASSERT_TRUE(session.restart()) << session.failure().toStdString();
            ASSERT_TRUE(ScreenSession::waitFor([&] { return !session.state()->captions().loading(); }));
        }
    }
}

// The object name of the screen's part that holds the focus ("captionPreset_outline",
// "captionSize" …), empty when the focus is elsewhere.
static QString focusedPart(ScreenSession& session) {
    for (QQuickItem* item = session.window()->activeFocusItem(); item; item = item->parentItem())
        if (item->objectName().startsWith(u"caption"_s)) return item->objectName();
    return {};
}

// Presses the key until the focus is on the part (or, for a name ending in "_", on one of that
// family); false when it never gets there.
static bool keyUntil(ScreenSession& session, Qt::Key key, const QString& part, int presses = 20) {
    const auto there = [&] {
        return part.endsWith(u'_') ? focusedPart(session).startsWith(part) : focusedPart(session) == part;
    };
    for (int i = 0; i < presses && !there(); ++i) {
        session.key(key);
        session.settle();
    }
    return there();
}

TEST_F(CaptionStyleScreen, Television) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    CaptionStyleProvider& captions = session.state()->captions();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !captions.loading(); }));
    session.router().push(u"/captions"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"CaptionStyleScreen"_s) != nullptr; }));
    session.settle();
    // A landscape window 1080 high: the preview at most 168 high.
    EXPECT_LE(visibleItem(session, u"captionPreview"_s)->height(), 168);

    // The current preset's chip has the focus; right and select choose Shadow.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedPart(session) == u"captionPreset_outline"_s; }))
        << focusedPart(session).toStdString();
    session.key(Qt::Key_Right);
    EXPECT_EQ(focusedPart(session), u"captionPreset_shadow"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return captions.settings().preset() == CaptionPreset::shadow; }));
    EXPECT_EQ(captions.settings().fontSize(), 32);
    session.key(Qt::Key_Left);
    EXPECT_EQ(focusedPart(session), u"captionPreset_outline"_s);

    // Right past the last chip crosses to the fine-tune column; down reaches the size slider,
    // whose left and right step its value and keep the focus.
    ASSERT_TRUE(keyUntil(session, Qt::Key_Right, u"captionPreset_custom"_s));
    session.key(Qt::Key_Right);
    const QString crossed = focusedPart(session);
    EXPECT_TRUE(!crossed.isEmpty() && !crossed.startsWith(u"captionPreset_"_s)) << crossed.toStdString();
    ASSERT_TRUE(keyUntil(session, Qt::Key_Down, u"captionSize"_s)) << focusedPart(session).toStdString();
    for (int i = 0; i < 3; ++i)
        session.key(Qt::Key_Right);
    session.key(Qt::Key_Left);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return captions.settings().fontSize() == 34; }))
        << captions.settings().fontSize();
    EXPECT_EQ(captions.settings().preset(), CaptionPreset::custom);
    EXPECT_EQ(focusedPart(session), u"captionSize"_s);
    session.settle();
    session.screenshot(u"captions-tv-slider"_s);
    session.key(Qt::Key_Down);
    EXPECT_EQ(focusedPart(session), u"captionOutline"_s);
    session.key(Qt::Key_Up);
    EXPECT_EQ(focusedPart(session), u"captionSize"_s);
    session.key(Qt::Key_Up);
    EXPECT_TRUE(focusedPart(session).startsWith(u"captionFont"_s) ||
                focusedPart(session) == u"captionAddFont"_s)
        << focusedPart(session).toStdString();

    // The background box switch by select, then a colour dot, then down to "Reset to Outline".
    ASSERT_TRUE(keyUntil(session, Qt::Key_Down, u"captionBox"_s)) << focusedPart(session).toStdString();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return captions.settings().backgroundEnabled(); }));
    ASSERT_TRUE(keyUntil(session, Qt::Key_Down, u"captionColor_"_s)) << focusedPart(session).toStdString();
    ASSERT_TRUE(keyUntil(session, Qt::Key_Left, u"captionColor_0"_s, 4))
        << focusedPart(session).toStdString();
    session.key(Qt::Key_Right);
    EXPECT_EQ(focusedPart(session), u"captionColor_1"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return captions.settings().textColor() == 0xFFFFEB3B; }));
    session.settle();
    session.screenshot(u"captions-tv"_s);
    ASSERT_TRUE(keyUntil(session, Qt::Key_Down, u"captionResetToOutline"_s))
        << focusedPart(session).toStdString();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return captions.settings().preset() == CaptionPreset::outline; }));
    EXPECT_FALSE(captions.settings().backgroundEnabled());

    // Left leaves the fine-tune column for the presets.
    ASSERT_TRUE(keyUntil(session, Qt::Key_Up, u"captionPreferAss"_s)) << focusedPart(session).toStdString();
    session.key(Qt::Key_Left);
    EXPECT_TRUE(focusedPart(session).startsWith(u"captionPreset_"_s)) << focusedPart(session).toStdString();

    session.key(Qt::Key_Escape);
    EXPECT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() != u"/captions"_s; }));
}
