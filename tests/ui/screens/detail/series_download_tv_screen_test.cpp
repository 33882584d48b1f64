// An episode's download on the television, by keys alone, in the program's own window: nginx
// serves an Xtream panel's episode file and hands player_api.php to the fake Xtream server. On
// the series page Right takes the focus from the first card to its download button, which is
// drawn at full strength; select queues the episode, the focus stays on the button as the
// download moves on, and once the copy is in, select plays it. Right goes on to the next card.

#include "app/router/route_extra.h"
#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/downloads/download_manager.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/media_item_navigation.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class SeriesDownloadTvScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        // The episode is served on 127.0.0.1, which downloads refuse by default.
        DownloadNetworkSettings::install({.allowLoopbackHosts = true});
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
        xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"}])");
        xtream.setVodCategories("[]");
        xtream.setVodStreams("[]");
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setSeries(R"([{"series_id":42,"name":"Dark Matter","category_id":"20"}])");
        xtream.setSeriesInfo(
            "42",
            R"({"info":{"name":"Dark Matter","plot":"A crew wakes up."},)"
            R"("seasons":[{"season_number":1,"name":"Season 1"}],)"
            R"("episodes":{"1":[{"id":"4211","episode_num":1,"title":"Chapter 1.1","container_extension":"mp4"},)"
            R"({"id":"4212","episode_num":2,"title":"Chapter 1.2","container_extension":"mp4"}]}})");
        nginx = std::make_unique<NginxServer>(u"    location = /player_api.php { proxy_pass "_s +
                                              xtream.baseUrl() + u"; }\n"_s);
        ASSERT_TRUE(makeTestClip(nginx->root() + u"/series/alice/s3cret/4211.mp4"_s, 2));
    }
    void TearDown() override {
        DownloadNetworkSettings::restoreDefaults();
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    static QQuickItem* cardTitled(InterfaceSession& session, const QString& title) {
        for (QQuickItem* card : session.findAll(u"episodeCard"_s))
            if (card->property("title").toString() == title) return card;
        return nullptr;
    }
    // The card's download button face, whatever its status.
    static QQuickItem* downloadFaceOf(QQuickItem* card) {
        if (!card) return nullptr;
        for (QQuickItem* child : card->childItems()) {
            if (child->isVisible() && (child->objectName().startsWith(u"dl-icon-"_s) ||
                                       child->objectName().startsWith(u"dl-prog-"_s)))
                return child;
            if (QQuickItem* inner = downloadFaceOf(child)) return inner;
        }
        return nullptr;
    }
    static bool holdsFocus(InterfaceSession& session, const QQuickItem* item) {
        for (QQuickItem* at = session.window()->activeFocusItem(); at; at = at->parentItem())
            if (at == item) return true;
        return false;
    }

    FakeXtreamServer xtream;
    std::unique_ptr<NginxServer> nginx;

private:
    QByteArray m_oldInProcess;
};

TEST_F(SeriesDownloadTvScreen, RightReachesTheEpisodesDownloadButtonAndSelectQueuesThenPlaysIt) {
    InterfaceSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const IptvSource source =
        runTask(lib->sources().addXtreamSource(nginx->url(QString()), std::nullopt, u"Panel"_s, u"alice"_s,
                                               u"s3cret"_s, SourceAddOptions{.epgEnabled = false}));
    // The panel's series as its catalogue row names it.
    MediaItem::Data d;
    d.id = u"series-42"_s;
    d.title = u"Dark Matter"_s;
    d.kind = MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = source.id();
    d.streamId = u"42"_s;
    d.seriesId = u"42"_s;
    const std::optional<MediaItem> series = MediaItem(std::move(d));

    session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*series));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.findAll(u"episodeCard"_s).size() == 2; }));
    QQuickItem* first = cardTitled(session, u"Chapter 1.1"_s);
    QQuickItem* face = nullptr;
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return (face = downloadFaceOf(first)) != nullptr; }));
    session.settle();
    EXPECT_TRUE(face->objectName().endsWith(u"-none"_s)) << face->objectName().toStdString();
    // Offered, so drawn at full strength and pressable.
    EXPECT_TRUE(face->isEnabled());

    first->forceActiveFocus();
    session.settle();
    session.key(Qt::Key_Right);
    session.settle();
    ASSERT_TRUE(holdsFocus(session, face)) << "Right from the card reaches its download button";
    session.screenshot(u"series-episode-download-focus-tv"_s);

    AppMessenger::instance().clearNow();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        InterfaceSession::waitFor([&] { return AppMessenger::instance().text() == u"Download queued"_s; }));
    EXPECT_EQ(session.router().currentPath(), u"/series"_s) << "select on the button does not play";
    ASSERT_EQ(lib->downloadManager().tasks().size(), 1);
    const QString taskId = lib->downloadManager().tasks().first().id;
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        const QList<DownloadTask> tasks = lib->downloadManager().tasks();
        return tasks.size() == 1 && tasks.first().status == DownloadStatus::completed;
    }));
    // The face named by the new status holds the focus now.
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        face = downloadFaceOf(first);
        return face && face->objectName().endsWith(u"-completed"_s);
    }));
    session.settle();
    EXPECT_TRUE(holdsFocus(session, face)) << "the focus stays on the button";
    EXPECT_EQ(face->property("tip").toString(), u"Downloaded"_s);

    // On to the next card, and back by the first card to the button.
    session.key(Qt::Key_Right);
    session.settle();
    EXPECT_TRUE(holdsFocus(session, cardTitled(session, u"Chapter 1.2"_s)));
    session.key(Qt::Key_Left);
    session.key(Qt::Key_Right);
    session.settle();
    ASSERT_TRUE(holdsFocus(session, face));

    // Select on a downloaded episode's button plays the copy.
    session.key(Qt::Key_Return);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    const std::optional<MediaItem> played = mediaItemOfExtra(session.router().top().extra);
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(played->id(), u"dl-"_s + taskId);
    EXPECT_EQ(played->playUrl(), lib->downloadManager().tasks().first().localPath);
}

// A long season on the television: the cards far below the view are built only as the focus
// walks down to them, and building them moves no card, so the page never shifts under the focus.
TEST_F(SeriesDownloadTvScreen, FarCardsAreBuiltAsTheFocusWalksDownWithoutMovingAnyCard) {
    QByteArray episodes;
    constexpr int kEpisodes = 48;
    for (int n = 1; n <= kEpisodes; ++n) {
        // Plots of every length, so the rows differ in height.
        const QByteArray plot = QByteArray("A long night. ").repeated(n % 7 * 6);
        episodes += (n > 1 ? "," : "") + QByteArray(R"({"id":")") + QByteArray::number(4300 + n) +
                    R"(","episode_num":)" + QByteArray::number(n) + R"(,"title":"Part )" +
                    QByteArray::number(n) + R"(","container_extension":"mp4","info":{"plot":")" + plot +
                    R"("}})";
    }
    xtream.setSeries(R"([{"series_id":43,"name":"Long Night","category_id":"20"}])");
    const QByteArray info = QByteArray(R"({"info":{"name":"Long Night"},"seasons":[{"season_number":1}],)") +
                            R"("episodes":{"1":[)" + episodes + "]}}";
    xtream.setSeriesInfo("43", info.toStdString());
    InterfaceSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const IptvSource source =
        runTask(lib->sources().addXtreamSource(nginx->url(QString()), std::nullopt, u"Panel"_s, u"alice"_s,
                                               u"s3cret"_s, SourceAddOptions{.epgEnabled = false}));
    MediaItem::Data d;
    d.id = u"series-43"_s;
    d.title = u"Long Night"_s;
    d.kind = MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = source.id();
    d.streamId = u"43"_s;
    d.seriesId = u"43"_s;
    session.router().push(u"/series"_s, MediaItemNavigation::extraOf(MediaItem(std::move(d))));
    ASSERT_TRUE(
        InterfaceSession::waitFor([&] { return session.findAll(u"episodeCard"_s).size() == kEpisodes; }));
    session.settle();
    const QList<QQuickItem*> cards = session.findAll(u"episodeCard"_s);
    QList<QRectF> placed;
    for (QQuickItem* card : cards)
        placed << QRectF(card->position(), card->size());
    QQuickItem* first = cardTitled(session, u"Part 1"_s);
    QQuickItem* last = cardTitled(session, QStringLiteral("Part %1").arg(kEpisodes));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(first->property("cardBuilt").toBool());
    ASSERT_FALSE(last->property("cardBuilt").toBool()) << "the last row lies far below the view";
    EXPECT_EQ(downloadFaceOf(last), nullptr) << "a far card has no buttons yet";
    session.screenshot(u"series-long-season-top-tv"_s);

    auto focusedCard = [&]() -> QQuickItem* {
        for (QQuickItem* card : cards)
            if (holdsFocus(session, card)) return card;
        return nullptr;
    };
    // Down row by row to the last row, then Right along it to the last card.
    first->forceActiveFocus();
    session.settle();
    for (int i = 0; i < 2 * kEpisodes && !holdsFocus(session, last); ++i) {
        QQuickItem* at = focusedCard();
        ASSERT_NE(at, nullptr) << "the focus stays on the cards";
        session.key(at->y() < last->y() ? Qt::Key_Down : Qt::Key_Right);
        session.settle();
        QQuickItem* focused = focusedCard();
        ASSERT_NE(focused, nullptr) << "the focus stays on the cards";
        EXPECT_TRUE(focused->property("cardBuilt").toBool());
    }
    ASSERT_TRUE(holdsFocus(session, last));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return last->property("cardBuilt").toBool(); }));
    session.settle();
    EXPECT_NE(downloadFaceOf(last), nullptr);
    for (qsizetype i = 0; i < cards.size(); ++i)
        EXPECT_EQ(QRectF(cards[i]->position(), cards[i]->size()), placed[i]) << "card " << i << " moved";
    EXPECT_TRUE(first->property("cardBuilt").toBool()) << "a built card stays built";
    session.screenshot(u"series-long-season-bottom-tv"_s);
}

} // namespace
} // namespace zelv::test
