// A playlist large enough for the live store's bulk load, re-synced by hand as the sources
// screen's "Sync now" does after the provider changed a tenth of it: the source lists, orders,
// finds and groups into families what a first add of the new playlist gives, its favourite
// stays, and the next composition on the profile reads the same list.

#include "program_library.h"

#include "library/live/live_pins.h"
#include "library/sources/source_sync_theme.h"
#include "models/iptv/sync_reasons.h"
#include "storage/live/live_channel_db.h"

namespace zelv::test {
namespace {

constexpr int kChannels = 3000; // two copies (HD, FHD) of each channel

// The second edition changes every tenth entry's logo and catch-up days, renames both copies
// of channel 5 and drops both of channel 10.
QByteArray playlist(bool second) {
    QByteArray out("#EXTM3U\n");
    for (int i = 0; i < kChannels; ++i) {
        const int base = i / 2;
        if (second && base == 10) continue;
        const bool changed = second && i % 10 == 3;
        const QByteArray name =
            (second && base == 5 ? QByteArray("Lakeside") : "Channel " + QByteArray::number(base)) +
            (i % 2 ? " FHD" : " HD");
        out += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(base) + "\" tvg-logo=\"http://logo.test/" +
               (changed ? "2/" : "") + QByteArray::number(i) + ".png\" group-title=\"Group " +
               QByteArray::number(base % 7) + "\" catchup-days=\"" + (changed ? "3" : "7") + "\"," + name +
               "\nhttp://stream.test/u/p/" + QByteArray::number(i) + "\n";
    }
    return out;
}

class M3uResyncProgram : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        write(u"big.m3u"_s, playlist(false));
        write(u"fresh.m3u"_s, playlist(true));
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(nginx->root() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A source's whole list in its default order, or a search's hits: title, group, copies and
    // catch-up days of each listing.
    QStringList listing(const QString& sourceId, const std::optional<QString>& search = std::nullopt) {
        LivePageQuery q;
        q.sourceId = sourceId;
        q.limit = kChannels;
        q.search = search;
        QStringList out;
        for (const LiveListingEntry& e : runTask(lib->liveDb().pageListings(q)))
            out.append(e.item.title() + u'|' + e.item.group().value_or(QString()) + u'|' +
                       QString::number(e.variantCount) + u'|' + QString::number(e.familyCatchupDays));
        return out;
    }
    std::optional<MediaItem> first(const QString& sourceId, const QString& search) {
        LivePageQuery q;
        q.sourceId = sourceId;
        q.limit = 1;
        q.search = search;
        const QList<LiveListingEntry> page = runTask(lib->liveDb().pageListings(q));
        if (page.isEmpty()) return std::nullopt;
        return page.first().item;
    }
};

TEST_F(M3uResyncProgram, AManualResyncListsWhatAFirstAddOfTheNewPlaylistLists) {
    start();
    const IptvSource big = runTask(lib->sources().addM3uSource(u"Big"_s, nginx->url(u"big.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(big.id()); }));
    ASSERT_EQ(record(big.id()).channelCount(), kChannels);
    const std::optional<MediaItem> pinned = first(big.id(), u"channel 40"_s);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->title(), u"Channel 40 FHD"_s); // a family lists its better copy
    runTask(lib->live().pins().toggleFavoriteChannel(*pinned));
    auto favouriteTitles = [this] {
        QStringList out;
        for (const MediaItem& c : lib->live().pins().favoriteChannels())
            out.append(c.title());
        return out;
    };
    ASSERT_EQ(favouriteTitles(), QStringList{u"Channel 40"_s}); // under its family's name

    // The provider changes its playlist; the user presses Sync now.
    write(u"big.m3u"_s, playlist(true));
    runTask(lib->sync().syncSource(big.id(), false, kSyncReasonManual, true));
    ASSERT_TRUE(spinUntil([&] { return synced(big.id()); }));
    runTask(lib->liveDb().writesDone());
    EXPECT_EQ(record(big.id()).channelCount(), kChannels - 2);

    // The same playlist added as a source of its own is the reference.
    const IptvSource fresh = runTask(lib->sources().addM3uSource(u"Fresh"_s, nginx->url(u"fresh.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(fresh.id()); }));
    runTask(lib->liveDb().writesDone());
    const QStringList expected = listing(fresh.id());
    ASSERT_GT(expected.size(), kChannels / 2 - 10); // a listing per family of copies
    EXPECT_EQ(listing(big.id()), expected);
    for (const QString& search : {u"lakeside"_s, u"channel 5"_s, u"channel 10"_s, u"group 3"_s}) {
        SCOPED_TRACE(search.toStdString());
        EXPECT_EQ(listing(big.id(), search), listing(fresh.id(), search));
    }
    EXPECT_EQ(listing(big.id(), u"lakeside"_s).size(), 1);

    // The favourite stays, under its own id.
    EXPECT_EQ(lib->live().pins().favoriteChannelIds(), QStringList{pinned->id()});
    EXPECT_EQ(favouriteTitles(), QStringList{u"Channel 40"_s});

    // The next composition on the profile reads the same list.
    const QStringList before = listing(big.id());
    runTask(lib->dispose());
    lib.reset();
    start();
    EXPECT_EQ(listing(big.id()), before);
    EXPECT_EQ(lib->live().pins().favoriteChannelIds(), QStringList{pinned->id()});
}

} // namespace
} // namespace zelv::test
