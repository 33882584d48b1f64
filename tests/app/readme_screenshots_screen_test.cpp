// The README's pictures, made by hand with scripts/screenshots (a *Generator suite: never run by
// ctest). The program's own window on a temporary profile: nginx serves a playlist of channels
// with a guide around now and films made by ffmpeg; the pictures of home, the live tab's guide,
// a title page, the playing film and the television home go to $ZELV_SCREENSHOTS_DIR (the
// checkout's docs/screenshots/ by default), each small enough to keep in git.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_pages.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/guide_grid_controller.h"
#include "ui/widgets/guide_grid_item.h"
#include "ui/widgets/media_item_navigation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using std::chrono::milliseconds;

namespace {

// 200 KiB, or 204800 bytes, for one PNG file.
constexpr qint64 kMaxPictureBytes = 200 * 1024;

// The shows are in order of time: guide() makes index 0 the ended programme, 1 the one on air and
// 2 the next.
struct Channel {
    const char* name;
    const char* group;
    const char* shows[3];
};

// A channel's place in this array is its id: "Harbour News" is ch0 and "Studio Nine" is ch7.
// playlist() and guide() both count through it in this order, which is what joins a channel to its
// programmes.
const Channel kChannels[] = {
    {"Harbour News", "News", {"Morning Briefing", "World Today", "Business Hour"}},
    {"Metro 24", "News", {"City Desk", "Metro Live", "The Late Edition"}},
    {"Pitchside", "Sport", {"Match Day Live", "Goals of the Week", "Tennis Tonight"}},
    {"Open Road", "Sport", {"Cycling: Stage 12", "Motor Weekly", "Sailing Cup"}},
    {"Little Owls", "Kids", {"Forest Friends", "Paper Boats", "Story Time"}},
    {"Atlas", "Documentary", {"Deep Oceans", "Mountains of Fire", "The Salt Road"}},
    {"Kitchen Table", "Lifestyle", {"Twenty-Minute Suppers", "Bread and Butter", "Market Day"}},
    {"Studio Nine", "Music", {"Live Sessions", "Top Forty", "Late Jazz"}},
};

// Each title becomes a playlist entry of its own, but all of them point to the same clip.
const char* const kFilms[] = {"Harbour Lights (2019)",  "The Northern Line (2021)", "Paper Moon River (2018)",
                              "A Quiet Harvest (2020)", "Glass Orchard (2022)",     "The Long Tide (2017)",
                              "Saltwater Kings (2023)", "Winter Signal (2016)"};

// An unset and an empty variable both give the default folder. ZELV_SOURCE_DIR is a string literal
// set at build time, joined to the rest of the path by the compiler.
QString picturesDir() {
    const QByteArray dir = qgetenv("ZELV_SCREENSHOTS_DIR");
    return dir.isEmpty() ? QStringLiteral(ZELV_SOURCE_DIR "/docs/screenshots") : QString::fromLocal8Bit(dir);
}

// The base has to end in a slash, because file names are appended to it directly. The header names
// the guide file, and the channels share a single live stream.
QByteArray playlist(const QString& base) {
    QByteArray out = "#EXTM3U url-tvg=\"" + (base + u"guide.xml"_s).toUtf8() + "\"\n";
    int i = 0;
    for (const Channel& c : kChannels)
        out += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i++) + "\" group-title=\"" + c.group + "\"," +
               c.name + "\n" + (base + u"hls/live.m3u8"_s).toUtf8() + "\n";
    // Films carry no tvg-id, so they have no link to the guide.
    for (const char* film : kFilms)
        out += "#EXTINF:-1 group-title=\"Movies\"," + QByteArray(film) + "\n" +
               (base + u"movie/film.mp4"_s).toUtf8() + "\n";
    return out;
}

// Three programmes per channel: one that ended, one on air, one to come.
QByteArray guide() {
    // Read once, so that all programmes are placed around the same moment. It is in UTC to agree
    // with the fixed +0000 that stamp writes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    int i = 0;
    for (const Channel& c : kChannels)
        out += "<channel id=\"ch" + QByteArray::number(i++) + "\"><display-name>" + c.name +
               "</display-name></channel>\n";
    // The count starts over so that the programmes get the same ids as the channel elements above.
    i = 0;
    for (const Channel& c : kChannels) {
        const QByteArray id = "ch" + QByteArray::number(i);
        // Shifts the programmes by 0, 15 or 30 minutes, so that neighbouring rows of the guide do
        // not all break at the same time. The id above is taken before i moves on.
        const int offset = (i++ % 3) * 15;
        // Minutes from now; four edges bound three programmes without gaps. For ch1 the offset is
        // 15 and the edges are -165, -55, 35 and 155, so its second show began 55 minutes ago and
        // has 35 left. With the largest offset, 30, the show on air still has 20 minutes to run,
        // which leaves time to take the pictures.
        const int edges[] = {-150 - offset, -40 - offset, 50 - offset, 170 - offset};
        for (int p = 0; p < 3; ++p)
            out += "<programme start=\"" + stamp(now.addSecs(edges[p] * 60)) + "\" stop=\"" +
                   stamp(now.addSecs(edges[p + 1] * 60)) + "\" channel=\"" + id + "\"><title>" + c.shows[p] +
                   "</title><desc>" + c.shows[p] + " on " + c.name + ".</desc></programme>\n";
    }
    out += "</tv>\n";
    return out;
}

// Saves the window's picture; a picture over the size budget is stored in 256 colours, then
// smaller, until it fits.
QString savePicture(ScreenSession& session, const QString& name) {
    // Returns the path of the written file, or an empty string if the grab, the folder or the
    // saving fails or the picture stays too large.
    session.settle();
    session.settle();
    QImage image = session.window()->grabWindow();
    const QString path = QDir(picturesDir()).filePath(name + u".png"_s);
    if (image.isNull() || !QDir().mkpath(picturesDir())) return {};
    // The television window is 1920 by 1080 and is stored as 1280 by 720; a window of 1280 is left
    // as it is.
    if (image.width() > 1280) image = image.scaledToWidth(1280, Qt::SmoothTransformation);
    // For a picture 1280 wide the four saves are full colour at 1280, then 256 colours at 1280,
    // 960 and 720. Each save writes over the one before, and the first that fits ends the loop.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // For PNG, quality 0 asks Qt for the strongest compression; it costs time but no detail.
        if (!image.save(path, "PNG", 0)) return {};
        if (QFileInfo(path).size() <= kMaxPictureBytes) return path;
        // Smooth scaling produces a true-colour image again, so a scaled picture has to be reduced
        // to 256 colours once more. ThresholdDither takes the nearest colour without a dither
        // pattern, which would make the file harder to compress.
        image = attempt == 0 ? image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                             : image.scaledToWidth(image.width() * 3 / 4, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    }
    return QFileInfo(path).size() <= kMaxPictureBytes ? path : QString();
}

// Several items can carry the same name while some of them are hidden, so the first visible one is
// taken. Null means that none shows yet, which the waits below use as "not ready".
QQuickItem* visibleNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

class ReadmeScreenshotsGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        // Kept so that TearDown can put the variable back for whatever runs later in this process.
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        nginx = std::make_unique<test::NginxServer>();
        const QString root = nginx->root();
        ASSERT_TRUE(test::makeTestClip(root + u"/movie/film.mp4"_s, 20, {640, 360}));
        // The folder has to exist before the writer puts its playlist and segments there.
        QDir().mkpath(root + u"/hls"_s);
        writer = test::startLiveHlsWriter(root + u"/hls/live.m3u8"_s, u"testsrc2=size=640x360:rate=10"_s);
        ASSERT_NE(writer, nullptr);
        // Written at run time because its programmes are placed around the current time.
        write(u"guide.xml"_s, guide());
        // The slash added here is the one playlist() expects at the end of its base.
        write(u"list.m3u"_s, playlist(nginx->url(QString()) + u'/'));
        // The player needs something to read from the live stream, so the tests wait until three
        // segments are listed.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::hlsSegmentsIn(root + u"/hls/live.m3u8"_s) >= 3; }, 30000));
    }
    void TearDown() override {
        // TearDown also runs when SetUp has skipped or failed, and then there may be no writer.
        // The process is ended here, before the members are destroyed and the server goes.
        if (writer) {
            writer->kill();
            writer->waitForFinished(5000);
        }
        // A null array means that the variable was not set before, which is different from set but
        // empty, so it is removed again.
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }
    // Returns nothing because ASSERT_TRUE can be used only in functions that return void.
    void write(const QString& name, const QByteArray& body) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

    std::unique_ptr<test::NginxServer> nginx;
    std::unique_ptr<QProcess> writer;
    QByteArray m_oldInProcess;
};

} // namespace

// Adds the playlist as the sources page does and waits for its sync; pins three channels for
// home's On-now row.
void addLibrary(ScreenSession& session, const QString& url) {
    LibraryProvider* lib = session.library();
    const IptvSource source = test::runTask(lib->sources().addM3uSource(u"Home"_s, url));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            // The source is looked up anew at each poll, since the copy above keeps the state it
            // had when it was added. A sync time alone is not enough: the id must also have left
            // the syncing set and the live database must be there, as the channels are read from
            // it next.
            const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
            return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id()) &&
                   lib->live().hasLiveDb();
        },
        120000));
    const QList<MediaItem> channels = test::runTask(lib->live().pages().pageLiveChannels({.limit = 3}));
    ASSERT_FALSE(channels.isEmpty());
    // The profile is new, so none of these channels is pinned yet and one toggle pins it.
    for (const MediaItem& c : channels)
        test::runTask(lib->live().pins().toggleFavoriteChannel(c));
}

// The pointer parked where it lights no tile up.
void parkPointer(ScreenSession& session) {
    session.move(QPoint(session.window()->width() / 2, 8));
    session.settle();
}

TEST_F(ReadmeScreenshotsGenerator, WritesThePicturesOfTheReadme) {
    QStringList written;
    // The two sessions below run one after the other, so the picture lambda reaches the window
    // through this pointer. Each block sets it before its first picture.
    ScreenSession* current = nullptr;
    const auto picture = [&](const QString& name) {
        parkPointer(*current);
        const QString path = savePicture(*current, name);
        // An EXPECT, so that one picture over its size does not keep the others from being
        // written.
        EXPECT_FALSE(path.isEmpty()) << name.toStdString() << " was not written within its size";
        if (!path.isEmpty()) written << path;
    };
    {
        // The block ends this session, with its window and its player, before the television
        // session starts.
        ScreenSession session({.size = {1280, 720}});
        current = &session;
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        addLibrary(session, nginx->url(u"/list.m3u"_s));
        LibraryProvider* lib = session.library();
        // The first film found here serves both the title page and the player.
        const QList<MediaItem> films = test::runTask(lib->vodDb().pageItems({.series = false}));
        ASSERT_FALSE(films.isEmpty());

        // The guide first: once its grid has programmes, home's On-now row has them too.
        session.router().go(u"/tv"_s);
        TvScreenState* tab = nullptr;
        // The screen may be created some time after the router has moved, so both the screen and
        // the state beneath it are looked for at each poll.
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* screen = session.find(u"TvScreen"_s);
            tab = screen ? screen->findChild<TvScreenState*>() : nullptr;
            return tab != nullptr;
        }));
        tab->chooseChip(u"All"_s);
        // The list has to belong to the chip just chosen and hold channels; otherwise the guide
        // would open on an old or empty list.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return tab->listCurrent() && !tab->liveChannels().isEmpty(); }, 60000));
        tab->setTabIndex(2);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                // The cast gives null for a null item, so the checks also cover a grid that is not
                // built yet. The guide file has three programmes per channel, so two cells in the
                // first row show that it has been read in.
                auto* cells = qobject_cast<GuideGridItem*>(visibleNamed(session, u"epgGuideCells"_s));
                return cells && cells->controller() && cells->controller()->cellsAt(0).size() >= 2;
            },
            120000));
        picture(u"live-guide"_s);

        session.router().go(u"/home"_s);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return visibleNamed(session, u"HomeScreen"_s) != nullptr; }));
        picture(u"home"_s);

        // The title page needs its item as the extra; without one the router shows a not-found
        // page.
        session.router().push(u"/title"_s, MediaItemNavigation::extraOf(films.first()));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return visibleNamed(session, u"titleDownload"_s) != nullptr; }));
        picture(u"title"_s);

        session.router().pushTo(u"/player"_s, films.first());
        PlaybackProvider* playback = session.state()->playback();
        // Playing alone could still mean a blank window. At 1.5 seconds into the film there is a
        // frame to show.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return playback->playing() && playback->position() >= milliseconds(1500); }, 60000));
        picture(u"player"_s);
    }
    {
        ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
        current = &session;
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        // This session has a profile of its own, so the library is added and synced a second time.
        addLibrary(session, nginx->url(u"/list.m3u"_s));
        session.router().go(u"/home"_s);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return visibleNamed(session, u"HomeScreen"_s) != nullptr; }));
        picture(u"tv-home"_s);
    }
    // Prints the names and the sizes on disk, so whoever ran the generator can see what to look
    // at.
    for (const QString& path : written)
        std::printf("wrote %s (%lld bytes)\n", qPrintable(QFileInfo(path).fileName()),
                    static_cast<long long>(QFileInfo(path).size()));
}
