// The settings pages' edition row over a library that holds a film in two qualities: the root's
// "Quality" row names the playing edition's quality, its page lists one row per quality with the
// playing one checked, and a pick becomes the family's chosen edition and plays from the same
// place. A film of one edition offers no such row.

#include "library/playback/playback_quality.h"
#include "library/playback/playback_test_env.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "ui/widgets/player/player_settings_pages.h"

#include <QSignalSpy>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

MediaItem film(const QString& id, const QString& title) {
    MediaItem::Data d =
        makeItem(id, u"http://127.0.0.1:1/"_s + id + u".mp4"_s, MediaKind::vod, std::nullopt, u"a"_s).data();
    d.title = title;
    return MediaItem(d);
}

const PlayerSettingsPages::Row* rowOf(const PlayerSettingsPages& pages, const QString& key) {
    for (const auto& row : pages.rows())
        if (row.key == key) return &row;
    return nullptr;
}

class PlayerSettingsEditions : public PlaybackTestEnv {
protected:
    void SetUp() override {
        PlaybackTestEnv::SetUp();
        library->setCatalog({hd, uhd, solo});
        pages.setPlayback(playback.get());
        pages.setLibrary(library.get());
    }
    void TearDown() override {
        pages.setPlayback(nullptr);
        pages.setLibrary(nullptr);
        PlaybackTestEnv::TearDown();
    }

    const MediaItem hd = film(u"hd"_s, u"Le Film (2019) 1080p"_s);
    const MediaItem uhd = film(u"uhd"_s, u"Le Film (2019) 4K"_s);
    const MediaItem solo = film(u"solo"_s, u"Alone Here (2011)"_s);
    PlayerSettingsPages pages;
};

TEST_F(PlayerSettingsEditions, TheQualityRowListsTheEditionsAndAPickPlaysItFromTheSamePlace) {
    runTask(playback->open(hd, true));
    ASSERT_EQ(PlaybackQuality(*playback).editionQualitySiblings().size(), 2);
    pages.refresh();
    const auto* row = rowOf(pages, u"versions"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, u"Quality"_s);
    EXPECT_EQ(row->value, u"1080p"_s);

    pages.openPage(PlayerSettingsPage::versions);
    QStringList titles;
    for (const auto& r : pages.rows())
        titles << r.title;
    EXPECT_EQ(titles, (QStringList{u"4K"_s, u"1080p"_s}));
    ASSERT_NE(rowOf(pages, u"versions:hd"_s), nullptr);
    EXPECT_TRUE(rowOf(pages, u"versions:hd"_s)->selected);
    EXPECT_FALSE(rowOf(pages, u"versions:uhd"_s)->selected);
    EXPECT_EQ(pages.focusRow(), 1);

    // Halfway through, 4K: the family's chosen edition from now on, opened halfway, then closes.
    engines->last()->reportDuration(100s);
    engines->last()->reportPosition(50s);
    settle();
    QSignalSpy closed(&pages, &PlayerSettingsPages::closeRequested);
    pages.activate(0);
    ASSERT_TRUE(spinUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(playback->itemId(), u"uhd"_s);
    EXPECT_NEAR(playback->item()->progress(), 0.5, 1e-9);
    EXPECT_EQ(library->vod().families().resolveVodVariant(hd).id(), u"uhd"_s);
    EXPECT_EQ(playback->state().qualityRetuneDepth, 0);

    // Playing 4K the root's row says so.
    EXPECT_TRUE(pages.handleBack());
    ASSERT_NE(rowOf(pages, u"versions"_s), nullptr);
    EXPECT_EQ(rowOf(pages, u"versions"_s)->value, u"4K"_s);
}

TEST_F(PlayerSettingsEditions, AFilmOfOneEditionHasNoQualityRow) {
    runTask(playback->open(solo, true));
    pages.refresh();
    EXPECT_EQ(rowOf(pages, u"versions"_s), nullptr);
}

} // namespace
} // namespace zelv::test
