#include "ingest/rules/epg_channel_alias_index.h"
#include "ingest/rules/epg_channel_matcher.h"
#include "ingest/rules/epg_lookup_index.h"

#include "foundation/async/loop_post.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <functional>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

TEST(EpgChannelMatcherTest, NormalizeId) {
    static const TextCase cases[] = {
        {u"TVG_BBC One HD", u"bbc.one"},
        {u"channel-CNN.us", u"cnn.us"},
        {u"cnnhd", u"cnn"},
        {u"EPG-Arte.fr", u"arte.fr"},
        {u" foo..bar__baz \t", u"foo.bar.baz"},
        {u"..a.b..", u"a.b"},
        // Only the first prefix goes.
        {u"tvg.channel.x", u"channel.x"},
        // The longest suffix goes, with its separator; dots left behind are tidied.
        {u"ZDF-H.265", u"zdf"},
        {u"ZDFh265", u"zdf"},
        {u"a.Full.HD", u"a"},
        {u"a.fullhd", u"a"},
        {u"x.-hd", u"x"},
        {u"sky.uhd", u"sky"},
        {u"FOO_FHD", u"foo"},
        {u"foo.hevc", u"foo"},
        {u"foo.4K", u"foo"},
        {u"Das Erste", u"das.erste"},
        {u"\u041f\u0435\u0440\u0432\u044b\u0439 \u041a\u0430\u043d\u0430\u043b.ru",
         u"\u043f\u0435\u0440\u0432\u044b\u0439.\u043a\u0430\u043d\u0430\u043b.ru"},
        {u"France\u00a02", u"france.2"},
        {u"tvg.hd", u""},
        {u"", u""},
        {u"   ", u""},
    };
    for (const TextCase& c : cases) {
        const QString in = QString::fromUtf16(c.input);
        EXPECT_EQ(EpgChannelMatcher::normalizeId(in), QString::fromUtf16(c.expected)) << in.toStdString();
    }
}

TEST(EpgChannelMatcherTest, LooseId) {
    static const TextCase cases[] = {
        {u"BBC.One.uk", u"bbc.one"},
        // Any last segment of two or three letters goes.
        {u"bbc.one", u"bbc"},
        {u"bbc.one.usa", u"bbc.one"},
        {u"bbc.one.abcd", u"bbc.one.abcd"},
        {u"arte.fr1", u"arte.fr1"},
        {u"cnn", u"cnn"},
        {u"BBC One UK HD", u"bbc.one"},
        {u"\u0442\u0432.\u0440\u0443", u"\u0442\u0432.\u0440\u0443"},
        {u"", u""},
    };
    for (const TextCase& c : cases) {
        const QString in = QString::fromUtf16(c.input);
        EXPECT_EQ(EpgChannelMatcher::looseId(in), QString::fromUtf16(c.expected)) << in.toStdString();
    }
}

TEST(EpgChannelMatcherTest, NormalizeName) {
    static const TextCase cases[] = {
        {u"BBC One HD", u"bbc one"},
        {u"FR: TF1  FHD", u"tf1"},
        {u"T\u00e9l\u00e9  Qu\u00e9bec", u"t\u00e9l\u00e9 qu\u00e9bec"},
        {u"  ", u""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(EpgChannelMatcher::normalizeName(QString::fromUtf16(c.input)),
                  QString::fromUtf16(c.expected));
}

struct QueryCase {
    EpgChannelQuery query;
    std::optional<QString> expected;
};

TEST(EpgChannelAliasIndexTest, Resolve) {
    const EpgChannelAliasIndex index = EpgChannelAliasIndex::fromChannelNames({
        {u"BBC.Two"_s, u"BBC Two"_s},
        {u"bbc_two"_s, u"BBC 2"_s},
        {u"bbc1.uk"_s, u"BBC One"_s},
        {u" cnn.us "_s, u"CNN"_s},
        {u"arte.fr"_s, u"Arte"_s},
        {u"TF1.fr"_s, u"TF1"_s},
        {u"tf1.be"_s, u"TF1 Belgique"_s},
        {u"Rai1.it"_s, u"Rai 1"_s},
        {u"rai1.ch"_s, u"Rai 1 HD"_s},
        {u"  "_s, u"Nobody"_s},
    });
    const QueryCase cases[] = {
        // Exact ids, also for guide ids that share a normalised form.
        {{.guideId = u"BBC.Two"_s}, u"BBC.Two"_s},
        {{.guideId = u" bbc_two "_s}, u"bbc_two"_s},
        // A shared normalised form finds neither.
        {{.guideId = u"bbc.two"_s}, std::nullopt},
        {{.guideId = u"CNN.US"_s}, u"cnn.us"_s},
        {{.guideId = u"cnn_us_hd"_s}, u"cnn.us"_s},
        // The channel's id is the loose form of a guide id, or shares its loose form.
        {{.guideId = u"cnn"_s}, u"cnn.us"_s},
        {{.guideId = u"cnn.uk"_s}, u"cnn.us"_s},
        // Two guide ids claim the loose form "tf1": the names decide.
        {{.guideId = u"tf1"_s}, std::nullopt},
        {{.guideId = u"tf1"_s, .title = u"FR: TF1 HD"_s}, u"TF1.fr"_s},
        {{.title = u"BBC One HD"_s}, u"bbc1.uk"_s},
        {{.guideId = u"  "_s, .channelName = u"CNN FHD"_s}, u"cnn.us"_s},
        {{.guideId = u"nothing"_s, .channelName = u" "_s, .title = u"arte"_s}, u"arte.fr"_s},
        // A display name two guide channels carry is no alias.
        {{.title = u"Rai 1"_s}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const QueryCase& c : cases)
        EXPECT_EQ(index.resolve(c.query), c.expected)
            << c.query.guideId.value_or(u"-"_s).toStdString() << " / "
            << c.query.title.value_or(u"-"_s).toStdString();
}

TEST(EpgChannelAliasIndexTest, DisplayNameFor) {
    const EpgChannelAliasIndex index = EpgChannelAliasIndex::fromChannelNames({
        {u"cnn.us"_s, u" CNN International "_s},
        {u"m6.fr"_s, u"  "_s},
    });
    const QueryCase cases[] = {
        {{.guideId = u"cnn"_s}, u"CNN International"_s},
        {{.guideId = u"x"_s, .title = u"CNN International HD"_s}, u"CNN International"_s},
        {{.guideId = u"m6.fr"_s}, std::nullopt},
        {{.guideId = u"unknown"_s}, std::nullopt},
    };
    for (const QueryCase& c : cases)
        EXPECT_EQ(index.displayNameFor(c.query), c.expected);
}

EpgProgram programme(const QString& channel, const QString& title, int64_t startMinute,
                     int64_t minutes = 30) {
    const int64_t base = 1'700'000'000'000;
    return EpgProgram({.channelId = channel,
                       .title = title,
                       .start = DateTime::fromMillis(base + startMinute * 60'000, true),
                       .end = DateTime::fromMillis(base + (startMinute + minutes) * 60'000, true)});
}

QStringList titlesOf(const QList<EpgProgram>& list) {
    QStringList out;
    for (const EpgProgram& p : list)
        out.append(p.title());
    return out;
}

const QHash<QString, QString> kGuideNames = {
    {u"arte.fr"_s, u"Arte"_s}, {u"tf1.fr"_s, u"TF1"_s},    {u"tf1.be"_s, u"TF1 Belgique"_s},
    {u"m6.fr"_s, u"M6"_s},     {u"rai1.it"_s, u"Rai 1"_s}, {u"rai1.ch"_s, u"Rai 1"_s},
};

QList<EpgProgram> guideProgrammes() {
    return {
        programme(u"BBC.One"_s, u"one-a"_s, 0),  programme(u"bbc_one"_s, u"one-b"_s, 0),
        programme(u"BBC.One"_s, u"one-c"_s, 30), programme(u" cnn.us "_s, u"cnn"_s, 0),
        programme(u"arte.fr"_s, u"arte"_s, 0),   programme(u" "_s, u"blank"_s, 0),
        programme(u"tf1.fr"_s, u"tf1-fr"_s, 0),  programme(u"tf1.be"_s, u"tf1-be"_s, 0),
        programme(u"rai1.it"_s, u"rai-it"_s, 0),
    };
}

TEST(EpgLookupIndexTest, ProgrammesFor) {
    const EpgLookupIndex index = EpgLookupIndex::build(kGuideNames, guideProgrammes());
    struct Case {
        EpgChannelQuery query;
        QStringList titles;
    };
    const Case cases[] = {
        // The exact id first, even where its normalised form holds more.
        {{.guideId = u"BBC.One"_s, .title = u"Arte"_s}, {u"one-a"_s, u"one-c"_s}},
        // Every exact id of one normalised form, one list after the other.
        {{.guideId = u"bbc.one"_s}, {u"one-a"_s, u"one-c"_s, u"one-b"_s}},
        {{.guideId = u"cnn.us"_s}, {u"cnn"_s}},
        {{.guideId = u"cnn"_s}, {u"cnn"_s}},
        {{.guideId = u"tf1"_s}, {}},
        {{.guideId = u"tf1"_s, .title = u"TF1 HD"_s}, {u"tf1-fr"_s}},
        {{.channelName = u"Arte FHD"_s}, {u"arte"_s}},
        // A name with no programmes, or carried by two guide ids, finds nothing.
        {{.title = u"M6"_s}, {}},
        {{.title = u"Rai 1"_s}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titlesOf(index.programmesFor(c.query)), c.titles)
            << c.query.guideId.value_or(u"-"_s).toStdString() << " / "
            << c.query.title.value_or(u"-"_s).toStdString();
    EXPECT_FALSE(index.byExactId().contains(u""_s));
    EXPECT_TRUE(index.byExactId().contains(u"cnn.us"_s));
}

QMap<QString, QStringList> projection(const QHash<QString, QList<EpgProgram>>& map) {
    QMap<QString, QStringList> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), titlesOf(it.value()));
    return out;
}

TEST(EpgLookupIndexTest, YieldingBuildMatchesPlainBuild) {
    QList<EpgProgram> programmes = guideProgrammes();
    for (int i = 0; i < 5000; ++i)
        programmes.append(programme(u"ch%1.uk"_s.arg(i % 700), u"p%1"_s.arg(i), i));
    const EpgLookupIndex plain = EpgLookupIndex::build(kGuideNames, programmes);
    const EpgLookupIndex yielded = test::runTask(EpgLookupIndex::buildYielding(kGuideNames, programmes));
    EXPECT_EQ(projection(yielded.byExactId()), projection(plain.byExactId()));
    EXPECT_EQ(projection(yielded.byNormalizedId()), projection(plain.byNormalizedId()));
    EXPECT_EQ(projection(yielded.byLooseId()), projection(plain.byLooseId()));
    EXPECT_EQ(projection(yielded.byName()), projection(plain.byName()));
    EXPECT_EQ(titlesOf(yielded.programmesFor({.guideId = u"ch5"_s})).size(), 8);
}

TEST(EpgChannelMatcherTest, MergeProgrammes) {
    const QList<EpgProgram> feeds = {
        // Feed one.
        programme(u"b"_s, u"News"_s, 10),
        programme(u"a"_s, u"Film"_s, 10),
        programme(u" "_s, u"Lost"_s, 0),
        programme(u"a"_s, u"Early"_s, 0),
        // Feed two repeats a programme (channel id spaced differently) and adds a variant.
        programme(u" a "_s, u"Film"_s, 10),
        programme(u"a"_s, u"Film"_s, 10, 45),
        programme(u"a"_s, u"Film (VOST)"_s, 10),
    };
    const QList<EpgProgram> merged = test::runTask(EpgChannelMatcher::mergeProgrammesYielding(feeds));
    QStringList got;
    for (const EpgProgram& p : merged)
        got.append(p.channelId() + u':' + p.title() + u'@' +
                   QString::number(p.duration().count() / 60'000'000));
    EXPECT_EQ(got, QStringList({u"a:Early@30"_s, u"a:Film@30"_s, u"a:Film@45"_s, u"a:Film (VOST)@30"_s,
                                u"b:News@30"_s}));
    EXPECT_TRUE(test::runTask(EpgChannelMatcher::mergeProgrammesYielding({})).isEmpty());
}

// Each reading of this clock is step after the one before: work seems to take that long
// between two looks at the watch, so slices spend their budget at a known pace.
class SteppingClock final : public Clock {
public:
    DateTime now() const override { return DateTime::utc(2024, 1, 1); }
    int64_t monotonicMicros() const override { return m_micros += stepMicros; }
    int64_t stepMicros = 0;

private:
    mutable int64_t m_micros = 0;
};

// Only the clock is used: the yields go to the frame scheduler and the heartbeat never starts.
class SteppingTimers final : public TimerSource {
public:
    explicit SteppingTimers(SteppingClock& clock) : m_clock(clock) {}
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_await nextLoopPass(); }
    std::unique_ptr<LoopTimer> newTimer(std::function<void()>, TimerPrecision) override {
        ADD_FAILURE() << "no timer expected";
        return nullptr;
    }
    const Clock& clock() const override { return m_clock; }

private:
    SteppingClock& m_clock;
};

class EpgYieldTest : public ::testing::Test {
protected:
    void SetUp() override { UiStallWatchdog::resetForTesting(timers); }
    void TearDown() override { UiStallWatchdog::resetToDefaults(); }

    SteppingClock clock;
    SteppingTimers timers{clock};
    RecordingFrameScheduler scheduler;
    ScopedFrameScheduler installed{scheduler};
};

// The guide's long loops yield on the frame scheduler, under their own labels, only once a
// slice has spent its 8 ms budget, and the watchdog hears of each yield.
TEST_F(EpgYieldTest, LongGuideWorkYieldsUnderItsLabelWhenTheBudgetIsSpent) {
    constexpr int kCount = 5000;
    QList<EpgProgram> programmes;
    for (int i = 0; i < kCount; ++i)
        programmes.append(programme(u"ch%1.uk"_s.arg(i % 700), u"p%1"_s.arg(i), i));
    struct Case {
        QString label;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {u"epg-merge-programmes"_s,
         [&] {
             EXPECT_EQ(test::runTask(EpgChannelMatcher::mergeProgrammesYielding(programmes)).size(), kCount);
         }},
        {u"epg-index-build"_s,
         [&] {
             const EpgLookupIndex index =
                 test::runTask(EpgLookupIndex::buildYielding(kGuideNames, programmes));
             EXPECT_EQ(index.byExactId().size(), 700);
         }},
    };
    constexpr int kCheckpoints = kCount / (kDefaultSliceCheckMask + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());

        // Within budget: no yield at all.
        clock.stepMicros = 0;
        scheduler.clear();
        c.run();
        EXPECT_TRUE(scheduler.yields().empty());

        // A millisecond between readings: a slice lasts several checkpoints, never one.
        clock.stepMicros = 1000;
        scheduler.clear();
        std::vector<int64_t> agesAtYield;
        scheduler.onYield = [&](const RecordingFrameScheduler::Yield&) {
            agesAtYield.push_back(UiStallWatchdog::lastYieldAgeMs());
        };
        UiStallWatchdog::noteYield(std::nullopt); // an older yield, a slice ago
        c.run();
        scheduler.onYield = {};
        const auto& yields = scheduler.yields();
        EXPECT_GE(int(yields.size()), 5);
        EXPECT_LE(int(yields.size()), kCheckpoints / 4);
        for (const auto& y : yields) {
            EXPECT_EQ(y.kind, YieldKind::Slice);
            EXPECT_EQ(y.label, c.label);
            EXPECT_EQ(y.maxWait, kChunkWait);
        }
        // Each yield was noted by the watchdog just before it gave the loop back.
        for (const int64_t age : agesAtYield)
            EXPECT_LT(age, 4);
    }
}

} // namespace
