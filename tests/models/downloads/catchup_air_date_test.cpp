/*
 * Follows a catch-up recording from its item id to a start time, from there to the date text
 * shown, and on to the moment at which watching resumes. The texts depend on the local time zone,
 * which is shared by the whole process, so tests that format set it through ZoneGuard. The resume
 * cases work with a fixed UTC start and need no zone.
 */
#include "models/downloads/catchup_air_date.h"

#include "models/media_item.h"

#include <QTimeZone>

#include <cmath>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Ties the zone to a scope: the destructor resets it, so neither the next case nor a later test
// runs in a zone left over from this one.
struct ZoneGuard {
    explicit ZoneGuard(const QTimeZone& zone) { DateTime::setLocalZoneForTesting(zone); }
    ~ZoneGuard() { DateTime::resetLocalZone(); }
};

MediaItem item(const QString& id, MediaKind kind = MediaKind::catchup,
               std::optional<QString> releaseDate = std::nullopt) {
    MediaItem::Data d{.id = id, .title = u"T"_s, .playUrl = u"http://h/x"_s, .kind = kind};
    d.releaseDate = std::move(releaseDate);
    return MediaItem(std::move(d));
}

} // namespace

TEST(CatchupAirDate, StartIsTheLastRunOfDigitsOfACatchupId) {
    const int64_t ms = 1709841900000; // 2024-03-07T20:05:00Z
    // An absent startMs means that no start may be found, which is not the same as 0: "dvr-101-0"
    // does have a start, at the epoch.
    struct Case {
        QString id;
        MediaKind kind;
        std::optional<int64_t> startMs;
    };
    // An id counts if it is "dvr-", a stream id that isn't empty, a dash and then digits alone.
    // The split is at the last dash, so "dvr-a-b-c-1709841900000" has the stream id "a-b-c", while
    // "dvr--1709841900000" has none. The 9223372036854776 ms of the last row would be
    // 9223372036854776000 microseconds, just above the int64 maximum of 9223372036854775807.
    const Case cases[] = {
        {u"dvr-101-1709841900000"_s, MediaKind::catchup, ms},
        {u"dvr-a-b-c-1709841900000"_s, MediaKind::catchup, ms},          // dashes in the stream id
        {u"dvr-dl-101-300-600-1709841900000"_s, MediaKind::catchup, ms}, // a download's id
        {u"dvr-101-0"_s, MediaKind::catchup, 0},
        {u"dvr-101-1709841900000"_s, MediaKind::vod, std::nullopt},
        {u"dvr-101-1709841900000"_s, MediaKind::live, std::nullopt},
        {u"dvr--1709841900000"_s, MediaKind::catchup, std::nullopt}, // no stream id
        {u"dvr-1709841900000"_s, MediaKind::catchup, std::nullopt},
        {u"dvr-101-"_s, MediaKind::catchup, std::nullopt},
        {u"dvr-101-17098x1900000"_s, MediaKind::catchup, std::nullopt},
        {u"dvr-101-+170984190000"_s, MediaKind::catchup, std::nullopt},
        {u"DVR-101-1709841900000"_s, MediaKind::catchup, std::nullopt},
        {u"xdvr-101-1709841900000"_s, MediaKind::catchup, std::nullopt},
        {u"dvr-101-99999999999999999999"_s, MediaKind::catchup, std::nullopt}, // not an integer
        {u"dvr-101-9223372036854776"_s, MediaKind::catchup, std::nullopt},     // beyond the time range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const std::optional<DateTime> start = catchupStartOf(item(c.id, c.kind));
        ASSERT_EQ(start.has_value(), c.startMs.has_value());
        // Presence was compared just above, so a case without a start is finished here, before
        // anything is dereferenced.
        if (!start) continue;
        EXPECT_EQ(start->millis(), *c.startMs);
        // The start comes back as a local time although the id counts from the UTC epoch.
        EXPECT_FALSE(start->isUtc());
    }
}

TEST(CatchupAirDate, FormatsLocalTimeAcrossADaylightSavingDay) {
    struct Case {
        const char* zone;
        DateTime time;
        const char* text;
    };
    const Case cases[] = {
        {"UTC", DateTime::utc(2024, 3, 7, 21, 5), "2024-03-07 21:05"},
        {"UTC", DateTime::utc(2024, 1, 2, 3, 4, 59, 999), "2024-01-02 03:04"}, // seconds dropped
        {"UTC", DateTime::utc(987, 12, 31, 23, 59), "0987-12-31 23:59"},
        {"Europe/Paris", DateTime::utc(2024, 3, 7, 20, 5), "2024-03-07 21:05"},
        // The autumn change: 02:30 comes twice, an hour apart.
        {"Europe/Paris", DateTime::utc(2024, 10, 27, 0, 30), "2024-10-27 02:30"},
        {"Europe/Paris", DateTime::utc(2024, 10, 27, 1, 30), "2024-10-27 02:30"},
        // The spring change: from 01:59 straight to 03:00.
        {"Europe/Paris", DateTime::utc(2024, 3, 31, 0, 59), "2024-03-31 01:59"},
        {"Europe/Paris", DateTime::utc(2024, 3, 31, 1, 0), "2024-03-31 03:00"},
        {"America/Sao_Paulo", DateTime::utc(2024, 1, 1, 1, 0), "2023-12-31 22:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew in each round and before formatting, since both the formatter and toLocal()
        // depend on the zone.
        const ZoneGuard zone{QTimeZone(QByteArray(c.zone))};
        EXPECT_EQ(formatCatchupAirDate(c.time), QString::fromLatin1(c.text));
        // A UTC time and its local twin are the same instant and must give the same text. For São
        // Paulo, three hours behind, 01:00 UTC on 1 January becomes 22:00 of the previous year.
        EXPECT_EQ(formatCatchupAirDate(c.time.toLocal()), QString::fromLatin1(c.text));
    }
}

TEST(CatchupAirDate, LabelIsTheReleaseDateElseTheStart) {
    // Fixes the zone so that the start in the clip id reads 20:05 on any machine.
    const ZoneGuard zone{QTimeZone(QByteArray("UTC"))};
    const QString clip = u"dvr-101-1709841900000"_s;
    EXPECT_EQ(catchupAirDateLabelOf(item(clip, MediaKind::catchup, u" 2001-02-03 "_s)), u"2001-02-03"_s);
    // A blank release date counts as missing, so the label falls back to the start.
    EXPECT_EQ(catchupAirDateLabelOf(item(clip, MediaKind::catchup, u"   "_s)), u"2024-03-07 20:05"_s);
    EXPECT_EQ(catchupAirDateLabelOf(item(clip)), u"2024-03-07 20:05"_s);
    EXPECT_EQ(catchupAirDateLabelOf(item(clip, MediaKind::vod)), std::nullopt);
    // A release date labels any kind tried here, but the start in an id is used for a catch-up
    // only, which is why the film above has no label.
    EXPECT_EQ(catchupAirDateLabelOf(item(clip, MediaKind::vod, u"1999"_s)), u"1999"_s);
}

TEST(CatchupAirDate, ResumePointIsTheProgressOfTheProgrammeOrItemLength) {
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    const DateTime start = DateTime::utc(2024, 5, 1, 20, 0);
    struct Case {
        const char* name;
        std::optional<Duration> item;
        std::optional<Duration> program;
        std::optional<DateTime> start;
        double progress;
        std::optional<DateTime> resume;
    };
    // The result is start plus length times progress. The programme's length is preferred if it is
    // at least a millisecond: half of 60 minutes gives 1800 s, although the item is 100 minutes
    // long. Progress up to 0.02, or not a number, gives the start itself, and progress is capped
    // at 0.95, so 0.99 and 7.0 of 3600 s both give 3420 s.
    const Case cases[] = {
        {"no start", minutes(60), minutes(60), std::nullopt, 0.5, std::nullopt},
        {"half of the programme", minutes(100), minutes(60), start, 0.5, start.addSeconds(1800)},
        {"no programme length: the item's", minutes(100), std::nullopt, start, 0.5, start.addSeconds(3000)},
        {"a programme under a millisecond: the item's", minutes(100), Duration(999), start, 0.5,
         start.addSeconds(3000)},
        {"a programme of zero: the item's", minutes(100), Duration(0), start, 0.25, start.addSeconds(1500)},
        {"no length at all", std::nullopt, std::nullopt, start, 0.5, start},
        {"a negative item length", minutes(-5), std::nullopt, start, 0.5, start},
        {"watched to 0.01", minutes(60), std::nullopt, start, 0.01, start},
        {"watched to exactly 0.02", minutes(60), std::nullopt, start, 0.02, start},
        {"watched to 0.99", minutes(60), std::nullopt, start, 0.99, start.addSeconds(3420)},
        {"watched to exactly 0.95", minutes(60), std::nullopt, start, 0.95, start.addSeconds(3420)},
        {"progress above one", minutes(60), std::nullopt, start, 7.0, start.addSeconds(3420)},
        {"progress below zero", minutes(60), std::nullopt, start, -1.0, start},
        {"progress not a number", minutes(60), std::nullopt, start, std::nan(""), start},
        {"a third, to the microsecond", milliseconds(1000), std::nullopt, start, 1.0 / 3,
         start.addMicros(333333)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DateTime> resume = catchupResumeWallClock(c.item, c.program, c.start, c.progress);
        ASSERT_EQ(resume.has_value(), c.resume.has_value());
        // Compared to the microsecond without tolerance: a third of 1000 ms must be 333333, with
        // the fraction dropped.
        if (resume) EXPECT_EQ(resume->micros(), c.resume->micros());
    }
}
