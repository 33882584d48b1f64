// What the pairing client page says of a transfer before it runs: the preview lines of a merge
// and of a replace in each direction, and the sources' type labels.

#include "storage/stores/sources_export.h"
#include "ui/screens/pairing/device_pair_client_view.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

// previewSourcesImport works out the changes from the ids on both sides, and previewLines puts
// them into words. With a, b, c present and b, d incoming, d is added, b is updated, and a and c
// are the 2 left over: kept by a merge, removed by a replace.
TEST(DevicePairClientView, PreviewLinesSayWhatATransferChanges) {
    const QList<QString> existing = {u"a"_s, u"b"_s, u"c"_s};
    const struct {
        const char* name;
        QList<QString> incoming;
        SourcesImportMode mode;
        // Picks whose sources a replace removes in the text: the other device's when true, this
        // device's when false.
        bool sending;
        QStringList lines;
    } cases[] = {
        {"merge: new, matching and kept",
         {u"b"_s, u"d"_s},
         SourcesImportMode::merge,
         true,
         {u"1 will be added"_s, u"1 already exist and will be updated"_s, u"2 others stay unchanged"_s}},
        {"replace towards the other device",
         {u"b"_s, u"d"_s},
         SourcesImportMode::replace,
         true,
         {u"1 will be added"_s, u"1 already exist and will be updated"_s,
          u"2 on the other device will be removed"_s}},
        {"replace onto this device",
         {u"b"_s},
         SourcesImportMode::replace,
         false,
         {u"1 already exist and will be updated"_s, u"2 on this device will be removed"_s}},
        {"merge of nothing into nothing",
         {},
         SourcesImportMode::merge,
         true,
         {u"No source changes with this selection."_s}},
    };
    for (const auto& c : cases) {
        // The row with nothing incoming also starts from nothing, so every count is zero. Lines
        // with a zero count are left out, and a single sentence stands in when none remain.
        const QList<QString> have = c.incoming.isEmpty() ? QList<QString>() : existing;
        EXPECT_EQ(
            DevicePairClientView::previewLines(previewSourcesImport(have, c.incoming, c.mode), c.sending),
            c.lines)
            << c.name;
    }
}

// A type without a label of its own comes back unchanged, as "radio" does, while "custom" is shown
// as Catalog.
TEST(DevicePairClientView, TypeLabels) {
    const struct {
        QString type;
        QString label;
    } cases[] = {{u"m3u"_s, u"M3U"_s},        {u"xtream"_s, u"Xtream"_s},     {u"stalker"_s, u"Stalker"_s},
                 {u"custom"_s, u"Catalog"_s}, {u"jellyfin"_s, u"Jellyfin"_s}, {u"emby"_s, u"Emby"_s},
                 {u"plex"_s, u"Plex"_s},      {u"xmltv"_s, u"XMLTV"_s},       {u"radio"_s, u"radio"_s}};
    for (const auto& c : cases)
        EXPECT_EQ(DevicePairClientView::typeLabel(c.type), c.label);
}
