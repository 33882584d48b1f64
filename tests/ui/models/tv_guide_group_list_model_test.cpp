/*
 * Checks how live channels are gathered into guide groups by guide id, filtered, and turned into
 * expandable rows. The fixture supplies five channels, a small guide and a set of callbacks;
 * buildGroups combines them into groups, which setGroups hands to the model, while programmeLines
 * makes the lines under an expanded group. The clock stands at noon on 4 May 2026 and the local
 * zone is UTC, so the expected times and day headings are exact. Tests change single inputs, such
 * as the search or the archive callback, and compare the groups or lines that result.
 */
#include "ui/models/tv_guide_group_list_model.h"

#include "ui/widgets/ui_localization.h"

#include <QAbstractItemModelTester>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// The title equals the id, and the stream id is the id with "s-" in front, so b1 has the stream id
// s-b1. A null guide id marks a channel that belongs to no guide group, while zero catch-up days
// mean no archive of its own.
MediaItem channel(const QString& id, std::optional<QString> tvg, int64_t catchupDays = 0) {
    MediaItem::Data d{.id = id, .title = id, .playUrl = u"http://127.0.0.1/"_s + id, .kind = MediaKind::live};
    d.streamId = u"s-"_s + id;
    d.epgChannelId = std::move(tvg);
    d.catchupDays = catchupDays;
    d.group = u"News"_s;
    return MediaItem(d);
}

// The end is derived from the length: 60 minutes from 11:30 end at 12:30.
EpgProgram programme(const QString& tvg, const QString& title, DateTime start, int minutes) {
    return EpgProgram(
        {.channelId = tvg, .title = title, .start = start, .end = start.addSeconds(minutes * 60)});
}

class TvGuideGroupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Headings and times are written in local time, so without a fixed zone the expected texts
        // would depend on the machine. TearDown puts the real zone back for the tests that follow.
        DateTime::setLocalZoneForTesting(QTimeZone::utc());
        // The guide is keyed by channel id, not by guide id. Channel a0 has no entry, so the
        // programmes of group a can come only from a1.
        guide[u"a1"_s] = {programme(u"a"_s, u"Morning News"_s, now.addSeconds(-1800), 60),
                          programme(u"a"_s, u"Weather"_s, now.addSeconds(1800), 30)};
        guide[u"b1"_s] = {programme(u"b"_s, u"Cartoons"_s, now.addSeconds(-600), 30)};
        guide[u"c2"_s] = {programme(u"c"_s, u"Late Film"_s, now.addSeconds(-3600), 120)};
    }
    void TearDown() override { DateTime::resetLocalZone(); }

    // The catchupDays callback answers 0 for every channel, which leaves a channel's own days as
    // the sole archive here. The upper-casing in titleFor shows whether a title went through the
    // callback. guideFor captures the fixture, so the inputs must not outlive the test.
    TvGuideGroupInputs inputs(bool catchupOnly, QString search = {}) {
        return {.catchupOnly = catchupOnly,
                .search = std::move(search),
                .now = now,
                .supportsCatchup = [](const MediaItem& c) { return c.catchupDays() > 0; },
                .guideFor = [this](const MediaItem& c) { return guide.value(c.id()); },
                .titleFor = [](const MediaItem& c) { return c.title().toUpper(); },
                .catchupDays = [](const MediaItem&) { return int64_t(0); }};
    }
    QStringList ids(const QList<TvGuideGroup>& groups) {
        QStringList out;
        for (const TvGuideGroup& g : groups)
            out.append(g.tvgId);
        return out;
    }

    // A Monday, which the day heading test spells out. The programmes are placed relative to this
    // moment.
    const DateTime now = DateTime::utc(2026, 5, 4, 12, 0);
    QHash<QString, QList<EpgProgram>> guide;
    // a: two streams, the second with catch-up; b: none; c: catch-up; the last has no tvg id.
    const QList<MediaItem> channels{channel(u"a0"_s, u" a "_s), channel(u"b1"_s, u"b"_s),
                                    channel(u"a1"_s, u"a"_s, 3), channel(u"c2"_s, u"c"_s, 7),
                                    channel(u"x"_s, std::nullopt, 2)};
};

// Group a is listed once although its two channels write the id as " a " and "a", so the
// surrounding spaces must be dropped before grouping. With catch-up only on, b falls out because
// b1 has zero days. Channel x has no guide id and appears in none of the lists.
TEST_F(TvGuideGroupsTest, CatchupOnlyAndSearchDecideTheGroupsListed) {
    struct Case {
        bool catchupOnly;
        QString search;
        QStringList groups;
    } const cases[] = {
        {true, {}, {u"a"_s, u"c"_s}},
        {false, {}, {u"a"_s, u"b"_s, u"c"_s}},
        // A channel's stream id lists the group with all its programmes.
        {false, u"s-b1"_s, {u"b"_s}},
        // A programme title lists the group with that programme only.
        {false, u"weather"_s, {u"a"_s}},
        // No search tokens filter nothing.
        {true, u" -- "_s, {u"a"_s, u"c"_s}},
        {false, u"nothing here"_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(TvGuideGroupListModel::buildGroups(channels, inputs(c.catchupOnly, c.search))),
                  c.groups)
            << c.search.toStdString();

    const QList<TvGuideGroup> byTitle =
        TvGuideGroupListModel::buildGroups(channels, inputs(false, u"weather"_s));
    // The size is asserted first, since first() on an empty list is not allowed.
    ASSERT_EQ(byTitle.size(), 1);
    EXPECT_EQ(byTitle.first().programmes.size(), 1);
    const QList<TvGuideGroup> byStream =
        TvGuideGroupListModel::buildGroups(channels, inputs(false, u"s-a0"_s));
    ASSERT_EQ(byStream.size(), 1);
    // The match is on the stream a0, which has no guide of its own, yet both programmes of the
    // group remain.
    EXPECT_EQ(byStream.first().programmes.size(), 2);
}

// Channel a0 comes first in the list but has no catch-up days, so a1 with its 3 days represents
// the group. Its title, passed through titleFor, becomes A1.
TEST_F(TvGuideGroupsTest, TheRepresentativeIsTheFirstCatchupChannel) {
    const QList<TvGuideGroup> groups = TvGuideGroupListModel::buildGroups(channels, inputs(true));
    ASSERT_EQ(groups.size(), 2);
    const TvGuideGroup& a = groups.first();
    EXPECT_EQ(a.representative.id(), u"a1"_s);
    EXPECT_EQ(a.title, u"A1"_s);
    // The parts are guide id, number of streams, archive length and category. The 3 is a1's own
    // value, as the callback gives 0.
    EXPECT_EQ(a.details, u"a \u00b7 2 streams \u00b7 3d catchup \u00b7 News"_s);
    // Morning News began 1800 seconds before noon and lasts an hour, so it is on air from 11:30 to
    // 12:30. Weather follows, shown by its start alone.
    EXPECT_EQ(a.nowLine, u"Morning News \u00b7 11:30\u201312:30"_s);
    EXPECT_EQ(a.nextLine, u"Weather \u00b7 12:30"_s);
}

TEST_F(TvGuideGroupsTest, OneGroupExpandsWithDayHeadings) {
    TvGuideGroupListModel model;
    // In Warning mode a breach of the model contract is logged and the test goes on.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The second argument names the group to expand; the others stay collapsed.
    model.setGroups(TvGuideGroupListModel::buildGroups(channels, inputs(false)), u"a"_s, now);
    ASSERT_EQ(model.count(), 3);
    for (int row = 0; row < model.count(); ++row) {
        const QModelIndex i = model.index(row);
        const bool expanded = model.data(i, TvGuideGroupListModel::ExpandedRole).toBool();
        EXPECT_EQ(expanded, row == 0);
        const QVariantList lines = model.data(i, TvGuideGroupListModel::ProgrammesRole).toList();
        // Three lines are one day heading and the two programmes of group a. A collapsed group
        // gives an empty list.
        EXPECT_EQ(lines.size(), expanded ? 3 : 0);
    }
    const QVariantList lines = model.data(model.index(0), TvGuideGroupListModel::ProgrammesRole).toList();
    EXPECT_EQ(lines.at(0).toMap().value(u"title"_s).toString(), u"Today \u00b7 Mon 4 May"_s);
    EXPECT_EQ(lines.at(1).toMap().value(u"subtitle"_s).toString(), u"11:30\u201312:30 \u00b7 Now"_s);
    EXPECT_EQ(lines.at(2).toMap().value(u"subtitle"_s).toString(), u"12:30\u201313:00 \u00b7 Upcoming"_s);

    // Ended programmes of a channel with an archive read as catch-up, others as ended.
    const AppLocalizations& l10n = uiLocalization().catalogue();
    const QList<EpgProgram> past{programme(u"c"_s, u"Old"_s, now.addSeconds(-7200), 30)};
    EXPECT_TRUE(TvGuideGroupListModel::programmeLines(l10n, past, now, true)
                    .at(1)
                    .toMap()
                    .value(u"subtitle"_s)
                    .toString()
                    .endsWith(u"Catchup"_s));
    EXPECT_TRUE(TvGuideGroupListModel::programmeLines(l10n, past, now, false)
                    .at(1)
                    .toMap()
                    .value(u"subtitle"_s)
                    .toString()
                    .endsWith(u"Ended"_s));
}

// A group of several channels has a chip per channel (starred with catch-up), a group of one
// none; the loading flag is the representative's; the catch-up channels without a guide id are
// listed only with catch-up only off, and within the category.
TEST_F(TvGuideGroupsTest, ChipsLoadingAndCatchupWithoutAGuideId) {
    TvGuideGroupInputs in = inputs(false);
    // The callback is true for a1 alone. Group a reads as loading because a1 represents it, even
    // with catch-up only off.
    in.guideLoading = [](const MediaItem& c) { return c.id() == u"a1"_s; };
    const QList<TvGuideGroup> groups = TvGuideGroupListModel::buildGroups(channels, in);
    // The order is asserted first because the checks below address groups by position.
    ASSERT_EQ(ids(groups), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(groups.at(0).chips, (QStringList{u"a0"_s, u"a1 \u2605"_s}));
    EXPECT_TRUE(groups.at(0).loading);
    EXPECT_TRUE(groups.at(1).chips.isEmpty());
    EXPECT_FALSE(groups.at(1).loading);

    // Channel x is the one channel without a guide id, and its 2 days qualify it. Its category is
    // News, so Sport leaves it out.
    struct Case {
        bool catchupOnly;
        std::optional<QString> category;
        QStringList listed;
    } const cases[] = {
        {false, std::nullopt, {u"x"_s}},
        {true, std::nullopt, {}},
        {false, u"News"_s, {u"x"_s}},
        {false, u"Sport"_s, {}},
    };
    for (const Case& c : cases) {
        TvGuideGroupInputs filter = inputs(c.catchupOnly);
        filter.categoryName = c.category;
        QStringList listed;
        for (const MediaItem& m : TvGuideGroupListModel::noTvgCatchupChannels(channels, filter))
            listed.append(m.id());
        EXPECT_EQ(listed, c.listed) << c.catchupOnly << " " << c.category.value_or(u"-"_s).toStdString();
    }
}

} // namespace
// What a programme row offers: a reminder's bell wins over every action; an ended programme
// with an archive plays as catch-up, an airing one starts over, an airing one without the
// archive is only marked live; the flag of a programme stands in for a channel's archive.
TEST_F(TvGuideGroupsTest, ProgrammeRowsOfferTheActionTheirStateAllows) {
    struct Case {
        const char* name;
        int startMinutes;
        bool channelArchive;
        bool programmeArchive;
        bool reminded;
        QString trailing;
        QString state;
    };
    const Case cases[] = {
        {"ended with archive", -120, true, false, false, u"catchup"_s, u"Catchup"_s},
        {"ended without archive", -120, false, false, false, u""_s, u"Ended"_s},
        {"ended, the programme's own archive", -120, false, true, false, u"catchup"_s, u"Catchup"_s},
        {"airing with archive", -10, true, false, false, u"startOver"_s, u"Now"_s},
        {"airing without archive", -10, false, false, false, u"live"_s, u"Now"_s},
        {"upcoming with archive", 30, true, false, false, u""_s, u"Upcoming"_s},
        {"reminded and playable", -120, true, false, true, u"reminder"_s, u"Catchup \u00b7 Reminder"_s},
    };
    const AppLocalizations& l10n = uiLocalization().catalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each programme lasts an hour: a start of -120 ends at 11:00, -10 runs from 11:50 to
        // 12:50 around noon, and 30 starts at 12:30.
        const EpgProgram p({.channelId = u"x"_s,
                            .title = u"P"_s,
                            .start = now.addSeconds(c.startMinutes * 60),
                            .end = now.addSeconds(c.startMinutes * 60 + 60 * 60),
                            .hasArchive = c.programmeArchive});
        const QVariantList lines = TvGuideGroupListModel::programmeLines(
            l10n, {p}, now, c.channelArchive, [&](const EpgProgram&) { return c.reminded; });
        ASSERT_EQ(lines.size(), 2);
        const QVariantMap row = lines.at(1).toMap();
        EXPECT_EQ(row.value(u"trailing"_s).toString(), c.trailing);
        // The separator is part of the comparison, so the state must be the whole closing part of
        // the subtitle.
        EXPECT_TRUE(row.value(u"subtitle"_s).toString().endsWith(u" \u00b7 "_s + c.state))
            << row.value(u"subtitle"_s).toString().toStdString();
        EXPECT_EQ(row.value(u"index"_s).toInt(), 0);
    }
}

// The archive of a family counts for its representative: its airing programme starts over and
// its ended ones read as catch-up, though the channel itself lists no catch-up days.
TEST_F(TvGuideGroupsTest, AFamilysArchiveLetsTheGroupStartOver) {
    TvGuideGroupInputs in = inputs(false);
    // Channel b1 has no days of its own, so the two days can reach the group only through this
    // callback.
    in.catchupDays = [](const MediaItem& c) { return c.id() == u"b1"_s ? int64_t(2) : int64_t(0); };
    const QList<TvGuideGroup> groups = TvGuideGroupListModel::buildGroups(channels, in);
    for (const TvGuideGroup& g : groups) {
        if (g.tvgId == u"b"_s) {
            EXPECT_TRUE(g.hasArchive);
            ASSERT_TRUE(g.startOver);
            EXPECT_EQ(g.startOver->title(), u"Cartoons"_s);
        }
        if (g.tvgId == u"a"_s) {
            // Group a gets 0 from the callback and still counts as catch-up through a1's own 3
            // days.
            EXPECT_TRUE(g.anyCatchup);
            ASSERT_TRUE(g.startOver);
            EXPECT_EQ(g.startOver->title(), u"Morning News"_s);
        }
    }
}

} // namespace zelv
