// Catch-up over in-memory channels and a real live database: the archive copy of a family, the
// reach and length of an item, the URLs and media-server ids, availability of stored clips, the
// channel and title behind a clip, and recordings of an Xtream archive handed to a recording
// download manager.

#include "library/core/library_test_env.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "models/downloads/catchup_air_date.h"
#include "models/iptv/xtream_url.h"
#include "services/downloads/download_manager.h"
#include "storage/live/live_channel_db.h"

#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using T = IptvSourceType;

// Asks LibraryCatchup for replay and recording items and compares their ids, windows and URLs with
// values worked out from the fake clock. A channel and a start go in; the catch-up code picks the
// family copy that has the archive, limits the start and length, and returns an item whose id ends
// in the start in milliseconds. Availability, channel lookup and recording then work from such
// items. Channels come either from setCatalog or from the live database, and a case that sets the
// clock does so before it derives any times. Spans here are in microseconds, as Duration and
// addMicros take them.
constexpr int64_t kHour = 3600LL * 1'000'000;
constexpr int64_t kDay = 24 * kHour;

// The defaults describe a channel of the Xtream source without an archive, so a case names only
// what differs. Designated initializers must follow the order of the members.
struct ChannelSpec {
    QString id;
    QString title;
    QString sourceId = u"x"_s;
    int64_t catchupDays = 0;
    MediaOrigin origin = MediaOrigin::iptvXtream;
    std::optional<QString> streamId = std::nullopt; // none: the id
    std::optional<QString> serverItemId = std::nullopt;
    std::optional<QString> epgChannelId = std::nullopt;
    std::optional<QString> thumbnailUrl = std::nullopt;
    std::optional<QString> group = std::nullopt;
};

MediaItem channel(const ChannelSpec& s) {
    MediaItem::Data d;
    d.id = s.id;
    d.title = s.title;
    d.kind = MediaKind::live;
    d.origin = s.origin;
    d.sourceId = s.sourceId;
    // Unset and empty differ: an unset stream id becomes the channel's id, while an explicitly
    // empty one stays empty, which is how a case builds a channel that has no stream.
    d.streamId = s.streamId ? s.streamId : std::optional<QString>(s.id);
    d.channelId = s.id;
    d.playUrl = u"http://x.test/live/"_s + s.id;
    d.catchupDays = s.catchupDays;
    d.serverItemId = s.serverItemId;
    d.epgChannelId = s.epgChannelId;
    d.thumbnailUrl = s.thumbnailUrl;
    d.group = s.group;
    return MediaItem(std::move(d));
}

EpgProgram programme(const QString& title, const DateTime& start, const DateTime& end, bool archive = false,
                     std::optional<QString> image = std::nullopt) {
    // The channel id is a fixed one that matches none of the test channels, so a programme is tied
    // to a channel only by being passed along with it.
    return EpgProgram({.channelId = u"g"_s,
                       .title = title,
                       .start = start,
                       .end = end,
                       .imageUrl = std::move(image),
                       .hasArchive = archive});
}

// A stored clip as history keeps it.
MediaItem clip(const QString& id, int64_t catchupDays, std::optional<Duration> duration = std::nullopt,
               const QString& sourceId = u"x"_s, const QString& streamId = u"101"_s) {
    // The default stream id is that of the `arte` fixture, so such a clip finds that channel once
    // it is in the catalog. The subtitle holds the channel's name and the title the programme's.
    MediaItem::Data d;
    d.id = id;
    d.title = u"Clip"_s;
    d.kind = MediaKind::catchup;
    d.origin = MediaOrigin::iptvXtream;
    d.playUrl = u"http://x.test/clip"_s;
    d.sourceId = sourceId;
    d.streamId = streamId;
    d.catchupDays = catchupDays;
    d.duration = duration;
    d.subtitle = u"Arte"_s;
    d.group = u"Docs"_s;
    return MediaItem(std::move(d));
}

// Keeps what it is asked to queue; answers `accept`.
class RecordingDownloads final : public DownloadManager {
public:
    // These overrides do nothing; the tests use only enqueue().
    void setHttpClient(HttpClientPtr) override {}
    void onNetworkChanged() override {}
    void setUnmeteredNetworkTest(std::function<bool()>) override {}
    void setTorrentService(std::shared_ptr<TorrentStreamService>) override {}
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    bool isEligible(const MediaItem&, const QString&) const override { return true; }
    QCoro::Task<DownloadTask> enqueue(MediaItem item, QString) override {
        // Recorded before the refusal, so the list holds what was asked for and not just what was
        // accepted.
        queued.append(item);
        // Thrown inside a coroutine, so it reaches the caller when the task is awaited. The
        // catch-up code is expected to turn it into a false result.
        if (!accept) throw ZelvError(QStringLiteral("refused"));
        co_return DownloadTask{.id = QStringLiteral("t"), .item = item};
    }
    QList<MediaItem> queued;
    bool accept = true;
};

// The download manager is held by the fixture and shared with the provider, so a case can read
// what was queued and switch `accept` while the provider is running.
class LibraryCatchupTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // Air dates in subtitles and release dates are local time, so the zone is fixed; the
        // daylight saving case replaces it.
        DateTime::setLocalZoneForTesting(QTimeZone::utc());
        LibraryProviderOptions o = options();
        o.downloads = downloads;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        // Address, user name and password become parts of the expected time-shift URL, as in
        // ".../timeshift/u/p/60/".
        IptvSource::Fields xf;
        xf.serverUrl = u"http://xt.test:8080"_s;
        xf.username = u"u"_s;
        xf.password = u"p"_s;
        // The Xtream source has to stay first, because xtream() returns the first of the list.
        lib->sources().setSources({sourceOf(u"x"_s, T::xtream, u"X"_s, xf), sourceOf(u"m"_s, T::m3u),
                                   sourceOf(u"st"_s, T::stalker), sourceOf(u"px"_s, T::plex),
                                   sourceOf(u"jf"_s, T::jellyfin), sourceOf(u"em"_s, T::emby)});
        // A fixed answer, so the choice of a family copy can't vary with UHD support.
        lib->live().families().setSupportsUhd([] { return false; });
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        DateTime::resetLocalZone();
        LibraryTestEnv::TearDown();
    }

    LibraryCatchup& catchup() { return lib->epg().catchup(); }
    DateTime now() const { return clock.now(); }
    // A negative argument gives a time in the future, which the table of starts and lengths uses.
    DateTime ago(int64_t micros) const { return now().addMicros(-micros); }
    const IptvSource& xtream() const { return lib->sources().sources().first(); }

    std::shared_ptr<RecordingDownloads> downloads = std::make_shared<RecordingDownloads>();
    std::unique_ptr<LibraryProvider> lib;

    // 30 days is more than the 14 that catch-up reaches back, so this channel can show the cap.
    const MediaItem arte = channel({.id = u"101"_s, .title = u"Arte"_s, .catchupDays = 30});
    // A family whose HD copy has no archive and whose FHD copy keeps a week.
    const MediaItem newsHd = channel({.id = u"n-hd"_s,
                                      .title = u"News HD"_s,
                                      .epgChannelId = u"news.fr"_s,
                                      .thumbnailUrl = u"http://img.test/hd.png"_s,
                                      .group = u"Info"_s});
    // Guide id, art and group all differ from the HD copy's, so a check can tell which copy each
    // field of an item came from.
    const MediaItem newsFhd = channel({.id = u"n-fhd"_s,
                                       .title = u"News FHD"_s,
                                       .catchupDays = 7,
                                       .epgChannelId = u"news.fhd"_s,
                                       .thumbnailUrl = u"http://img.test/fhd.png"_s,
                                       .group = u"Other"_s});
};

// The archive of a family member replays for a copy without one: its ids and days, the
// requested copy's title, art, group and guide id; through the database's family as well.
TEST_F(LibraryCatchupTest, ACopyWithoutArchiveReplaysFromItsFamily) {
    const EpgProgram show = programme(u"Journal"_s, ago(10 * kHour), ago(9 * kHour));
    // The same expectations for every route to the item: the direct call, the async one, and the
    // async one over the database. An ASSERT in here leaves only the lambda.
    const auto check = [&](const std::optional<MediaItem>& item) {
        ASSERT_TRUE(item);
        // The id is built from the stream id of the copy that replays, not of the one asked for;
        // the title, art, group and guide id further down are those of the one asked for.
        EXPECT_EQ(item->id(), u"dvr-n-fhd-"_s + QString::number(show.start().millis()));
        EXPECT_EQ(item->title(), u"Journal (Catchup)"_s);
        EXPECT_EQ(item->kind(), MediaKind::catchup);
        EXPECT_EQ(item->origin(), MediaOrigin::iptvXtream);
        EXPECT_EQ(item->streamId(), u"n-fhd"_s);
        EXPECT_EQ(item->channelId(), u"n-fhd"_s);
        EXPECT_EQ(item->catchupDays(), 7);
        EXPECT_EQ(item->subtitle(), u"News HD"_s);
        EXPECT_EQ(item->thumbnailUrl(), u"http://img.test/hd.png"_s);
        EXPECT_EQ(item->group(), u"Info"_s);
        EXPECT_EQ(item->epgChannelId(), u"news.fr"_s);
        EXPECT_EQ(item->duration(), Duration(kHour));
        EXPECT_EQ(item->playUrl(), catchupUrl(xtream(), u"n-fhd"_s, show.start(), Duration(kHour)));
        EXPECT_EQ(catchupStartOf(*item), show.start());
    };

    lib->setCatalog({newsHd, newsFhd, arte});
    // The HD copy has 0 days itself, so this can only come from its family.
    EXPECT_TRUE(lib->live().families().liveSupportsCatchup(newsHd));
    check(catchup().catchupItem(newsHd, show));
    check(runTask(catchup().catchupItemAsync(newsHd, show)));

    // Served from the live database: only the async form reads the family there.
    lib->setCatalog({});
    // The rows are stored first, then the source is noted as served from the database, and only
    // then is the database switched on.
    runTask(lib->liveDb().replaceSourceLive({newsHd, newsFhd}, {}, {}, u"x"_s));
    lib->live().noteLiveDbSource(u"x"_s, true);
    lib->live().markLiveDbOn();
    check(runTask(catchup().catchupItemAsync(newsHd, show)));
    const auto archive = runTask(catchup().resolveCatchupChannelAsync(newsHd));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->id(), u"n-fhd"_s);
}

// Where an item starts and how long it lasts: the 14-day cap, a start in the future, the 3 h
// cut, the live edge with and without clampToLive, and the 1-day reach without an archive.
TEST_F(LibraryCatchupTest, ReachAndLengthOfAnItem) {
    const MediaItem flagged = channel({.id = u"202"_s, .title = u"Flagged"_s});
    lib->setCatalog({arte, flagged});
    struct Case {
        const char* what;
        // A reference, so the channels named in the table have to outlive it: one is a fixture
        // member, the other a local declared above.
        const MediaItem& channel;
        int64_t startAgo; // negative: in the future
        std::optional<int64_t> length;
        bool allowWithoutCatchup;
        bool clampToLive;
        int64_t expectedStartAgo;
        int64_t expectedLength;
    };
    // The start is limited first and the length follows from it. A start in the future moves to
    // now, where nothing is left up to the live edge, so the minimum of one minute (60000000)
    // applies. Without a length the item runs to the live edge but at most 3 hours: 2 hours ago
    // gives 2, 5 hours ago gives 3.
    const Case cases[] = {
        {"ended 20 days ago: reach capped at 14 days", arte, 20 * kDay, kHour, false, true, 14 * kDay, kHour},
        {"exactly 14 days back stays", arte, 14 * kDay, kHour, false, true, 14 * kDay, kHour},
        {"a start in the future is now, a minute long", arte, -kHour, std::nullopt, false, true, 0,
         60'000'000},
        {"no length reaches the live edge", arte, 2 * kHour, std::nullopt, false, true, 2 * kHour, 2 * kHour},
        {"no length, far back: 3 hours", arte, 5 * kHour, std::nullopt, false, true, 5 * kHour, 3 * kHour},
        {"a 4-hour programme gives 3 hours", arte, 10 * kHour, 4 * kHour, false, true, 10 * kHour, 3 * kHour},
        {"a zero length is a minute", arte, 10 * kHour, 0, false, true, 10 * kHour, 60'000'000},
        {"still airing ends at the live edge", arte, kHour / 2, kHour, false, true, kHour / 2, kHour / 2},
        {"clampToLive off keeps the length", arte, kHour / 2, 2 * kHour, false, false, kHour / 2, 2 * kHour},
        {"archive flag without archive: 1 day", flagged, 3 * kDay, kHour, true, true, kDay, kHour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryCatchup::DvrOptions options;
        options.allowWithoutCatchup = c.allowWithoutCatchup;
        options.clampToLive = c.clampToLive;
        // No length and a zero length are different requests: the first reaches for the live edge,
        // the second gives a minute. The option is therefore left unset when the case has none.
        if (c.length) options.duration = Duration(*c.length);
        const auto item = catchup().liveDvrItem(c.channel, ago(c.startAgo), u"T"_s, options);
        ASSERT_TRUE(item);
        const DateTime start = ago(c.expectedStartAgo);
        // The id and the URL carry the limited start, not the requested one; for the programme of
        // 20 days ago both say 14 days.
        EXPECT_EQ(item->id(), u"dvr-"_s + *c.channel.streamId() + u'-' + QString::number(start.millis()));
        EXPECT_EQ(item->duration(), Duration(c.expectedLength));
        EXPECT_EQ(item->playUrl(),
                  catchupUrl(xtream(), *c.channel.streamId(), start, Duration(c.expectedLength)));
    }
    // Without the archive exception a channel without days gives nothing.
    EXPECT_FALSE(catchup().liveDvrItem(flagged, ago(kHour), u"T"_s));
    // A programme's archive flag is that exception.
    const EpgProgram old = programme(u"Old"_s, ago(3 * kDay), ago(3 * kDay - kHour), true);
    const auto archived = catchup().catchupItem(flagged, old);
    ASSERT_TRUE(archived);
    EXPECT_EQ(catchupStartOf(*archived), ago(kDay));
    // The flag allows the item but gives the channel no days, so it still reports 0.
    EXPECT_EQ(archived->catchupDays(), 0);
    // The same times without the archive flag give nothing, so the flag alone made the difference
    // above.
    EXPECT_FALSE(catchup().catchupItem(flagged, programme(u"Old"_s, old.start(), old.end())));
}

// The URLs the player may try: Xtream's candidates of the archive copy, the marker for a media
// server with an id, nothing for the rest; and where no item can be built.
TEST_F(LibraryCatchupTest, TimeShiftUrlsAndChannelsThatCannotReplay) {
    const MediaItem m3u = channel({.id = u"m1"_s,
                                   .title = u"M"_s,
                                   .sourceId = u"m"_s,
                                   .catchupDays = 3,
                                   .origin = MediaOrigin::iptvM3u});
    const MediaItem stalker = channel({.id = u"s1"_s,
                                       .title = u"S"_s,
                                       .sourceId = u"st"_s,
                                       .catchupDays = 3,
                                       .origin = MediaOrigin::iptvStalker});
    // Its source id is not among those set in SetUp, so there is no server to build a URL from.
    const MediaItem orphan =
        channel({.id = u"o1"_s, .title = u"O"_s, .sourceId = u"gone"_s, .catchupDays = 3});
    const MediaItem noStream = channel({.id = u"e1"_s, .title = u"E"_s, .catchupDays = 3, .streamId = u""_s});
    // The blanks around the id and the escaped space inside it are deliberate: the first are
    // trimmed, the second has to come through unchanged.
    const MediaItem plex = channel({.id = u"p1"_s,
                                    .title = u"P"_s,
                                    .sourceId = u"px"_s,
                                    .catchupDays = 2,
                                    .origin = MediaOrigin::plex,
                                    .serverItemId = u" live:12:5.1%20HD "_s});
    const MediaItem plexBad = channel({.id = u"p2"_s,
                                       .title = u"P2"_s,
                                       .sourceId = u"px"_s,
                                       .catchupDays = 2,
                                       .origin = MediaOrigin::plex,
                                       .serverItemId = u"12345"_s});
    const MediaItem plexBlank = channel({.id = u"p3"_s,
                                         .title = u"P3"_s,
                                         .sourceId = u"px"_s,
                                         .catchupDays = 2,
                                         .origin = MediaOrigin::plex,
                                         .serverItemId = u"  "_s});
    lib->setCatalog({arte, newsHd, newsFhd, m3u, stalker, orphan, noStream, plex, plexBad, plexBlank});
    const DateTime start = ago(2 * kHour);

    const QStringList urls = catchup().timeshiftUrlsFor(newsHd, Duration(kHour), start);
    EXPECT_EQ(urls, catchupUrlCandidates(xtream(), u"n-fhd"_s, start, Duration(kHour)));
    ASSERT_FALSE(urls.isEmpty());
    // The 60 in the path is the length in minutes, and the stream at the end is the FHD copy's
    // although the HD copy was asked for.
    EXPECT_TRUE(urls.first().startsWith(u"http://xt.test:8080/timeshift/u/p/60/"_s))
        << urls.first().toStdString();
    EXPECT_TRUE(urls.first().endsWith(u"/n-fhd.m3u8"_s)) << urls.first().toStdString();

    EXPECT_EQ(catchup().timeshiftUrlsFor(plex, Duration(kHour), start),
              QStringList{u"media-server-timeshift"_s});
    // The marker needs only an id; the item needs one that parses.
    EXPECT_EQ(catchup().timeshiftUrlsFor(plexBad, Duration(kHour), start),
              QStringList{u"media-server-timeshift"_s});
    EXPECT_FALSE(catchup().liveDvrItem(plexBad, start, u"T"_s));
    // All of these channels have catch-up days, so each is turned down for its source, its stream
    // id or its server item id. The archive flag of the programme below doesn't help them either.
    for (const MediaItem* c : {&m3u, &stalker, &orphan, &noStream, &plexBlank}) {
        SCOPED_TRACE(c->id().toStdString());
        EXPECT_TRUE(catchup().timeshiftUrlsFor(*c, Duration(kHour), start).isEmpty());
        EXPECT_FALSE(catchup().liveDvrItem(*c, start, u"T"_s));
        EXPECT_FALSE(catchup().catchupItem(*c, programme(u"A"_s, start, start.addMicros(kHour), true)));
    }

    const auto item = catchup().liveDvrItem(plex, start, u"T"_s);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->playUrl(), QString());
    EXPECT_EQ(item->origin(), MediaOrigin::plex);
    // A media server gets no play URL; the start travels in the server item id after an "@"
    // instead.
    EXPECT_EQ(item->serverItemId(), u"live:12:5.1%20HD@"_s + QString::number(start.millis()));
    EXPECT_EQ(item->resolution(), u"original"_s);
    EXPECT_EQ(item->id(), u"dvr-p1-"_s + QString::number(start.millis()));
}

// The time-shift id of a media server's archive channel, by origin and by what the channel has.
TEST_F(LibraryCatchupTest, MediaServerTimeShiftIds) {
    const DateTime start = DateTime::utc(2024, 5, 1, 18);
    const QString ms = QString::number(start.millis());
    struct Case {
        const char* what;
        MediaOrigin origin;
        std::optional<QString> serverItemId;
        std::optional<QString> streamId;
        std::optional<QString> epgChannelId;
        std::optional<QString> expected;
    };
    // An "@" part already in the id is replaced by the new start. Plex needs two parts after
    // "live:", so "live:12" fails, while Jellyfin takes "live:ch1" as it is. For an id without
    // "live:" the trimmed stream id is used, and the guide id only when the stream id is unset: an
    // empty one ends the search.
    const Case cases[] = {
        {"plex", MediaOrigin::plex, u"live:12:abc@99"_s, u"s"_s, std::nullopt, u"live:12:abc@"_s + ms},
        {"plex id that does not parse", MediaOrigin::plex, u"live:12"_s, u"s"_s, std::nullopt, std::nullopt},
        {"jellyfin", MediaOrigin::jellyfin, u"live:ch1@5"_s, u"s"_s, std::nullopt, u"live:ch1@"_s + ms},
        {"emby, the stream id", MediaOrigin::emby, u"other"_s, u" s7 "_s, u"g"_s, u"live:s7@"_s + ms},
        {"an empty stream id stays empty", MediaOrigin::jellyfin, u"other"_s, u""_s, u"g"_s, std::nullopt},
        {"no stream id: the guide id", MediaOrigin::jellyfin, u"other"_s, std::nullopt, u" g1 "_s,
         u"live:g1@"_s + ms},
        {"no server item id", MediaOrigin::jellyfin, u"  "_s, u"s"_s, std::nullopt, std::nullopt},
        {"another origin", MediaOrigin::iptvXtream, u"live:ch1"_s, u"s"_s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the fields that decide the id are filled in; there is no source and there are no
        // catch-up days.
        MediaItem::Data d;
        d.id = u"c"_s;
        d.kind = MediaKind::live;
        d.origin = c.origin;
        d.serverItemId = c.serverItemId;
        d.streamId = c.streamId;
        d.epgChannelId = c.epgChannelId;
        EXPECT_EQ(LibraryCatchup::mediaServerTimeshiftServerItemId(MediaItem(std::move(d)), start),
                  c.expected);
    }
}

// A stored clip can be played while its start is within its days (held to 14) of now.
TEST_F(LibraryCatchupTest, StoredClipsStayAvailableWithinTheirDays) {
    // Builds the id of a clip that started this long ago. Availability is judged by the start in
    // the id, so the clip needs no other time.
    const auto idAt = [this](int64_t agoMicros) -> QString {
        return u"dvr-101-"_s + QString::number(ago(agoMicros).millis());
    };
    MediaItem::Data live;
    live.id = u"live-1"_s;
    live.kind = MediaKind::live;
    struct Case {
        const char* what;
        MediaItem item;
        bool available;
    };
    // The edge itself still counts. 1000 microseconds are one millisecond, the smallest step the
    // id can express, so the case after it lies just past the edge. "catchup-101-5" ends in a
    // number too but lacks the "dvr-" start, so no time is read from it.
    const Case cases[] = {
        {"another kind", MediaItem(live), true},
        {"within its days", clip(idAt(2 * kDay), 3), true},
        {"exactly at the edge", clip(idAt(3 * kDay), 3), true},
        {"a millisecond past the edge", clip(idAt(3 * kDay + 1000), 3), false},
        {"no days", clip(idAt(kHour), 0), false},
        {"negative days", clip(idAt(kHour), -2), false},
        {"40 days are 14: 13 days back", clip(idAt(13 * kDay), 40), true},
        {"40 days are 14: 15 days back", clip(idAt(15 * kDay), 40), false},
        {"no start in the id", clip(u"dvr-101"_s, 3), false},
        {"not a dvr id", clip(u"catchup-101-5"_s, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(catchup().isCatchupAvailable(c.item), c.available) << c.item.id().toStdString();
    }
}

// The live channel behind a clip: the in-memory one, else one made from the clip (also while
// the database serves the channels); and the titles lists show for live and catch-up items.
TEST_F(LibraryCatchupTest, TheChannelAndTitleBehindAClip) {
    lib->setCatalog({arte});
    const MediaItem known = clip(u"dvr-101-1000"_s, 3);
    ASSERT_TRUE(catchup().liveChannelForCatchup(known));
    EXPECT_EQ(catchup().liveChannelForCatchup(known)->id(), u"101"_s);

    // Stream 999 is not in the catalog, so the channel has to be made up from the clip's own
    // fields.
    const MediaItem unknown = clip(u"dvr-999-1000"_s, 3, std::nullopt, u"x"_s, u"999"_s);
    const auto made = catchup().liveChannelForCatchup(unknown);
    ASSERT_TRUE(made);
    // Source and stream both go into the made-up id, so equal stream ids of two sources don't
    // collide.
    EXPECT_EQ(made->id(), u"live-x-999"_s);
    // The name comes from the clip's subtitle, because its title names the programme. The subtitle
    // and group of the made channel both come from the clip's group.
    EXPECT_EQ(made->title(), u"Arte"_s);
    EXPECT_EQ(made->kind(), MediaKind::live);
    EXPECT_EQ(made->subtitle(), u"Docs"_s);
    EXPECT_EQ(made->group(), u"Docs"_s);
    EXPECT_EQ(made->streamId(), u"999"_s);
    EXPECT_EQ(made->catchupDays(), 3);
    EXPECT_EQ(made->playUrl(), unknown.playUrl());

    // Without a source there is nothing to look the channel up by or to make one from, and an item
    // that isn't a catch-up clip is turned down whatever it holds.
    MediaItem::Data noSource = unknown.data();
    noSource.sourceId = std::nullopt;
    EXPECT_FALSE(catchup().liveChannelForCatchup(MediaItem(noSource)));
    MediaItem::Data asVod = unknown.data();
    asVod.kind = MediaKind::vod;
    EXPECT_FALSE(catchup().liveChannelForCatchup(MediaItem(asVod)));

    struct Case {
        QString title;
        QString shown;
    };
    // A title marked "(Catchup)" already names its programme and is only trimmed. A "(DVR)" title
    // is rebuilt from the channel's name, and one without a mark is replaced by that name.
    const Case cases[] = {
        {u"Le Journal (Catchup)  "_s, u"Le Journal (Catchup)"_s},
        {u"Whatever (DVR)"_s, u"Arte (DVR)"_s},
        {u"Clip"_s, u"Arte"_s},
        {u"(catchup)"_s, u"Arte"_s}, // the mark is case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        MediaItem::Data d = known.data();
        d.title = c.title;
        EXPECT_EQ(catchup().liveOrCatchupDisplayTitle(MediaItem(d)), c.shown);
    }
    EXPECT_EQ(catchup().liveOrCatchupDisplayTitle(arte), u"Arte"_s);
}

// A live item known only as a pinned favourite (the database serving the channels) is titled
// from that favourite's family.
TEST_F(LibraryCatchupTest, AFavouriteOnlyChannelIsTitledFromItsFamily) {
    runTask(lib->liveDb().replaceSourceLive({newsHd, newsFhd}, {}, {}, u"x"_s));
    lib->live().noteLiveDbSource(u"x"_s, true);
    lib->live().markLiveDbOn();
    // Ids first, then the reload that fetches their items from the database. The check after it
    // makes sure the favourite is really there, since the title below depends on it.
    lib->live().pins().setFavoriteChannelIds({u"n-hd"_s});
    runTask(lib->live().pins().reloadPinnedLiveChannels());
    ASSERT_FALSE(lib->live().pins().favoriteChannelItems().isEmpty());

    MediaItem::Data stale = newsHd.data();
    stale.title = u"Old name"_s;
    // Neither the stale title nor the copy's own "News HD": the family's name carries no quality
    // mark.
    EXPECT_EQ(catchup().liveOrCatchupDisplayTitle(MediaItem(stale)), u"News"_s);
}

// A programme of 20:00 to 21:00 recorded at 23:00 with pads of 5 and 10 minutes; one still
// airing is cut at now, a long one at 4 hours; only Xtream archives are recorded.
TEST_F(LibraryCatchupTest, RecordingsOfAnArchive) {
    // Set before any time is derived, so the programmes below are placed against 23:00.
    clock.set(DateTime::utc(2026, 3, 1, 23));
    lib->setCatalog({newsHd, newsFhd, arte});
    const DateTime eight = DateTime::utc(2026, 3, 1, 20);
    // The blanks around the title are there to be trimmed, and the programme's image is to win
    // over the channel's.
    const EpgProgram show = programme(u" Le Journal "_s, eight, DateTime::utc(2026, 3, 1, 21), false,
                                      u"http://img.test/show.png"_s);
    // The pad after the programme comes before the pad ahead of it in the arguments: 10 minutes
    // after, 5 before. The window is 19:55 to 21:10, that is 5 + 60 + 10 = 75 minutes.
    const auto item = catchup().liveDvrItemForDownload(newsHd, 10min, 5min, show);
    ASSERT_TRUE(item);
    const DateTime windowStart = DateTime::utc(2026, 3, 1, 19, 55);
    // The id names the pads in seconds, the one ahead first (300, then 600), and then the padded
    // start. Recordings of one programme with different pads thus get different ids.
    EXPECT_EQ(item->id(), u"dvr-dl-n-fhd-300-600-"_s + QString::number(windowStart.millis()));
    EXPECT_EQ(item->duration(), Duration(75min));
    EXPECT_EQ(item->title(), u"Le Journal (Offline)"_s);
    // The air date shown is the programme's own start at 20:00; the pad moves only the recorded
    // window.
    EXPECT_EQ(item->subtitle(), u"News HD · 2026-03-01 20:00"_s);
    EXPECT_EQ(item->releaseDate(), u"2026-03-01 20:00"_s);
    EXPECT_EQ(item->thumbnailUrl(), u"http://img.test/show.png"_s);
    EXPECT_EQ(item->group(), u"Info"_s);
    EXPECT_EQ(item->epgChannelId(), u"news.fr"_s);
    EXPECT_EQ(item->streamId(), u"n-fhd"_s);
    EXPECT_EQ(item->catchupDays(), 7);
    EXPECT_EQ(item->kind(), MediaKind::catchup);
    EXPECT_EQ(item->playUrl(), catchupUrl(xtream(), u"n-fhd"_s, windowStart, Duration(75min)));
    EXPECT_EQ(catchupStartOf(*item), windowStart);

    struct Case {
        const char* what;
        DateTime start;
        Duration length;
        DateTime expectedStart;
        Duration expectedLength;
    };
    // At 23:00 a programme from 22:30 has only 30 of its 60 minutes. Six hours from 12:00 are all
    // in the past, so there the 4-hour limit cuts. 1 February is beyond the 14 days and moves to
    // 15 February at 23:00, keeping its hour.
    const Case cases[] = {
        {"still airing: cut at now", DateTime::utc(2026, 3, 1, 22, 30), 60min,
         DateTime::utc(2026, 3, 1, 22, 30), 30min},
        {"longer than 4 hours", DateTime::utc(2026, 3, 1, 12), 6h, DateTime::utc(2026, 3, 1, 12), 4h},
        {"older than the archive", DateTime::utc(2026, 2, 1, 12), 1h, DateTime::utc(2026, 2, 15, 23), 1h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty options mean no pads, hence the "0-0" in the id on the next lines.
        const auto cut = catchup().liveDvrItemForDownloadAt(arte, c.length, c.start, u"T"_s, {});
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->id(), u"dvr-dl-101-0-0-"_s + QString::number(c.expectedStart.millis()));
        EXPECT_EQ(cut->duration(), c.expectedLength);
    }
    // A blank title is the channel's.
    EXPECT_EQ(catchup().liveDvrItemForDownloadAt(arte, 1h, eight, u"  "_s, {})->title(), u"Arte (Offline)"_s);

    const MediaItem m3u = channel({.id = u"m1"_s,
                                   .title = u"M"_s,
                                   .sourceId = u"m"_s,
                                   .catchupDays = 3,
                                   .origin = MediaOrigin::iptvM3u});
    const MediaItem flagged = channel({.id = u"202"_s, .title = u"Flagged"_s});
    // This channel has 3 days, so it is refused for its kind of source; the next one has the right
    // source but no days, and only the explicit option lets it through.
    EXPECT_FALSE(catchup().liveDvrItemForDownloadAt(m3u, 1h, eight, u"T"_s, {}));
    EXPECT_FALSE(catchup().liveDvrItemForDownloadAt(flagged, 1h, eight, u"T"_s, {}));
    LibraryCatchup::DownloadOptions allow;
    allow.allowWithoutCatchup = true;
    EXPECT_TRUE(catchup().liveDvrItemForDownloadAt(flagged, 1h, eight, u"T"_s, allow));
}

// The air date is the local time of the programme, and the reach counts hours, on the night the
// clocks go forward.
TEST_F(LibraryCatchupTest, ADaylightSavingNight) {
    const QTimeZone paris("Europe/Paris");
    // The zone comes from the system's data, which may be absent; the case is then skipped and not
    // failed.
    if (!paris.isValid()) GTEST_SKIP() << "no time zone data";
    DateTime::setLocalZoneForTesting(paris);
    // Noon in Paris (summer time since 02:00, UTC+2).
    clock.set(DateTime::utc(2026, 3, 29, 10));
    lib->setCatalog({arte});
    // 01:30 winter time to 03:30 summer time: one hour.
    const EpgProgram night =
        programme(u"Nuit"_s, DateTime::utc(2026, 3, 29, 0, 30), DateTime::utc(2026, 3, 29, 1, 30));
    // The length follows from the instants: 60 minutes plus pads of 5 and 10. Counting clock times
    // from 01:30 to 03:30 would give 135 minutes.
    const auto item = catchup().liveDvrItemForDownload(arte, 10min, 5min, night);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->releaseDate(), u"2026-03-29 01:30"_s);
    EXPECT_EQ(item->duration(), Duration(75min));
    EXPECT_EQ(catchupStartOf(*item), DateTime::utc(2026, 3, 29, 0, 25));

    // A day of reach is 24 hours back (11:00 yesterday by the clock), not the same clock time.
    const auto dayOld = [this](int64_t extraMicros) {
        // A clip with a single day, started that day plus the extra ago; 1000 microseconds put it
        // one millisecond over.
        return clip(u"dvr-101-"_s + QString::number(ago(kDay + extraMicros).millis()), 1);
    };
    EXPECT_TRUE(catchup().isCatchupAvailable(dayOld(0)));
    EXPECT_FALSE(catchup().isCatchupAvailable(dayOld(1000)));
    // Noon is 10:00 UTC. The same UTC time a day earlier was still winter time, UTC+1, so the
    // clock then showed 11:00.
    EXPECT_EQ(formatCatchupAirDate(ago(kDay)), u"2026-03-28 11:00"_s);
}

// Recordings reach the download manager: a channel's span, a clip with its programme window or
// its own start and length with the settings' pads, a clip with neither as it is; a clip no
// window can be cut for is refused; the unavailable manager queues nothing.
TEST_F(LibraryCatchupTest, RecordingsAreQueued) {
    clock.set(DateTime::utc(2026, 3, 1, 23));
    lib->setCatalog({arte});
    const DateTime eight = DateTime::utc(2026, 3, 1, 20);

    // An explicit span is recorded as given: the pads from the settings are not added, so the id
    // says "0-0" and the start stays at 20:00.
    EXPECT_TRUE(runTask(catchup().enqueueCatchupDownloadAt(arte, 1h, eight, u"Film"_s)));
    ASSERT_EQ(downloads->queued.size(), 1);
    EXPECT_EQ(downloads->queued.last().id(), u"dvr-dl-101-0-0-"_s + QString::number(eight.millis()));

    // No guide here: the clip's own start and length, padded by the settings' 5 and 10 minutes.
    const MediaItem timed = clip(u"dvr-101-"_s + QString::number(eight.millis()), 3, Duration(1h));
    EXPECT_TRUE(runTask(catchup().enqueueCatchupDownloadForClip(timed)));
    ASSERT_EQ(downloads->queued.size(), 2);
    EXPECT_EQ(downloads->queued.last().id(),
              u"dvr-dl-101-300-600-"_s + QString::number(eight.addSeconds(-300).millis()));
    // The window runs from 19:55 to 21:10, and with the clock at 23:00 nothing has to be cut from
    // it.
    EXPECT_EQ(downloads->queued.last().duration(), Duration(75min));
    EXPECT_EQ(downloads->queued.last().title(), u"Clip (Offline)"_s);

    // Its id holds no start, so no window can be worked out although a length is known. The clip
    // is then queued under its own id.
    const MediaItem untimed = clip(u"dvr-101"_s, 3, Duration(1h));
    EXPECT_TRUE(runTask(catchup().enqueueCatchupDownloadForClip(untimed)));
    ASSERT_EQ(downloads->queued.size(), 3);
    EXPECT_EQ(downloads->queued.last().id(), u"dvr-101"_s);

    // An M3U clip with a start and a length: no window for it.
    const MediaItem m3uClip =
        clip(u"dvr-m1-"_s + QString::number(eight.millis()), 3, Duration(1h), u"m"_s, u"m1"_s);
    // Here the start and length are known but the source can't give a window. That is a refusal,
    // not a reason to queue the clip unchanged as above.
    EXPECT_FALSE(runTask(catchup().enqueueCatchupDownloadForClip(m3uClip)));
    MediaItem::Data live = arte.data();
    // A live item is no clip, so it is refused although its channel has an archive.
    EXPECT_FALSE(runTask(catchup().enqueueCatchupDownloadForClip(MediaItem(live))));
    // Still 3, so neither refusal reached the download manager.
    EXPECT_EQ(downloads->queued.size(), 3);

    // From here on the manager throws; the catch-up call has to answer false and not let the error
    // through.
    downloads->accept = false;
    EXPECT_FALSE(runTask(catchup().enqueueCatchupDownloadAt(arte, 1h, eight, u"Film"_s)));
    EXPECT_THROW(runTask(UnavailableDownloadManager().enqueue(timed, timed.playUrl())), ZelvError);
}

// What history stores for a time-shift position without a programme: a "(DVR)" item of the
// channel's title with the progress held to 0..1.
TEST_F(LibraryCatchupTest, HistoryItemWithoutAProgramme) {
    lib->setCatalog({arte});
    struct Case {
        double progress;
        double held;
    };
    // NaN needs its own case because every comparison with it is false, so a plain limit to 0..1
    // would let it pass; it is expected to become 0.
    for (const Case c : {Case{0.4, 0.4}, Case{1.7, 1.0}, Case{-1, 0}, Case{std::nan(""), 0}}) {
        SCOPED_TRACE(c.progress);
        const auto item = catchup().catchupHistoryItem(arte, ago(kHour), c.progress);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title(), u"Arte (DVR)"_s);
        EXPECT_EQ(item->progress(), c.held);
        // No programme gives the length, so it runs from the position, an hour ago, to now.
        EXPECT_EQ(item->duration(), Duration(kHour));
        EXPECT_EQ(catchupStartOf(*item), ago(kHour));
    }
    const MediaItem m3u = channel({.id = u"m1"_s,
                                   .title = u"M"_s,
                                   .sourceId = u"m"_s,
                                   .catchupDays = 3,
                                   .origin = MediaOrigin::iptvM3u});
    // No replay item can be built for this source, so there is nothing for history to store
    // either.
    EXPECT_FALSE(catchup().catchupHistoryItem(m3u, ago(kHour), 0.5));
    // Without a guide channel or start, a clip has no programme.
    EXPECT_FALSE(catchup().programForCatchup(clip(u"dvr-101"_s, 3)));
    EXPECT_FALSE(catchup().programForCatchup(arte));
}

} // namespace
} // namespace zelv::test
