#include "models/iptv/channel_quality.h"
#include "models/iptv/live_channel_index_builder.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

LiveIndexRow row(const QString& id, const QString& title, std::optional<QString> source = u"s1"_s,
                 std::optional<QString> group = u"News"_s) {
    return LiveIndexRow{.id = id, .title = title, .group = std::move(group), .sourceId = std::move(source)};
}

LiveChannelIndex indexOf(const QList<LiveIndexRow>& rows, const LiveIndexGuideNames& names = {}) {
    return buildLiveChannelIndexFromIsolatePayload({u"fp"_s, names, rows});
}

TEST(LiveIndex, FamiliesListTheirBestMemberOnce) {
    struct Case {
        const char* name;
        QList<LiveIndexRow> rows;
        LiveIndexGuideNames names;
        QStringList allIds;
        QList<std::pair<QString, QStringList>> families;
    };
    const Case cases[] = {
        {"HD and FHD of one source form one family, FHD first",
         {row(u"hd"_s, u"FR: TF1 HD"_s), row(u"fhd"_s, u"FR: TF1 FHD"_s)},
         {},
         {u"fhd"_s},
         {{u"s1|name:tf1"_s, {u"fhd"_s, u"hd"_s}}}},
        {"the same names in two sources form two families",
         {row(u"a"_s, u"TF1 HD"_s), row(u"b"_s, u"TF1 HD"_s, u"s2"_s)},
         {},
         {u"a"_s, u"b"_s},
         {{u"s1|name:tf1"_s, {u"a"_s}}, {u"s2|name:tf1"_s, {u"b"_s}}}},
        {"a channel without source stays alone",
         {row(u"a"_s, u"TF1 HD"_s, std::nullopt), row(u"b"_s, u"TF1 FHD"_s, std::nullopt)},
         {},
         {u"a"_s, u"b"_s},
         {}},
        {"the guide's display name decides before the title",
         {[] {
              LiveIndexRow r = row(u"a"_s, u"Une HD"_s);
              r.epgChannelId = u" tf1.fr "_s;
              return r;
          }(),
          row(u"b"_s, u"TF1 SD"_s)},
         {{u"tf1.fr"_s, u" TF1 "_s}},
         {u"a"_s},
         {{u"s1|name:tf1"_s, {u"a"_s, u"b"_s}}}},
        {"families and lone channels keep the order they first appear in",
         {row(u"x"_s, u"TF1 SD"_s), row(u"lone"_s, u"Alone"_s, std::nullopt), row(u"y"_s, u"M6 HD"_s),
          row(u"z"_s, u"TF1 UHD"_s)},
         {},
         {u"z"_s, u"lone"_s, u"y"_s},
         {{u"s1|name:tf1"_s, {u"z"_s, u"x"_s}}, {u"s1|name:m6"_s, {u"y"_s}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveChannelIndex index = indexOf(c.rows, c.names);
        EXPECT_EQ(index.fingerprint(), u"fp"_s);
        EXPECT_EQ(index.allIds(), c.allIds);
        EXPECT_EQ(index.variantIdsByFamily().entries(), c.families);
        for (const auto& [key, ids] : c.families) {
            EXPECT_EQ(index.variantCountById().value(ids.first()), ids.size());
            for (const QString& id : ids)
                EXPECT_EQ(index.familyByChannelId().value(id), key);
        }
    }
}

// A repeated id stands once, with its later row, in the place the first row took.
TEST(LiveIndex, ARepeatedIdStandsOnceWithItsLaterRow) {
    struct Case {
        const char* name;
        QList<LiveIndexRow> rows;
        QStringList allIds;
        QList<std::pair<QString, QStringList>> families;
        QList<std::pair<QString, QStringList>> groups;
    };
    const Case cases[] = {
        {"twice in one family: counted once",
         {row(u"a"_s, u"TF1 HD"_s), row(u"b"_s, u"TF1 SD"_s), row(u"a"_s, u"TF1 HD"_s)},
         {u"a"_s},
         {{u"s1|name:tf1"_s, {u"a"_s, u"b"_s}}},
         {{u"News"_s, {u"a"_s}}}},
        {"moved to another family: the first family goes when left empty",
         {row(u"a"_s, u"TF1 HD"_s), row(u"m"_s, u"M6 HD"_s), row(u"a"_s, u"M6 FHD"_s)},
         {u"a"_s},
         {{u"s1|name:m6"_s, {u"a"_s, u"m"_s}}},
         {{u"News"_s, {u"a"_s}}}},
        {"lone twice: the first place, the later group",
         {row(u"a"_s, u"Alone"_s, std::nullopt, u"One"_s), row(u"b"_s, u"B"_s, std::nullopt),
          row(u"a"_s, u"Alone"_s, std::nullopt, u"Two"_s)},
         {u"a"_s, u"b"_s},
         {},
         {{u"Two"_s, {u"a"_s}}, {u"News"_s, {u"b"_s}}}},
        {"lone, then in a family: listed with the family only",
         {row(u"a"_s, u"TF1 HD"_s, std::nullopt), row(u"a"_s, u"TF1 HD"_s)},
         {u"a"_s},
         {{u"s1|name:tf1"_s, {u"a"_s}}},
         {{u"News"_s, {u"a"_s}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveChannelIndex index = indexOf(c.rows);
        EXPECT_EQ(index.allIds(), c.allIds);
        EXPECT_EQ(index.variantIdsByFamily().entries(), c.families);
        EXPECT_EQ(index.idsByGroup().entries(), c.groups);
        for (const auto& [key, ids] : c.families)
            EXPECT_EQ(index.variantCountById().value(ids.first()), ids.size());
    }
}

TEST(LiveIndex, GroupsAndRowsWithoutId) {
    const LiveChannelIndex index =
        indexOf({row(u"a"_s, u"A"_s, std::nullopt, u" Sport "_s), row(u"b"_s, u"B"_s, std::nullopt, u"  "_s),
                 row(u""_s, u"No id"_s, std::nullopt), row(u"c"_s, u""_s, std::nullopt, u"Sport"_s)});
    // A blank group keeps the channel listed but in no group; a row without id is left out.
    EXPECT_EQ(index.allIds(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(index.idsByGroup().entries(),
              (QList<std::pair<QString, QStringList>>{{u"Sport"_s, {u"a"_s, u"c"_s}}}));
    EXPECT_EQ(index.variantCountById().value(u"b"_s), 1);
    EXPECT_TRUE(index.familyByChannelId().isEmpty());
}

// A mixed list: families across two sources and a blank one, ids that come back in another
// family, alone or in another group, guide names, blank groups and rows without id.
QList<LiveIndexRow> mixedRows(int count) {
    static const char16_t* const kTags[] = {u" HD", u" FHD", u" 4K", u" SD", u"", u" (HEVC)"};
    static const char16_t* const kSources[] = {u"s1", u"s2", u" ", u"s1"};
    QList<LiveIndexRow> rows;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int i = 0; i < count; ++i) {
        LiveIndexRow r;
        // About one id in eight is one seen before.
        r.id =
            next(8) == 0 && i > 0 ? u"c"_s + QString::number(next(uint32_t(i))) : u"c"_s + QString::number(i);
        if (next(50) == 0) r.id.clear();
        r.title = u"Chan "_s + QString::number(next(uint32_t(count / 3 + 1))) + kTags[next(6)];
        if (next(40) == 0) r.title.clear();
        const uint32_t source = next(5);
        if (source < 4) r.sourceId = QString::fromUtf16(kSources[source]);
        const uint32_t group = next(7);
        if (group < 5)
            r.group = u"G"_s + QString::number(group);
        else if (group == 5)
            r.group = u"  "_s;
        if (next(6) == 0) r.epgChannelId = u"e"_s + QString::number(next(40));
        if (next(9) == 0) r.channelName = u"Name "_s + QString::number(next(30)) + u" HD"_s;
        r.streamId = QString::number(i);
        rows.append(std::move(r));
    }
    return rows;
}

// The index of a mixed list, as its stored text: pinned, so that a faster builder gives what
// the builder before it gave.
TEST(LiveIndex, MixedListGivesThePinnedIndex) {
    LiveIndexGuideNames names;
    for (int i = 0; i < 40; i += 3)
        names.insert(u"e"_s + QString::number(i), u"Guide "_s + QString::number(i % 9) + u" FHD"_s);
    struct Case {
        int rows;
        bool guide;
        const char* sha1;
    };
    const Case cases[] = {
        {300, false, "90ffdfdd2d66a213a3714360646e4901740b74fc"},
        {3000, false, "2b9390934b6ad2aea8ebfd5c496541b2926282fc"},
        {3000, true, "91940b2e03ef6eb1d2c1b91b7918713e632d3368"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, guide " << c.guide);
        const LiveChannelIndex index =
            buildLiveChannelIndex(mixedRows(c.rows), c.guide ? names : LiveIndexGuideNames(), u"fp"_s);
        const std::string json = index.toJson();
        EXPECT_EQ(QCryptographicHash::hash(QByteArrayView(json.data(), qsizetype(json.size())),
                                           QCryptographicHash::Sha1)
                      .toHex()
                      .toStdString(),
                  c.sha1);
        EXPECT_GT(index.variantIdsByFamily().size(), c.rows / 20);
    }
}

// A large list is shared between threads in slices: ids that come back in a later slice, families
// whose members sit in several slices and guide names must give the index, and the row slots,
// of one thread.
TEST(LiveIndex, SharedBetweenThreadsTheIndexIsTheOneOfOneThread) {
    LiveIndexGuideNames names;
    for (int i = 0; i < 40; i += 3)
        names.insert(u"e"_s + QString::number(i), u"Guide "_s + QString::number(i % 9) + u" FHD"_s);
    for (int n : {20000, 70000}) {
        SCOPED_TRACE(n);
        const QList<LiveIndexRow> rows = mixedRows(n);
        const LiveChannelIndex one = buildLiveChannelIndex(rows, names, u"fp"_s, 1);
        for (int threads : {2, 4}) {
            SCOPED_TRACE(threads);
            const LiveChannelIndex many = buildLiveChannelIndex(rows, names, u"fp"_s, threads);
            EXPECT_EQ(many.toJson(), one.toJson());
            EXPECT_TRUE(many.familyByChannelId() == one.familyByChannelId());
            LiveIndexRowSlots placedOne, placedMany;
            const LiveIndexParts partsOne = buildLiveChannelIndexParts(rows, names, &placedOne, 1);
            const LiveIndexParts partsMany = buildLiveChannelIndexParts(rows, names, &placedMany, threads);
            EXPECT_EQ(partsMany.allIds, partsOne.allIds);
            EXPECT_EQ(partsMany.familyByChannelId, partsOne.familyByChannelId);
            EXPECT_EQ(placedMany.listedRows, placedOne.listedRows);
            EXPECT_EQ(placedMany.listedFamily, placedOne.listedFamily);
            EXPECT_EQ(placedMany.familyRows, placedOne.familyRows);
            EXPECT_EQ(placedMany.familyStart, placedOne.familyStart);
        }
        EXPECT_GT(one.variantIdsByFamily().size(), n / 20);
    }
}

// Asked for, the slots carry the base title of each row's title wherever the family key was
// read from it (what a listing shows), and null where a guide name or the id decided the key:
// a listing then works it out itself. The other slots are the same either way.
TEST(LiveIndex, RowSlotsCarryTheTitlesBaseTitleWhereTheKeyReadIt) {
    LiveIndexGuideNames names;
    for (int i = 0; i < 40; i += 3)
        names.insert(u"e"_s + QString::number(i), u"Guide "_s + QString::number(i % 9) + u" FHD"_s);
    QList<LiveIndexRow> rows = mixedRows(3000);
    // Titles whose base title is themselves, after trimming only, or nothing left of them.
    rows[1].title = u"Plain"_s;
    rows[2].title = u"  Padded  "_s;
    rows[3].title = u"HD"_s;
    rows[4].title = u"FR: Inner  Blanks HD"_s;
    std::vector<LiveIndexRowFields> fields;
    for (const LiveIndexRow& r : std::as_const(rows))
        fields.push_back({.id = &r.id,
                          .title = &r.title,
                          .group = &r.group,
                          .sourceId = r.sourceId ? &*r.sourceId : nullptr,
                          .epgChannelId = &r.epgChannelId,
                          .channelName = &r.channelName});
    const LiveIndexRowSlots plain = placeLiveChannelRows(fields, names);
    const LiveIndexRowSlots with = placeLiveChannelRows(fields, names, true);
    EXPECT_TRUE(plain.titleBases.empty());
    EXPECT_EQ(with.listedRows, plain.listedRows);
    EXPECT_EQ(with.listedFamily, plain.listedFamily);
    EXPECT_EQ(with.familyRows, plain.familyRows);
    EXPECT_EQ(with.familyKeys, plain.familyKeys);
    ASSERT_EQ(with.titleBases.size(), size_t(rows.size()));
    qsizetype carried = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const LiveIndexRow& r = rows.at(i);
        SCOPED_TRACE(r.title.toStdString());
        const QStringView base = with.titleBase(i, r.title);
        const bool guided = r.epgChannelId && names.contains(r.epgChannelId->trimmed());
        const bool keyed = r.sourceId && !r.sourceId->trimmed().isEmpty() && !r.id.isEmpty();
        if (!keyed || guided || r.title.trimmed().isEmpty()) {
            EXPECT_TRUE(base.isNull());
            continue;
        }
        ChannelQuality::BaseTitleBuffer buf;
        const QString expected = ChannelQuality::baseTitleView(r.title, buf).toString();
        // Only a run of the title is carried.
        if (base.isNull()) {
            EXPECT_FALSE(r.title.contains(expected));
            continue;
        }
        EXPECT_EQ(base.toString(), expected);
        ++carried;
    }
    EXPECT_GT(carried, rows.size() / 2);
}

// The rows the parts name stand where a reader keyed by id would find them: every listed id and
// family member at the later row of its id, the family's best member listed, and a family only
// for ids that have one. Repeated ids move between families and lone places in this list.
TEST(LiveIndex, RowSlotsNameTheLaterRowOfEachListedIdAndMember) {
    for (int n : {0, 7, 300, 3000}) {
        SCOPED_TRACE(n);
        const QList<LiveIndexRow> rows = mixedRows(n);
        QHash<QString, qsizetype> lastRow;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (!rows.at(i).id.isEmpty()) lastRow.insert(rows.at(i).id, i);
        LiveIndexRowSlots placed;
        const LiveIndexParts parts = buildLiveChannelIndexParts(rows, {}, &placed);
        const LiveChannelIndex index = liveChannelIndexOfParts(u"fp"_s, parts);

        ASSERT_EQ(placed.listedRows.size(), parts.allIds.size());
        ASSERT_EQ(placed.listedFamily.size(), parts.allIds.size());
        ASSERT_EQ(placed.familyStart.size(), parts.variantIdsByFamily.size() + 1);
        ASSERT_EQ(placed.familyKeys.size(), parts.variantIdsByFamily.size());
        EXPECT_EQ(placed.familyRows.size(), placed.familyStart.last());
        for (qsizetype f = 0; f < parts.variantIdsByFamily.size(); ++f)
            EXPECT_EQ(placed.familyKeys.at(f), parts.variantIdsByFamily.at(f).first);
        // The slots alone, without the parts, are the same slots.
        const LiveIndexRowSlots alone = placeLiveChannelRows(rows, {});
        EXPECT_EQ(alone.listedRows, placed.listedRows);
        EXPECT_EQ(alone.listedFamily, placed.listedFamily);
        EXPECT_EQ(alone.familyRows, placed.familyRows);
        EXPECT_EQ(alone.familyStart, placed.familyStart);
        EXPECT_EQ(alone.familyKeys, placed.familyKeys);
        for (qsizetype k = 0; k < parts.allIds.size(); ++k) {
            const QString& id = parts.allIds.at(k);
            EXPECT_EQ(placed.listedRows.at(k), lastRow.value(id, -1)) << id.toStdString();
            const qsizetype f = placed.listedFamily.at(k);
            const QString* family = index.familyByChannelId().find(id);
            ASSERT_EQ(f >= 0, family != nullptr) << id.toStdString();
            if (f < 0) continue;
            EXPECT_EQ(parts.variantIdsByFamily.at(f).first, *family);
            EXPECT_EQ(parts.variantIdsByFamily.at(f).second.first(), id);
        }
        for (qsizetype f = 0; f < parts.variantIdsByFamily.size(); ++f) {
            const QStringList& ids = parts.variantIdsByFamily.at(f).second;
            ASSERT_EQ(placed.familyStart.at(f + 1) - placed.familyStart.at(f), ids.size());
            for (qsizetype m = 0; m < ids.size(); ++m)
                EXPECT_EQ(placed.familyRows.at(placed.familyStart.at(f) + m), lastRow.value(ids.at(m), -1));
        }
        if (n >= 300) EXPECT_GT(parts.variantIdsByFamily.size(), n / 20);
    }
}

} // namespace
} // namespace zelv
