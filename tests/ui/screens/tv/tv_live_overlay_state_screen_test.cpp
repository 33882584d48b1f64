// The television live overlay's state over the program's own library and playback: channels in
// the live database, the overlay's clock on a fake timer source, so the zap commit, the digit
// wait, the info bar's hide and the Back retry run when the test moves time. The channels point
// at a closed port: a tune shows up as the playback's live channel, whether or not it plays.

#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/screens/tv/phone_remote_entry.h"
#include "ui/screens/tv/tv_live_overlay_screen_state.h"
#include "ui/widgets/ui_clock.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScreenSession = test::InterfaceSession;
using Overlay = TvLiveOverlayScreenState::Overlay;

namespace {

MediaItem channel(const QString& source, int n, const QString& group) {
    MediaItem::Data d{.id = source + u":ch" + QString::number(n),
                      .title = group + u' ' + QString::number(n),
                      .playUrl = u"http://127.0.0.1:9/"_s + QString::number(n) + u".ts"_s,
                      .kind = MediaKind::live,
                      .origin = MediaOrigin::iptvM3u};
    d.group = group;
    d.sourceId = source;
    d.streamId = QString::number(n);
    // Listed numbers differ from positions and stream ids.
    d.channelId = QString::number(100 + n);
    d.epgChannelId = u"tvg."_s + source + QString::number(n);
    return MediaItem(d);
}

QList<MediaItem> channels(const QString& source, const QString& group, int count, int from = 0) {
    QList<MediaItem> out;
    for (int i = from; i < from + count; ++i)
        out.append(channel(source, i, group));
    return out;
}

class TvLiveOverlayState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        lib = session.library();
        playback = session.state()->playback();
        UiClock::instance().useTimerSource(&timers);
    }
    void TearDown() override {
        state.reset();
        UiClock::instance().useTimerSource(nullptr);
    }

    void writeChannels(const QList<MediaItem>& all) {
        QSet<QString> ids;
        for (const MediaItem& c : all)
            ids.insert(c.sourceId().value_or(QString()));
        QList<IptvSource> sources;
        for (const QString& id : ids)
            sources.append(test::sourceOf(id, IptvSourceType::m3u));
        lib->sources().setSources(sources);
        for (const QString& id : ids) {
            QList<MediaItem> mine;
            for (const MediaItem& c : all)
                if (c.sourceId() == id) mine.append(c);
            test::runTask(lib->live().replaceLiveSourceInDb(mine, id));
        }
    }
    // The overlay on the "all" section, its list loaded and the panes closed again.
    void openOn(const QString& section = u"all"_s) {
        state = std::make_unique<TvLiveOverlayScreenState>();
        state->setLibrary(lib);
        state->setPlayback(playback);
        state->openBrowse(section);
        ASSERT_TRUE(until([&] { return !state->channelsLoading(); }));
        state->overlayClosedByBack();
        timers.advance(500ms);
    }
    // What plays, as a finished tune leaves it.
    void playing(const std::optional<MediaItem>& c) {
        playback->state().liveChannel = c;
        playback->state().item = c;
    }
    bool until(const std::function<bool()>& done) {
        return ScreenSession::waitFor([&] {
            timers.runDue();
            return done();
        });
    }
    QString playingId() const { return playback->liveChannel() ? playback->liveChannel()->id() : QString(); }

    ScreenSession session;
    LibraryProvider* lib = nullptr;
    PlaybackProvider* playback = nullptr;
    FakeClock clock;
    FakeTimerSource timers{clock};
    std::unique_ptr<TvLiveOverlayScreenState> state;
};

TEST_F(TvLiveOverlayState, ZappingMovesThePendingChannelAndTunesTheLastOnce) {
    const QList<MediaItem> list = channels(u"a"_s, u"Zap"_s, 10);
    writeChannels(list);
    openOn();
    ASSERT_EQ(state->channelList().size(), 10);
    ASSERT_EQ(playback->dvr().liveZapList().size(), 10);

    struct Case {
        const char* name;
        std::optional<int> playingAt; // -1: a channel of no list
        QList<int> deltas;
        int pending;
    } const cases[] = {
        {"three quick ups from 5", 5, {1, 1, 1}, 8},
        {"up at the last", 9, {1}, 0},
        {"up, not in the list", -1, {1}, 1},
        {"down, not in the list", -1, {-1}, 9},
        // Nothing plays: forward lands on the first channel.
        {"up, nothing plays", std::nullopt, {1}, 0},
        {"down, nothing plays", std::nullopt, {-1}, 9},
    };
    const MediaItem elsewhere = channel(u"b"_s, 50, u"Other"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playing(c.playingAt ? (*c.playingAt < 0 ? elsewhere : list.at(*c.playingAt))
                            : std::optional<MediaItem>());
        const QString before = playingId();
        // The first press with the bar hidden only reveals it.
        state->key(Qt::Key_ChannelUp, false);
        EXPECT_EQ(state->overlay(), Overlay::info);
        EXPECT_FALSE(state->pendingZapIndex().has_value());
        for (int delta : c.deltas) {
            state->key(delta > 0 ? Qt::Key_ChannelUp : Qt::Key_ChannelDown, false);
            timers.advance(200ms);
        }
        ASSERT_EQ(state->pendingZapIndex(), c.pending);
        EXPECT_TRUE(state->previewOnly());
        timers.advance(299ms);
        EXPECT_EQ(playingId(), before) << "tuned before the commit";
        timers.advance(1ms);
        ASSERT_TRUE(until([&] { return playingId() == list.at(c.pending).id(); }));
        ASSERT_TRUE(until([&] { return !state->pendingZapIndex().has_value(); }));
        state->overlayClosedByBack();
        timers.advance(500ms);
    }
}

TEST_F(TvLiveOverlayState, AOneChannelListCancelsAndTheBarWaitsForThePendingZap) {
    const QList<MediaItem> list = channels(u"a"_s, u"Solo"_s, 1);
    writeChannels(list);
    openOn();
    playing(list.first());
    state->key(Qt::Key_I, false);
    state->key(Qt::Key_Up, false);
    EXPECT_EQ(state->pendingZapIndex(), 0);
    timers.advance(500ms);
    // The entry is the playing channel: nothing reopens.
    EXPECT_FALSE(state->pendingZapIndex().has_value());
    EXPECT_EQ(playingId(), list.first().id());

    // A pending zap keeps the bar up past its 5 s.
    const QList<MediaItem> two = channels(u"a"_s, u"Solo"_s, 2);
    playback->dvr().setLiveZapList(two);
    state->key(Qt::Key_Up, false);
    ASSERT_EQ(state->pendingZapIndex(), 1);
    // The commit starts at 500 ms; the hide at 5 s finds the zap still pending.
    timers.advance(5000ms);
    EXPECT_EQ(state->overlay(), Overlay::info);
    ASSERT_TRUE(until([&] { return !state->pendingZapIndex().has_value(); }));
    timers.advance(5000ms);
    EXPECT_EQ(state->overlay(), Overlay::none);
}

TEST_F(TvLiveOverlayState, TypedNumbersMatchListedNumbersAndKeepTheLastFour) {
    const QList<MediaItem> list = channels(u"a"_s, u"Num"_s, 12);
    writeChannels(list);
    openOn();
    // "103" is the listed number of channel 3 (stream id "3", position 4).
    for (Qt::Key k : {Qt::Key_1, Qt::Key_0, Qt::Key_3})
        state->key(k, false);
    EXPECT_EQ(state->digits(), u"103"_s);
    timers.advance(1199ms);
    EXPECT_EQ(state->digits(), u"103"_s);
    timers.advance(1ms);
    EXPECT_EQ(state->digits(), QString());
    ASSERT_TRUE(until([&] { return playingId() == list.at(3).id(); }));

    // Five digits: the last four count ("0107" is number 107).
    for (Qt::Key k : {Qt::Key_9, Qt::Key_0, Qt::Key_1, Qt::Key_0, Qt::Key_7}) {
        state->key(k, false);
        timers.advance(300ms);
    }
    EXPECT_EQ(state->digits(), u"0107"_s);
    timers.advance(1200ms);
    ASSERT_TRUE(until([&] { return playingId() == list.at(7).id(); }));

    // A number matching no listed number is a position: "2" is the second entry, not stream id 2.
    state->key(Qt::Key_2, false);
    timers.advance(1200ms);
    ASSERT_TRUE(until([&] { return playingId() == list.at(1).id(); }));
}

TEST_F(TvLiveOverlayState, BackClosesTheLayersOneAtATimeAndThenLeaves) {
    writeChannels(channels(u"a"_s, u"Back"_s, 5));
    openOn();
    // The panes close and nothing else happens.
    state->openBrowse();
    ASSERT_EQ(state->overlay(), Overlay::browse);
    state->key(Qt::Key_Escape, false);
    EXPECT_EQ(state->overlay(), Overlay::none);
    // The press right after is absorbed, even 200 ms later.
    timers.advance(200ms);
    state->key(Qt::Key_Escape, false);
    timers.advance(400ms);
    EXPECT_FALSE(state->leaving());

    // A settings sub-page steps back to the root first; the next Back closes the panel.
    state->openSettings();
    state->setSettingsOnSubPage(true);
    state->key(Qt::Key_Escape, false);
    EXPECT_EQ(state->overlay(), Overlay::settings);
    timers.advance(500ms);
    state->key(Qt::Key_Escape, false);
    EXPECT_EQ(state->overlay(), Overlay::none);
    timers.advance(500ms);

    // With the info bar previewing a pending zap, Back hides it and the zap is dropped.
    playing(state->channelList().first());
    state->key(Qt::Key_I, false);
    state->key(Qt::Key_Up, false);
    ASSERT_TRUE(state->pendingZapIndex().has_value());
    state->key(Qt::Key_Escape, false);
    EXPECT_EQ(state->overlay(), Overlay::none);
    EXPECT_FALSE(state->pendingZapIndex().has_value());
    timers.advance(1000ms);
    EXPECT_EQ(playingId(), state->channelList().first().id());

    // Nothing shows: Back leaves after 180 ms; a second press within 120 ms counts once; a held
    // Back does nothing more.
    state->key(Qt::Key_Escape, false);
    timers.advance(50ms);
    state->key(Qt::Key_Escape, true);
    timers.advance(129ms);
    EXPECT_FALSE(state->leaving());
    timers.advance(1ms);
    EXPECT_TRUE(state->leaving());
}

TEST_F(TvLiveOverlayState, PagesOfEightyAndOneSearchPerPause) {
    writeChannels(channels(u"a"_s, u"Big"_s, 170) + channels(u"a"_s, u"Sport"_s, 3, 500));
    openOn();
    EXPECT_EQ(state->channelList().size(), 80);
    EXPECT_TRUE(state->hasMore());
    // Asking twice while a page loads appends it once.
    state->loadMoreChannels();
    state->loadMoreChannels();
    ASSERT_TRUE(until([&] { return state->channelList().size() == 160; }));
    state->loadMoreChannels();
    ASSERT_TRUE(until([&] { return state->channelList().size() == 173; }));
    EXPECT_FALSE(state->hasMore());
    QSet<QString> ids;
    for (const MediaItem& c : state->channelList())
        ids.insert(c.id());
    EXPECT_EQ(ids.size(), 173);
    EXPECT_EQ(playback->dvr().liveZapList().size(), 173);

    int loads = 0;
    QObject::connect(state.get(), &TvLiveOverlayScreenState::channelsReady, [&] { ++loads; });
    state->openBrowse();
    for (const QString& text : {u"s"_s, u"sp"_s, u"spo"_s}) {
        state->browseSearchChanged(text);
        timers.advance(100ms);
    }
    timers.advance(280ms);
    ASSERT_TRUE(until([&] { return !state->channelsLoading() && loads > 0; }));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(state->channelList().size(), 3);
    // The same text again loads nothing.
    state->browseSearchChanged(u"spo"_s);
    timers.advance(300ms);
    EXPECT_EQ(loads, 1);
}

TEST_F(TvLiveOverlayState, GuidesAreAskedPerSourceForEqualStreamIds) {
    // Two sources whose channels share stream ids.
    writeChannels(channels(u"a"_s, u"Twin"_s, 2) + channels(u"b"_s, u"Twin"_s, 2));
    openOn();
    ASSERT_EQ(state->channelList().size(), 4);
    QSet<QString> expected;
    for (const MediaItem& c : state->channelList())
        if (lib->epg().guides().isEpgEnabledForChannel(c)) expected.insert(EpgGuides::guideKeyFor(c));
    ASSERT_EQ(expected.size(), 4);
    for (const QString& key : expected)
        EXPECT_TRUE(state->guideRequested().contains(key) || lib->epg().guides().epgByChannel().contains(key))
            << key.toStdString();
}

} // namespace

// Two searches in quick succession: the first one's answer, arriving after the text changed,
// neither shows its hits nor ends the spinner; only the last text's channels are listed.
TEST_F(TvLiveOverlayState, OnlyTheLastSearchSetsItsHits) {
    writeChannels(channels(u"a"_s, u"Big"_s, 170) + channels(u"a"_s, u"Sport"_s, 3, 500));
    openOn();
    QStringList shown;
    QObject::connect(state.get(), &TvLiveOverlayScreenState::channelsReady, [&] {
        shown.append(state->channelList().isEmpty()
                         ? u"-"_s
                         : state->channelList().first().group().value_or(QString()));
        // A list only ever lands with the text it was asked for.
        for (const MediaItem& c : state->channelList())
            EXPECT_TRUE(c.title().contains(state->searchQuery(), Qt::CaseInsensitive))
                << c.title().toStdString();
    });
    state->openBrowse();
    state->browseSearchChanged(u"big"_s);
    timers.advance(300ms);
    EXPECT_TRUE(state->channelsLoading());
    state->browseSearchChanged(u"sport"_s);
    timers.advance(300ms);
    ASSERT_TRUE(until([&] { return !state->channelsLoading(); }));
    EXPECT_EQ(state->searchQuery(), u"sport"_s);
    ASSERT_EQ(state->channelList().size(), 3);
    EXPECT_EQ(state->channelList().first().group(), u"Sport"_s);
    EXPECT_EQ(shown, QStringList{u"Sport"_s});
}

// P opens the phone remote over the overlay (the entry is offered on every layout there is).
TEST_F(TvLiveOverlayState, PressingPOpensThePhoneRemote) {
    writeChannels(channels(u"a"_s, u"Zap"_s, 3));
    openOn();
    ASSERT_TRUE(state->phoneRemoteEntryAvailable());
    ASSERT_FALSE(PhoneRemoteEntry::instance().isOpen());
    EXPECT_TRUE(state->key(Qt::Key_P, false));
    EXPECT_TRUE(PhoneRemoteEntry::instance().isOpen());
    // The overlay has no search field to hand the phone's texts to.
    EXPECT_FALSE(PhoneRemoteEntry::instance().takesSearch());
    PhoneRemoteEntry::instance().close();
    EXPECT_FALSE(PhoneRemoteEntry::instance().isOpen());
}
