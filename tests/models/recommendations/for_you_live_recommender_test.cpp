#include "models/recommendations/for_you_live_recommender.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

MediaItem channel(const QString& id, std::optional<QString> group = std::nullopt) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"Channel "_s + id;
    d.kind = MediaKind::live;
    d.group = std::move(group);
    return MediaItem(std::move(d));
}

QList<MediaItem> channels(const QString& prefix, int from, int to,
                          std::optional<QString> group = std::nullopt) {
    QList<MediaItem> out;
    for (int i = from; i < to; ++i)
        out.append(channel(prefix + QString::number(i), group));
    return out;
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& i : items)
        ids.append(i.id());
    return ids;
}

QStringList rowIds(const QList<ForYouShelf>& rows) {
    QStringList ids;
    for (const ForYouShelf& r : rows)
        ids.append(r.id);
    return ids;
}

const ForYouShelf* row(const QList<ForYouShelf>& rows, const QString& id) {
    for (const ForYouShelf& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

const ForYouLocale kFrench{u"FR"_s, {u"fr"_s, u"france"_s, u"french"_s}};

// Airs something on the channels named, titled after the channel.
ForYouLiveRecommender::NowPlaying airing(QStringList ids) {
    return [ids](const MediaItem& c) -> std::optional<EpgProgram> {
        if (!ids.contains(c.id())) return std::nullopt;
        return EpgProgram(EpgProgram::Data{.channelId = c.id(), .title = u"Show on "_s + c.id()});
    };
}

} // namespace

// With 20 recents and 20 favourites, 5 of them also recent: the jump-back row takes the first 12
// recents and the favourites row the first 12 favourites not shown there.
TEST(ForYouLiveRecommender, RowsFillInOrderWithoutRepeats) {
    const QList<MediaItem> recents = channels(u"r"_s, 0, 20);
    QList<MediaItem> favorites = channels(u"r"_s, 0, 5) + channels(u"f"_s, 0, 15);
    const QList<ForYouShelf> rows = ForYouLiveRecommender::build(favorites, kFrench, {}, {}, 12, recents);
    ASSERT_EQ(rowIds(rows), (QStringList{u"jump_back"_s, u"favorites"_s}));
    EXPECT_EQ(idsOf(rows[0].items), idsOf(recents.mid(0, 12)));
    EXPECT_EQ(rows[0].title, u"Jump back in"_s);
    EXPECT_EQ(rows[0].subtitle, u"Recently watched"_s);
    EXPECT_EQ(idsOf(rows[1].items), idsOf(channels(u"f"_s, 0, 12)));
    EXPECT_EQ(rows[1].title, u"Favorites"_s);
    EXPECT_FALSE(rows[1].subtitle);
}

// What airs now may repeat a jump-back channel; the favourites, because and locale rows never
// do. A locale sample that airs now shows without any favourite or recent.
TEST(ForYouLiveRecommender, OnNowHasItsOwnSeenSet) {
    const QList<MediaItem> recents{channel(u"a"_s, u"News"_s)};
    const QList<MediaItem> favorites{channel(u"a"_s, u"News"_s), channel(u"b"_s, u"News"_s)};
    const QList<MediaItem> samples{channel(u"a"_s, u"News"_s), channel(u"s1"_s), channel(u"s2"_s)};
    const QList<ForYouShelf> rows =
        ForYouLiveRecommender::build(favorites, kFrench, samples, airing({u"a"_s, u"s2"_s}), 12, recents);
    EXPECT_EQ(rowIds(rows), (QStringList{u"jump_back"_s, u"favorites"_s, u"on_now"_s, u"locale"_s}));
    EXPECT_EQ(idsOf(row(rows, u"favorites"_s)->items), QStringList{u"b"_s});
    const ForYouShelf* onNow = row(rows, u"on_now"_s);
    ASSERT_TRUE(onNow);
    EXPECT_EQ(idsOf(onNow->items), (QStringList{u"a"_s, u"s2"_s}));
    EXPECT_EQ(onNow->items[0].subtitle(), u"Show on a"_s);
    EXPECT_EQ(onNow->subtitle, u"Airing on channels you know"_s);
    // The top group's channels were all shown already: no because row.
    EXPECT_FALSE(row(rows, u"because_News"_s));
    EXPECT_EQ(idsOf(row(rows, u"locale"_s)->items), (QStringList{u"s1"_s, u"s2"_s}));

    const QList<ForYouShelf> samplesOnly = ForYouLiveRecommender::build(
        {}, kFrench, {channel(u"s1"_s), channel(u"s2"_s)}, airing({u"s2"_s}), 12, {});
    EXPECT_EQ(rowIds(samplesOnly), (QStringList{u"on_now"_s, u"locale"_s}));
    EXPECT_EQ(idsOf(samplesOnly[0].items), QStringList{u"s2"_s});
}

// The top group: recents weigh by recency, favourites 8 each; the group is compared trimmed
// for the weights but as stored for the row.
TEST(ForYouLiveRecommender, TheGroupWatchedMost) {
    struct Case {
        const char* what;
        QList<MediaItem> favorites, recents;
        std::optional<QString> top;
    };
    const Case cases[] = {
        {"A 3+2 against B 1+8",
         {channel(u"f"_s, u"B"_s)},
         {channel(u"r1"_s, u"A"_s), channel(u"r2"_s, u"A"_s), channel(u"r3"_s, u"B"_s)},
         u"B"_s},
        {"recents only", {}, {channel(u"r1"_s, u"A"_s), channel(u"r2"_s, u"B"_s)}, u"A"_s},
        {"blanks are trimmed", {channel(u"f"_s, u" Sport "_s)}, {channel(u"r"_s, u"News"_s)}, u"Sport"_s},
        {"a tie goes to the first weighed", {channel(u"f1"_s, u"B"_s), channel(u"f2"_s, u"A"_s)}, {}, u"B"_s},
        {"no group at all", {channel(u"f"_s, u"  "_s)}, {channel(u"r"_s)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ForYouLiveRecommender::topAffinityGroup(c.favorites, c.recents), c.top);
    }

    // " Sport " made Sport the top group, but only an exact "Sport" joins its row.
    const QList<MediaItem> favorites{channel(u"f1"_s, u" Sport "_s), channel(u"f2"_s, u" Sport "_s)};
    const QList<MediaItem> samples{channel(u"s1"_s, u"Sport"_s), channel(u"s2"_s, u"News"_s)};
    QList<ForYouShelf> rows = ForYouLiveRecommender::build(favorites, kFrench, samples, {}, 1, {});
    EXPECT_EQ(rowIds(rows), (QStringList{u"favorites"_s, u"because_Sport"_s, u"locale"_s}));
    EXPECT_EQ(idsOf(row(rows, u"because_Sport"_s)->items), QStringList{u"s1"_s});
    EXPECT_EQ(row(rows, u"because_Sport"_s)->title, u"Because you watch"_s);
    EXPECT_EQ(row(rows, u"because_Sport"_s)->subtitle, u"Sport"_s);
    EXPECT_EQ(idsOf(row(rows, u"locale"_s)->items), QStringList{u"s2"_s});
}

// The locale row holds twice the per-shelf limit; with nothing else it is the only row; the
// fallback names the locale's first two tokens; no inputs give no rows.
TEST(ForYouLiveRecommender, LocaleRowsAndEmptyInputs) {
    const QList<MediaItem> samples = channels(u"s"_s, 0, 30);
    QList<ForYouShelf> rows = ForYouLiveRecommender::build({}, kFrench, samples, airing({}), 12, {});
    ASSERT_EQ(rowIds(rows), QStringList{u"locale"_s});
    EXPECT_EQ(rows[0].items.size(), 24);
    EXPECT_EQ(rows[0].title, u"In your language"_s);
    EXPECT_EQ(rows[0].subtitle, u"Matched to FR"_s);

    rows = ForYouLiveRecommender::build({}, kFrench, samples, {}, 0, {});
    ASSERT_EQ(rowIds(rows), QStringList{u"locale"_s});
    EXPECT_EQ(rows[0].title, u"Suggested for you"_s);
    EXPECT_EQ(rows[0].subtitle, u"fr · france"_s);
    EXPECT_TRUE(rows[0].items.isEmpty());

    EXPECT_TRUE(ForYouLiveRecommender::build({}, kFrench, {}, airing({u"a"_s}), 12, {}).isEmpty());
}
