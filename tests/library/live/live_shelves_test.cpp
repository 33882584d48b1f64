// The personal live rows over in-memory channels: the For-You shelves with their source filter
// and what airs now, the watch-live channel, the recent home row with its cache, and the radio
// stations with their titles.

#include "library/core/library_test_env.h"
#include "library/live/live_shelves.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem channel(const QString& id, const QString& title, const QString& sourceId = u"s"_s,
                  const QString& group = u"News"_s) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = sourceId;
    d.streamId = id;
    d.group = group;
    d.playUrl = u"http://x.test/"_s + id;
    return MediaItem(std::move(d));
}

MediaItem local(const QString& id, MediaKind kind, const QString& url,
                std::optional<QString> group = std::nullopt, QStringList tags = {}) {
    MediaItem::Data d;
    d.id = id;
    d.title = id;
    d.kind = kind;
    d.origin = MediaOrigin::url;
    d.playUrl = url;
    d.group = std::move(group);
    d.tags = std::move(tags);
    return MediaItem(std::move(d));
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& i : items)
        ids.append(i.id());
    return ids;
}

QStringList shelfIds(const QList<ForYouShelf>& shelves) {
    QStringList ids;
    for (const ForYouShelf& s : shelves)
        ids.append(s.id);
    return ids;
}

// Airs a show on every channel of the group "Sport".
class SportOnNow final : public ProgrammeLookup {
public:
    std::optional<EpgProgram> programAt(const MediaItem& c, const DateTime&) const override {
        return nowPlayingFor(c);
    }
    std::optional<EpgProgram> nowPlayingFor(const MediaItem& c) const override {
        if (c.group() != u"Sport") return std::nullopt;
        return EpgProgram(EpgProgram::Data{.channelId = c.id(), .title = u"Match"_s});
    }
};

class LiveShelvesTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u)});
        lib->live().families().setSupportsUhd([] { return false; });
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    LiveShelves& shelves() { return lib->live().shelves(); }
    void pin(QStringList favorites, QStringList recents) {
        lib->live().pins().setFavoriteChannelIds(std::move(favorites));
        lib->live().pins().setRecentChannelIds(std::move(recents));
        runTask(lib->live().pins().reloadPinnedLiveChannels());
    }

    const MediaItem aHd = channel(u"a-hd"_s, u"Arte HD"_s);
    const MediaItem aFhd = channel(u"a-fhd"_s, u"Arte FHD"_s);
    const MediaItem b = channel(u"b"_s, u"Bravo"_s, u"t"_s, u"Sport"_s);
    std::unique_ptr<LibraryProvider> lib;
};

// The home row resolves each pin to the copy that plays and shows each family once; the
// watch-live channel is the first recent, favourite or channel, resolved.
TEST_F(LiveShelvesTest, HomeRowAndWatchLiveChannel) {
    EXPECT_FALSE(shelves().preferredWatchLiveChannel());
    EXPECT_FALSE(runTask(shelves().resolvePreferredWatchLiveChannel()));
    EXPECT_TRUE(shelves().recentLiveHomeRow().isEmpty());

    lib->setCatalog({aHd, aFhd, b});
    EXPECT_EQ(shelves().preferredWatchLiveChannel()->id(), u"a-fhd"_s);
    pin({u"b"_s}, {u"a-hd"_s, u"a-fhd"_s});
    EXPECT_EQ(idsOf(shelves().recentLiveHomeRow()), (QStringList{u"a-fhd"_s, u"b"_s}));
    EXPECT_EQ(shelves().recentLiveHomeRow()[0].title(), u"Arte"_s);
    EXPECT_EQ(shelves().preferredWatchLiveChannel()->id(), u"a-fhd"_s);

    // The session's choice of copy shows in the cached row at once.
    runTask(lib->live().families().setSessionLiveQuality(aHd));
    EXPECT_EQ(idsOf(shelves().recentLiveHomeRow()), (QStringList{u"a-hd"_s, u"b"_s}));
    EXPECT_EQ(runTask(shelves().resolvePreferredWatchLiveChannel())->id(), u"a-hd"_s);

    // A disabled source's favourite leaves the row.
    IptvSource::Fields off;
    off.enabled = false;
    lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u, u"T"_s, off)});
    EXPECT_EQ(idsOf(shelves().recentLiveHomeRow()), QStringList{u"a-hd"_s});
}

// The home row stops at 12 channels, recents before favourites.
TEST_F(LiveShelvesTest, HomeRowHoldsTwelve) {
    QList<MediaItem> channels;
    QStringList ids;
    for (int i = 0; i < 15; ++i) {
        channels.append(channel(u"c"_s + QString::number(i), u"Chan "_s + QChar(u'a' + i)));
        ids.append(channels.last().id());
    }
    lib->setCatalog(channels);
    pin(ids.mid(10), ids.mid(0, 10));
    EXPECT_EQ(idsOf(shelves().recentLiveHomeRow()), ids.mid(0, 12));
}

// The For-You rows from the pins: a source filter naming no source filters nothing, one naming
// a source keeps its channels; what airs now comes from the guide's lookup; without locale
// samples asked for, or with no channel left in the favourite category, there is no row of
// favourite categories.
TEST_F(LiveShelvesTest, ForYouRowsFromThePins) {
    lib->setCatalog({aHd, aFhd, b});
    pin({u"b"_s}, {u"a-hd"_s});
    runTask(lib->live().pins().toggleFavoriteCategory(IptvCategory({.id = u"News"_s, .name = u"News"_s})));
    struct Case {
        const char* what;
        ForYouLiveRequest request;
        QStringList shelves;
        QStringList favorites;
    };
    const Case cases[] = {
        // The category's page lists the family as the copy that plays, another id than the recent's.
        {"no filter", {}, {u"jump_back"_s, u"favorites"_s, u"fav_categories"_s}, {u"b"_s}},
        {"only empty ids",
         {.sourceIds = QSet<QString>{u""_s}},
         {u"jump_back"_s, u"favorites"_s, u"fav_categories"_s},
         {u"b"_s}},
        {"source t", {.sourceIds = QSet<QString>{u"t"_s}}, {u"favorites"_s}, {u"b"_s}},
        {"no locale samples", {.includeLocaleSamples = false}, {u"jump_back"_s, u"favorites"_s}, {u"b"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<ForYouShelf> rows = runTask(shelves().buildForYouLiveShelves(c.request));
        EXPECT_EQ(shelfIds(rows), c.shelves);
        for (const ForYouShelf& row : rows)
            if (row.id == u"favorites") EXPECT_EQ(idsOf(row.items), c.favorites);
    }
    // The recents are titled as the live lists show them.
    const QList<ForYouShelf> rows = runTask(shelves().buildForYouLiveShelves());
    EXPECT_EQ(rows[0].items[0].title(), u"Arte"_s);

    lib->live().setProgrammeLookup(std::make_shared<SportOnNow>());
    const QList<ForYouShelf> withGuide = runTask(shelves().buildForYouLiveShelves());
    EXPECT_EQ(shelfIds(withGuide),
              (QStringList{u"jump_back"_s, u"favorites"_s, u"fav_categories"_s, u"on_now"_s}));
    EXPECT_EQ(idsOf(withGuide[2].items), QStringList{u"a-fhd"_s});
    EXPECT_EQ(withGuide[3].items[0].subtitle(), u"Match"_s);
}

// The favourite categories' row and the language samples: at most perShelf and twice that,
// paged from the favourite groups and the groups of the locale, without the favourites; the row
// sits right after the favourites.
TEST_F(LiveShelvesTest, FavouriteCategoriesAndLanguageSamplesAreCapped) {
    QList<MediaItem> catalog;
    const auto group = [&](const QString& name, int count, const QString& prefix) {
        for (int i = 0; i < count; ++i)
            catalog.append(channel(prefix + QString::number(i),
                                   name + u' ' + QChar(u'a' + i % 26) + QChar(u'a' + i / 26), u"s"_s, name));
    };
    group(u"News"_s, 10, u"n"_s);
    group(u"Sport"_s, 10, u"sp"_s);
    group(u"FR | Cinema"_s, 20, u"c"_s);
    group(u"FR | Kids"_s, 20, u"k"_s);
    group(u"Documentaries"_s, 6, u"d"_s);
    lib->setCatalog(catalog);
    lib->live().categories().setList({});
    pin({u"n0"_s}, {});
    LivePins& pins = lib->live().pins();
    for (const char* name : {"Documentaries", "Sport", "News"})
        runTask(pins.toggleFavoriteCategory(
            IptvCategory({.id = QString::fromLatin1(name), .name = QString::fromLatin1(name)})));

    struct Case {
        int perShelf;
        qsizetype categoryChannels, samples;
    };
    for (const Case& c : {Case{12, 12, 24}, Case{4, 4, 8}, Case{30, 7 + 8 + 6, 16 + 16}}) {
        SCOPED_TRACE(c.perShelf);
        const QList<ForYouShelf> rows = runTask(shelves().buildForYouLiveShelves(
            {.locale = IptvLocale{u"fr"_s, u"FR"_s}, .perShelf = c.perShelf}));
        ASSERT_EQ(shelfIds(rows), (QStringList{u"favorites"_s, u"fav_categories"_s, u"locale"_s}));
        const ForYouShelf& categories = rows[1];
        EXPECT_EQ(categories.title, u"From favorite categories"_s);
        EXPECT_EQ(categories.subtitle, u"News · Sport · Documentaries"_s);
        EXPECT_EQ(categories.items.size(), c.categoryChannels);
        EXPECT_FALSE(idsOf(categories.items).contains(u"n0"_s));
        EXPECT_EQ(categories.items[0].id(), u"n1"_s);
        EXPECT_EQ(rows[2].items.size(), c.samples);
        EXPECT_EQ(rows[2].subtitle, u"Matched to FR"_s);
        for (const MediaItem& sample : rows[2].items)
            EXPECT_TRUE(sample.group()->startsWith(u"FR | "_s)) << sample.id().toStdString();
    }
    // Without locale samples asked for, neither row is built.
    const QList<ForYouShelf> bare =
        runTask(shelves().buildForYouLiveShelves({.includeLocaleSamples = false}));
    EXPECT_EQ(shelfIds(bare), QStringList{u"favorites"_s});
}

// Radio stations are the audio items of local media (tagged, in a radio-like group, or a live
// address that sounds like audio) that history does not hold as deleted.
TEST_F(LiveShelvesTest, RadioStationsOfLocalMedia) {
    lib->setLocalMedia({
        local(u"tagged"_s, MediaKind::network, u"http://x.test/stream"_s, std::nullopt, {u"audio-only"_s}),
        local(u"music"_s, MediaKind::network, u"http://x.test/m"_s, u"Music"_s),
        local(u"mp3"_s, MediaKind::live, u"http://x.test/jazz.mp3"_s),
        local(u"film"_s, MediaKind::network, u"http://x.test/film.mkv"_s),
        local(u"vodMp3"_s, MediaKind::network, u"http://x.test/b.mp3"_s),
        local(u"deleted"_s, MediaKind::live, u"http://radio.x.test/live"_s),
        local(u"deletedUrl"_s, MediaKind::live, u"http://x.test/gone.ogg"_s),
    });
    lib->startup().sectionState().historyTombstones = {
        {u"deleted"_s, DateTime::utc(2026, 1, 1)}, {u"http://x.test/gone.ogg"_s, DateTime::utc(2026, 1, 1)}};
    EXPECT_EQ(idsOf(shelves().localRadioStations()), (QStringList{u"tagged"_s, u"music"_s, u"mp3"_s}));

    // The live groups that sound like radio; on-demand categories are none of them.
    const auto category = [](const char* id, const char* name, IptvCategoryKind kind) {
        return IptvCategory({.id = QString::fromLatin1(id),
                             .name = QString::fromLatin1(name),
                             .kind = kind,
                             .sourceId = u"s"_s});
    };
    lib->live().categories().setList(
        {category("1", "Radio FM", IptvCategoryKind::live), category("2", "News", IptvCategoryKind::live),
         category("3", "Audio only", IptvCategoryKind::live), category("4", "Music", IptvCategoryKind::vod)});
    EXPECT_EQ(shelves().radioLiveGroupNames(), (QSet<QString>{u"Radio FM"_s, u"Audio only"_s}));
}

// A station's title from its address.
TEST_F(LiveShelvesTest, StationTitlesFromAddresses) {
    struct Case {
        QString url, title;
    };
    const Case cases[] = {
        {u"http://x.test/radio/Jazz%20FM.mp3"_s, u"Jazz FM.mp3"_s},
        {u"http://x.test/a/b//"_s, u"b"_s},
        {u"http://x.test/%C3%A9t%C3%A9"_s, u"été"_s},
        {u"http://x.test/bad%E0%A4"_s, u"bad%E0%A4"_s},
        // No URI: a "%" without two hex digits.
        {u"http://x.test/half%4"_s, u"http://x.test/half%4"_s},
        {u"http://radio.example.com"_s, u"radio.example.com"_s},
        {u"http://radio.example.com/"_s, u"radio.example.com"_s},
        {u"  not a url  "_s, u"not a url"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveShelves::titleFromAudioUrl(c.url), c.title) << c.url.toStdString();

    const MediaItem station =
        runTask(lib->sources().addLocalRadioStation(QString(), u" http://x.test/live/Classic%20One "_s));
    EXPECT_EQ(station.title(), u"Classic One"_s);
    EXPECT_EQ(idsOf(shelves().localRadioStations()), QStringList{station.id()});
}

} // namespace
} // namespace zelv::test
