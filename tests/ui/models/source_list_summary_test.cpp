/*
 * Pins down the English subtitle of a source in the source list, with two tables of cases run
 * through sourceListSubtitle. A case describes the source as a Shape, which sourceOf turns into an
 * IptvSource, and adds the syncing flag and status text that are passed beside it. The first table
 * settles which fact wins: disabled, then a status, then syncing, then the counts and switches.
 * The second passes a failure text as well and shows when it appears.
 */
#include "ui/models/source_list_summary.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

// The defaults describe an enabled M3U source that has no content and was never synced, so a case
// names just what differs. Designated initializers have to follow the order of declaration, so
// moving a field here breaks the tables.
struct Shape {
    IptvSourceType type = IptvSourceType::m3u;
    int64_t channels = 0;
    int64_t items = 0;
    // Unset is different from 0. It stands in when the item count is 0, as in the case with 42 and
    // no items.
    std::optional<int64_t> catalogItems{};
    bool vodEnabled = true;
    bool epgEnabled = true;
    bool enabled = true;
    bool synced = false;
};

// The id and name are fixed because no expected subtitle contains them.
IptvSource sourceOf(const Shape& s) {
    IptvSource::Fields f;
    f.id = QStringLiteral("s1");
    f.name = QStringLiteral("Source");
    f.type = s.type;
    f.createdAt = DateTime::fromMillis(1'700'000'000'000, true);
    f.channelCount = s.channels;
    f.vodCount = s.items;
    f.catalogItemCount = s.catalogItems;
    f.vodEnabled = s.vodEnabled;
    f.epgEnabled = s.epgEnabled;
    f.enabled = s.enabled;
    // Left unset otherwise, and that absence is what "Not synced yet" rests on. The time itself,
    // 100 seconds after the creation, does not show in the text.
    if (s.synced) f.lastSyncedAt = DateTime::fromMillis(1'700'000'100'000, true);
    return IptvSource(std::move(f));
}

TEST(SourceListSummary, Subtitles) {
    struct Case {
        const char* what;
        Shape shape;
        bool syncing;
        // Both nullopt and a text of blanks mean no status; other texts are trimmed before they
        // are shown.
        std::optional<QString> status;
        // Kept as UTF-8 bytes, since the texts hold characters such as the middle dot, and decoded
        // when compared.
        const char* expected;
    };
    using T = IptvSourceType;
    // Channels read "10 live" beside a VOD count but "1200 channels" without one, and 1 takes the
    // singular. "Not synced yet" appears only when nothing else is left to say: the Plex case was
    // never synced either, yet shows just "EPG off". A guide source leaves out its 9 channels both
    // before and after a sync.
    const Case cases[] = {
        {"disabled wins over status, counts and syncing",
         {.channels = 10, .items = 5, .enabled = false},
         true,
         QStringLiteral("Downloading…"),
         "M3U playlist · Disabled"},
        {"status trimmed wins over counts",
         {.channels = 10, .items = 5},
         false,
         QStringLiteral("  Parsing 40%  "),
         "M3U playlist · Parsing 40%"},
        {"blank status is no status",
         {.channels = 10, .items = 5, .synced = true},
         false,
         QStringLiteral("   "),
         "M3U playlist · 10 live · 5 VOD"},
        {"syncing without status",
         {.channels = 10},
         true,
         std::nullopt,
         "M3U playlist · Syncing in background…"},
        {"xtream without VOD",
         {.type = T::xtream, .channels = 1200, .vodEnabled = false},
         false,
         std::nullopt,
         "Xtream Codes · 1200 channels · VOD off"},
        {"xtream without VOD or channels",
         {.type = T::xtream, .vodEnabled = false},
         false,
         std::nullopt,
         "Xtream Codes · VOD off"},
        {"m3u with its guide off",
         {.channels = 10, .items = 5, .epgEnabled = false},
         false,
         std::nullopt,
         "M3U playlist · 10 live · 5 VOD · EPG off"},
        {"one channel",
         {.type = T::stalker, .channels = 1, .synced = true},
         false,
         std::nullopt,
         "Stalker / Ministra · 1 channel"},
        {"items only", {.type = T::jellyfin, .items = 7}, false, std::nullopt, "Jellyfin · 7 VOD"},
        {"catalogue count stands in for items",
         {.type = T::custom, .catalogItems = 42},
         false,
         std::nullopt,
         "Custom JSON catalog · 42 VOD"},
        {"catalogue without counts after a sync",
         {.type = T::custom, .synced = true},
         false,
         std::nullopt,
         "Custom JSON catalog"},
        {"catalogue before its first sync",
         {.type = T::custom},
         false,
         std::nullopt,
         "Custom JSON catalog · Not synced yet"},
        // A catalogue never says its guide is off: it has none.
        {"catalogue ignores the guide flag",
         {.type = T::custom, .items = 3, .epgEnabled = false},
         false,
         std::nullopt,
         "Custom JSON catalog · 3 VOD"},
        {"guide source before its first sync",
         {.type = T::xmltv, .channels = 9},
         false,
         std::nullopt,
         "EPG / XMLTV · Not synced yet"},
        {"guide source after a sync",
         {.type = T::xmltv, .channels = 9, .synced = true},
         false,
         std::nullopt,
         "EPG / XMLTV"},
        {"plex with its guide off only",
         {.type = T::plex, .epgEnabled = false},
         false,
         std::nullopt,
         "Plex · EPG off"},
        {"emby", {.type = T::emby}, false, std::nullopt, "Emby · Not synced yet"},
    };
    // Fixed to English, so the result does not depend on the language of the machine.
    const AppLocalizations& l10n = AppLocalizations::english();
    for (const Case& c : cases)
        EXPECT_EQ(sourceListSubtitle(l10n, sourceOf(c.shape), c.syncing, c.status),
                  QString::fromUtf8(c.expected))
            << c.what;
}

// A first sync that failed leaves the source without content and without a sync time: its
// row names the failure, never a bare label that reads as synced.
TEST(SourceListSummary, AFailedSyncShowsOnARowWithNothingInIt) {
    struct Case {
        const char* what;
        Shape shape;
        bool syncing;
        std::optional<QString> status;
        const char* expected;
    };
    // Passed with every case of the table, so the rows that expect other words prove that a
    // disabled source, a running sync and existing counts each come before the failure.
    const QString failure = QStringLiteral("Playlist is too large");
    const Case cases[] = {
        {"first sync failed", {}, false, std::nullopt, "M3U playlist · Playlist is too large"},
        {"a source with channels keeps its counts",
         {.channels = 3, .synced = true},
         false,
         std::nullopt,
         "M3U playlist · 3 channels"},
        {"a running sync's status wins",
         {},
         true,
         QStringLiteral("Connecting…"),
         "M3U playlist · Connecting…"},
        {"syncing again without a status", {}, true, std::nullopt, "M3U playlist · Syncing in background…"},
        {"disabled wins", {.enabled = false}, false, std::nullopt, "M3U playlist · Disabled"},
    };
    const AppLocalizations& l10n = AppLocalizations::english();
    for (const Case& c : cases)
        EXPECT_EQ(sourceListSubtitle(l10n, sourceOf(c.shape), c.syncing, c.status, failure),
                  QString::fromUtf8(c.expected))
            << c.what;
    // A failure of blanks counts as none, so the default source falls back to the text it has
    // without a failure.
    EXPECT_EQ(sourceListSubtitle(l10n, sourceOf({}), false, std::nullopt, QStringLiteral("  ")),
              QStringLiteral("M3U playlist · Not synced yet"));
}

} // namespace
} // namespace zelv
