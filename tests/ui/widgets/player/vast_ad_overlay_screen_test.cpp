// The ad overlay in the program's window over a real pre-roll: nginx serves the VAST (one ad
// with two icons, a companion and a click-through) and the files, libmpv plays them. The badge
// counts down, the skip control is disabled until the skip offset and then skips to the film;
// the icons sit at their corners and the banner is clamped. Screenshots at each layout.

#include "library/ads/playback_vast.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/player/ad_overlay_model.h"

#include <QFile>
#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// One run of the test. The name ends up in the screenshot files and the test's suffix, while the
// mode picks the session's layout, so "touch" is the desktop mode in a narrow, phone-sized window.
struct Layout {
    const char* name;
    QString mode;
    QSize size;
};

class VastAdOverlayScreen : public ::testing::TestWithParam<Layout> {
protected:
    // Builds a server and its files anew for each layout. A skip here returns before nginx is set,
    // and gtest then doesn't run the test body, which relies on it.
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        // The impression address lies under /t/, so it gets an empty 204 answer and needs no file
        // in the root.
        nginx = std::make_unique<test::NginxServer>(u"    location /t/ { return 204; }\n"_s);
        const QString root = nginx->root();
        // The ad's 30 agrees with the Duration in the VAST below and leaves ample room after the
        // two-second skip offset for the countdown checks and the skip itself.
        ASSERT_TRUE(test::makeTestClip(root + u"/ads/promo.mp4"_s, 30));
        ASSERT_TRUE(test::makeTestClip(root + u"/movie/film.mp4"_s, 20));
        for (auto [name, colour] : {std::pair{"left.png", Qt::yellow}, std::pair{"right.png", Qt::cyan},
                                    std::pair{"banner.png", Qt::magenta}}) {
            QImage image(64, 32, QImage::Format_RGB32);
            image.fill(colour);
            ASSERT_TRUE(image.save(root + u'/' + QLatin1String(name)));
        }
        // The CDATA wrapper lets an address stand in the XML without escaping.
        const auto res = [&](const QString& file) -> QString {
            return u"<StaticResource creativeType=\"image/png\"><![CDATA["_s + nginx->url(file) +
                   u"]]></StaticResource>"_s;
        };
        // The declared sizes matter to the checks: the second icon is 200 wide and the companion
        // 728, both more than the overlay draws. The first icon's 20/80 lies in the left half and
        // the lower half of the 160 by 120 media file.
        write(
            u"vast.xml"_s,
            u"<VAST version=\"4.0\"><Ad id=\"promo\"><InLine><AdSystem>t</AdSystem><AdTitle>Promo</AdTitle>"
            u"<Impression><![CDATA["_s +
                nginx->url(u"t/imp"_s) +
                u"]]></Impression><Creatives><Creative><Linear skipoffset=\"00:00:02\">"
                u"<Duration>00:00:30</Duration><VideoClicks><ClickThrough><![CDATA["_s +
                nginx->url(u"landing"_s) +
                u"]]></ClickThrough></VideoClicks><MediaFiles><MediaFile delivery=\"progressive\" "
                u"type=\"video/mp4\" width=\"160\" height=\"120\"><![CDATA["_s +
                nginx->url(u"ads/promo.mp4"_s) +
                u"]]></MediaFile></MediaFiles><Icons>"
                u"<Icon program=\"AdChoices\" width=\"24\" height=\"24\" xPosition=\"20\" yPosition=\"80\">"_s +
                res(u"left.png"_s) +
                u"</Icon><Icon program=\"Other\" width=\"200\" height=\"30\" xPosition=\"right\">"_s +
                res(u"right.png"_s) +
                u"</Icon></Icons></Linear></Creative><Creative><CompanionAds>"
                u"<Companion width=\"728\" height=\"90\">"_s +
                res(u"banner.png"_s) +
                u"</Companion></CompanionAds></Creative></Creatives></InLine></Ad></VAST>"_s);
        write(u"list.m3u"_s, u"#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",A Film (2020)\n"_s +
                                 nginx->url(u"movie/film.mp4"_s) + u"\n"_s);
    }

    // A failed assertion leaves only this helper, not SetUp. The file is flushed and closed when f
    // goes out of scope, so it is complete on disk before anything requests it.
    void write(const QString& name, const QString& text) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    std::unique_ptr<test::NginxServer> nginx;
};

// Through the item tree, where the repeated icons sit.
QQuickItem* child(QQuickItem* root, const QString& name) {
    // Depth first: each item is tested before its own subtree, and the first match wins. The root
    // itself is not tested, and null means no item has the name.
    for (QQuickItem* item : root->childItems()) {
        if (item->objectName() == name) return item;
        if (QQuickItem* found = child(item, name)) return found;
    }
    return nullptr;
}

TEST_P(VastAdOverlayScreen, CountsDownIconsAtTheirCornersAndSkipsToTheFilm) {
    const Layout layout = GetParam();
    ScreenSession session({.layout = layout.mode, .size = layout.size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(playback);

    const IptvSource m3u =
        test::runTask(library->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    // Waits for both the sync time and the end of the sync activity, so the film is stored and the
    // sync no longer works on the source when the test changes it.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> s = library->sources().sourceById(m3u.id());
            return s && s->lastSyncedAt() && !library->isSourceSyncActivity(m3u.id());
        },
        60000));
    // The ad address is put on a freshly read copy of the source. The m3u value from before the
    // sync lacks what the sync recorded, and saving that would write old state back.
    IptvSource::Changes tag;
    tag.vastUrl = nginx->url(u"vast.xml"_s);
    test::runTask(library->sources().upsertSourceByDedupe(
        library->sources().sourceById(m3u.id())->copyWith(tag), u"test"_s));
    const QList<MediaItem> films = test::runTask(library->vodDb().pageItems({}));
    ASSERT_EQ(films.size(), 1);

    // The overlay is built before anything plays, so its hidden state without an ad can be checked
    // first.
    QQuickItem* overlay = session.showScene(u"import QtQuick\nimport Zelv.Ui\n"
                                            "VastAdOverlay { anchors.fill: parent }"_s,
                                            {{u"playback"_s, QVariant::fromValue(playback)}});
    ASSERT_TRUE(overlay) << session.failure().toStdString();
    EXPECT_FALSE(overlay->isVisible()) << "no ad, no overlay";

    // The lambda captures nothing and takes the player and the film as parameters, because
    // parameters are kept in the coroutine's frame while captures would die with the temporary
    // lambda. The task is not awaited here; it goes on while waitFor below runs the event loop.
    [](PlaybackProvider* p, MediaItem item) -> QCoro::Task<> { co_await p->open(item, true); }(playback,
                                                                                               films.first());
    // A position above zero shows that the ad is really playing, not merely chosen.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playback->inAdBreak() && playback->position().count() > 0; }, 60000));
    session.settle();
    ASSERT_TRUE(overlay->isVisible());
    const QString prefix = u"ad-overlay-"_s + QLatin1String(layout.name);
    const bool tv = layout.mode == u"tv"_s;
    QQuickItem* skip = child(overlay, tv ? u"adSkipChip"_s : u"adSkipButton"_s);
    ASSERT_TRUE(skip);
    EXPECT_TRUE(skip->isVisible());
    const QString badge = child(overlay, u"adBadge"_s)->childItems().first()->property("text").toString();
    EXPECT_TRUE(badge.startsWith(u"Ad · "_s)) << badge.toStdString();
    EXPECT_TRUE(badge.endsWith(u"s"_s));
    // This holds only while the ad is short of its two-second offset, so slow steps should not be
    // put between the wait above and this check.
    EXPECT_FALSE(skip->isEnabled()) << "skipping waits for the offset";
    EXPECT_TRUE(child(overlay, u"adLearnMore"_s)->isVisible());

    // Icons: 20/80 is the bottom left, "right" with no vertical the top right, drawn 80 wide.
    QQuickItem* left = child(overlay, u"adIcon0"_s);
    QQuickItem* right = child(overlay, u"adIcon1"_s);
    auto* chrome = overlay->property("model").value<AdOverlayModel*>();
    ASSERT_TRUE(chrome);
    ASSERT_TRUE(left && right) << chrome->icons().size() << " icons; ad icons "
                               << playback->vast().currentAd()->icons.size();
    // The margins are 16 at the sides, 96 at the bottom and 48 at the top. In an overlay of 1280
    // by 800 the left icon's lower edge is at 704, and the right icon starts at 1280 - 16 - 80 =
    // 1184.
    EXPECT_EQ(left->x(), 16);
    EXPECT_EQ(left->y() + left->height(), overlay->height() - 96);
    // Only the width is limited, from 200 to 80; the declared height of 30 stays, so the box does
    // not keep its proportions.
    EXPECT_EQ(right->width(), 80);
    EXPECT_EQ(right->height(), 30);
    EXPECT_EQ(right->x() + right->width(), overlay->width() - 16);
    EXPECT_EQ(right->y(), 48);
    QQuickItem* companion = child(overlay, u"adCompanion"_s);
    ASSERT_TRUE(companion && companion->isVisible());
    // The banner's 728 is cut to 400, which still fits the 412 of the touch layout, and its height
    // is left alone.
    EXPECT_EQ(companion->width(), 400);
    EXPECT_EQ(companion->height(), 90);
    // The pictures come from the ad server like any artwork.
    for (QQuickItem* box : {left, right, companion}) {
        // value(0) gives null for a box without children, so the assertion below reports it where
        // an index would run out of range.
        QQuickItem* art = box->childItems().value(0);
        ASSERT_TRUE(art);
        EXPECT_TRUE(ScreenSession::waitFor([&] { return art->property("pictureShown").toBool(); }, 15000))
            << box->objectName().toStdString() << " status " << art->property("status").toInt();
    }
    session.screenshot(prefix + u"-countdown"_s);

    ASSERT_TRUE(ScreenSession::waitFor([&] { return skip->isEnabled(); }, 30000));
    session.settle();
    if (tv) EXPECT_TRUE(skip->hasActiveFocus()) << "the chip takes the focus once skipping is allowed";
    session.screenshot(prefix + u"-skippable"_s);

    // The TV run presses Return without naming a target, so it works only because the chip has the
    // focus.
    if (tv)
        session.key(Qt::Key_Return);
    else
        session.click(skip);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->inAdBreak(); }, 30000));
    // The end of the break is not enough: the player must hold the film itself, matched by id, and
    // be playing it.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return playback->item() && playback->item()->id() == films.first().id() && playback->playing();
        },
        30000));
    session.settle();
    EXPECT_FALSE(overlay->isVisible());
    test::runTask(playback->stop());
}

// The last argument turns each layout's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, VastAdOverlayScreen,
                         ::testing::Values(Layout{"desktop", u"desktop"_s, {1280, 800}},
                                           Layout{"touch", u"desktop"_s, {412, 915}},
                                           Layout{"tv", u"tv"_s, {1920, 1080}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
