// The source picker sheet's view state: its subtitles, the mode it opens in, the live scope and
// what it finishes with.

#include "library/core/library_provider.h"
#include "library/sources/source_fixtures.h"
#include "ui/widgets/tv/tv_source_picker_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Builds a source whose name follows from its id; type and enabled state matter only to the cases
// about guides and disabled sources.
IptvSource source(const QString& id, int64_t channels, int64_t vod, IptvSourceType type = IptvSourceType::m3u,
                  bool enabled = true) {
    IptvSource::Fields f;
    f.channelCount = channels;
    f.vodCount = vod;
    f.enabled = enabled;
    // Upper case on purpose: the rows are expected to give the colour back in lower case.
    f.color = u"#22C55E"_s;
    return sourceOf(id, type, u"Source "_s + id, f);
}

// Keeps the order of listed(), which toggle() indexes into.
QStringList idsOf(const TvSourcePickerState& state) {
    QStringList ids;
    for (const IptvSource& s : state.listed())
        ids << s.id();
    return ids;
}

// The marker tells "never finished" apart from "finished with an empty list", which is a valid
// result meaning all sources.
QStringList finishedWith(QSignalSpy& spy) {
    return spy.isEmpty() ? QStringList{u"<none>"_s} : spy.last().at(0).toStringList();
}

// A zero count is left out. Live channels read "live" beside films but "channel" or "channels"
// alone, and two zeros count as not synced.
TEST(TvSourcePickerRules, Subtitles) {
    EXPECT_EQ(tvSourcePickerSubtitle(0, 0), u"Not synced yet"_s);
    EXPECT_EQ(tvSourcePickerSubtitle(3, 12), u"3 live · 12 VOD"_s);
    EXPECT_EQ(tvSourcePickerSubtitle(0, 12), u"12 VOD"_s);
    EXPECT_EQ(tvSourcePickerSubtitle(1, 0), u"1 channel"_s);
    EXPECT_EQ(tvSourcePickerSubtitle(5, 0), u"5 channels"_s);
}

TEST(TvSourcePickerTest, OpensInAllModeAndAllSourcesFinishesEmpty) {
    TvSourcePickerState state;
    state.setSources({source(u"a"_s, 5, 0), source(u"b"_s, 0, 9)});
    EXPECT_FALSE(state.custom());
    // The spy records only what is emitted after it is attached, so it comes before the choice.
    QSignalSpy finished(&state, &TvSourcePickerState::finished);
    state.chooseAll();
    EXPECT_EQ(finishedWith(finished), QStringList{});
}

TEST(TvSourcePickerTest, TheLiveScopeListsLiveSourcesAndTheSelectedOnes) {
    TvSourcePickerState state;
    state.setSources({source(u"a"_s, 5, 0), source(u"b"_s, 0, 9), source(u"g"_s, 0, 0, IptvSourceType::xmltv),
                      source(u"off"_s, 4, 0, IptvSourceType::m3u, false)});
    // A selection given from outside is enough to switch to custom mode.
    state.setSelectedIds({u"b"_s});
    EXPECT_TRUE(state.custom());
    ASSERT_TRUE(state.liveFilterNeeded());
    EXPECT_TRUE(state.liveOnly());
    // The selected source without channels stays listed; deselected, it leaves the list.
    EXPECT_EQ(idsOf(state), (QStringList{u"a"_s, u"b"_s}));
    // The index is a row of the current list: a, b, so 1 is b.
    state.toggle(1);
    EXPECT_EQ(idsOf(state), QStringList{u"a"_s});
    // Widening the scope lists b again but does not select it again, so confirming later yields a
    // alone.
    state.setLiveOnly(false);
    EXPECT_EQ(idsOf(state), (QStringList{u"a"_s, u"b"_s})) << "guides and disabled sources never";
    state.toggle(0);
    QSignalSpy finished(&state, &TvSourcePickerState::finished);
    state.confirm();
    EXPECT_EQ(finishedWith(finished), QStringList{u"a"_s});
    EXPECT_EQ(state.rows().first().toMap().value(u"color"_s).toString(), u"#22c55e"_s);
}

TEST(TvSourcePickerTest, NoScopeWithoutTheFilterAndAnEmptyOkMeansAll) {
    TvSourcePickerState state;
    // With the filter disallowed, b is listed from the start although it has no channels.
    state.setAllowLiveFilter(false);
    state.setSources({source(u"a"_s, 5, 0), source(u"b"_s, 0, 9)});
    EXPECT_FALSE(state.liveFilterNeeded());
    EXPECT_EQ(idsOf(state), (QStringList{u"a"_s, u"b"_s}));
    state.chooseCustom();
    EXPECT_TRUE(state.custom());
    QSignalSpy finished(&state, &TvSourcePickerState::finished);
    // Nothing is ticked, so OK gives the same empty list as choosing all sources.
    state.confirm();
    EXPECT_EQ(finishedWith(finished), QStringList{});
}

} // namespace
} // namespace zelv::test
