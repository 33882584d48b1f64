#include "ui/models/history_model.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

MediaItem entry(const QString& id, MediaKind kind, double progress, std::optional<int64_t> episode = {}) {
    MediaItem::Data f{
        .id = id, .title = u"Title "_s + id, .playUrl = u"http://127.0.0.1/"_s + id, .kind = kind};
    f.progress = progress;
    if (episode) {
        f.seasonNumber = 1;
        f.episodeNumber = *episode;
        f.seriesId = u"show"_s;
    }
    return MediaItem(f);
}

// The local zone for one test.
struct ZoneScope {
    explicit ZoneScope(const QTimeZone& zone) { DateTime::setLocalZoneForTesting(zone); }
    ~ZoneScope() { DateTime::resetLocalZone(); }
};

} // namespace

TEST(HistoryLabels, KindAndProgress) {
    struct Case {
        MediaItem item;
        QString label;
    };
    const Case cases[] = {
        {entry(u"a"_s, MediaKind::vod, 0.96), u"Watched · Movie"_s},
        {entry(u"b"_s, MediaKind::vod, 0.95), u"Watched · Movie"_s},
        {entry(u"c"_s, MediaKind::vod, 0.02), u"Movie"_s},
        {entry(u"d"_s, MediaKind::vod, 0.5), u"50% watched · Movie"_s},
        {entry(u"e"_s, MediaKind::live, 0.97), u"Live"_s},
        {entry(u"f"_s, MediaKind::network, 0), u"URL"_s},
        {entry(u"g"_s, MediaKind::local, 0.3), u"30% watched · Local"_s},
        {entry(u"h"_s, MediaKind::vod, 0, 3), u"Episode 3"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(historyKindLabel(c.item), c.label) << c.item.id().toStdString();
}

TEST(HistoryLabels, DaysCountCalendarDatesAcrossTheClockChange) {
    // The clocks go back in Berlin on 27 October 2024: that day has 25 hours.
    const ZoneScope zone(QTimeZone("Europe/Berlin"));
    const DateTime earlyMonday = DateTime::local(2024, 10, 28, 0, 30);
    EXPECT_EQ(historyDayLabel(u"2024-10-28"_s, earlyMonday), u"Today"_s);
    EXPECT_EQ(historyDayLabel(u"2024-10-27"_s, earlyMonday), u"Yesterday"_s);
    EXPECT_NE(historyDayLabel(u"2024-10-26"_s, earlyMonday), u"Yesterday"_s);
    // And forward in March (23 hours): late on the Monday, Sunday is still yesterday.
    const DateTime lateMonday = DateTime::local(2024, 4, 1, 23, 45);
    EXPECT_EQ(historyDayLabel(u"2024-03-31"_s, lateMonday), u"Yesterday"_s);
    // A key of another shape is its own label.
    EXPECT_EQ(historyDayLabel(u"someday"_s, earlyMonday), u"someday"_s);
}

TEST(HistoryLabels, FilterKeepsDayOrderAndDropsEmptyDays) {
    const HistoryDays days = {
        {u"2024-05-02"_s, {entry(u"x1"_s, MediaKind::vod, 0), entry(u"news"_s, MediaKind::live, 0)}},
        {u"2024-05-01"_s, {entry(u"x2"_s, MediaKind::vod, 0)}},
    };
    const auto title = [](const MediaItem& item) { return item.title(); };
    const auto source = [](const MediaItem& item) {
        return item.kind() == MediaKind::live ? u"Cable"_s : u"Films"_s;
    };
    // By the source label, by the title; a blank query keeps everything.
    const HistoryDays live = filterHistoryByDay(days, title, u"cable"_s, source);
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].first, u"2024-05-02"_s);
    ASSERT_EQ(live[0].second.size(), 1);
    EXPECT_EQ(live[0].second[0].id(), u"news"_s);
    EXPECT_EQ(filterHistoryByDay(days, title, u"x2"_s, source).size(), 1);
    EXPECT_EQ(filterHistoryByDay(days, title, u"  "_s, source).size(), 2);
    EXPECT_TRUE(filterHistoryByDay(days, title, u"nothing"_s, source).isEmpty());
}

TEST(HistoryLabels, TimesShowHoursAndMinutesInTheLocalesForm) {
    const QTime time(14, 5, 37);
    struct Case {
        QLocale locale;
        QString text;
    };
    const Case cases[] = {
        // The C locale's short form carries seconds: they go, with their separator.
        {QLocale::c(), u"14:05"_s},
        {QLocale(QLocale::German, QLocale::Germany), u"14:05"_s},
        // A 12-hour locale keeps its own clock and day period.
        {QLocale(QLocale::English, QLocale::UnitedStates),
         QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(14, 5), QLocale::ShortFormat)},
    };
    for (const Case& c : cases) {
        const QString text = historyTimeOfDay(time, c.locale);
        EXPECT_EQ(text, c.text) << c.locale.name().toStdString();
        EXPECT_FALSE(text.contains(u"37"_s)) << text.toStdString();
    }
    // The 12-hour form reads 2, not 14.
    EXPECT_TRUE(
        historyTimeOfDay(time, QLocale(QLocale::English, QLocale::UnitedStates)).startsWith(u"2:05"_s));
}
