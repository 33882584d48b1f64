// The home's sections across rebuilds: a kept section and its tiles keep their rows (their
// delegates) while sections come and go around them; only a new order resets.

#include "ui/models/home_sections_model.h"
#include "ui/models/media_item_list_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

MediaItem film(const QString& id, const QString& title = {}) {
    return MediaItem(MediaItem::Data{.id = id,
                                     .title = title.isEmpty() ? u"Film "_s + id : title,
                                     .playUrl = u"http://127.0.0.1/"_s + id,
                                     .kind = MediaKind::vod});
}

HomeSection shelf(const QString& kind, QList<MediaItem> items) {
    return HomeSection{.kind = kind, .title = kind, .subtitle = {}, .items = std::move(items)};
}

QStringList kinds(const HomeSectionsModel& model) {
    QStringList out;
    for (int i = 0; i < model.count(); ++i)
        out << model.sectionAt(i).kind;
    return out;
}

struct Signals {
    explicit Signals(QAbstractItemModel* m)
        : reset(m, &QAbstractItemModel::modelReset), inserted(m, &QAbstractItemModel::rowsInserted),
          removed(m, &QAbstractItemModel::rowsRemoved) {}
    QSignalSpy reset, inserted, removed;
};

} // namespace

TEST(HomeSectionsModel, KeptSectionsAndTilesKeepTheirRowsAcrossRebuilds) {
    HomeSectionsModel model;
    model.setSections({shelf(u"movies"_s, {film(u"a"_s), film(u"b"_s)})});
    MediaItemListModel* movies = model.itemsOf(u"movies"_s);
    ASSERT_NE(movies, nullptr);

    Signals outer(&model);
    Signals tiles(movies);
    // A section comes before and one after: inserted around the kept one.
    model.setSections({shelf(u"continue"_s, {film(u"c"_s)}), shelf(u"movies"_s, {film(u"a"_s), film(u"b"_s)}),
                       shelf(u"series"_s, {film(u"s"_s)})});
    EXPECT_EQ(kinds(model), (QStringList{u"continue"_s, u"movies"_s, u"series"_s}));
    EXPECT_EQ(outer.reset.count(), 0);
    EXPECT_EQ(outer.inserted.count(), 2);
    EXPECT_EQ(tiles.reset.count(), 0);
    EXPECT_EQ(model.itemsOf(u"series"_s)->count(), 1) << "a new section's tiles are there before its row";

    // The same items with a new title: values in place; more at the end: appended.
    model.setSections({shelf(u"continue"_s, {film(u"c"_s)}),
                       shelf(u"movies"_s, {film(u"a"_s, u"Renamed"_s), film(u"b"_s), film(u"d"_s)}),
                       shelf(u"series"_s, {film(u"s"_s)})});
    EXPECT_EQ(tiles.reset.count(), 0);
    EXPECT_EQ(tiles.inserted.count(), 1);
    EXPECT_EQ(movies->count(), 3);
    EXPECT_EQ(movies->index(0).data(MediaItemListModel::TitleRole).toString(), u"Renamed"_s);
    EXPECT_EQ(movies->index(2).data(MediaItemListModel::TitleRole).toString(), u"Film d"_s);

    // A section goes: removed alone. Other items in a shelf: its tiles are replaced.
    model.setSections({shelf(u"movies"_s, {film(u"x"_s)}), shelf(u"series"_s, {film(u"s"_s)})});
    EXPECT_EQ(kinds(model), (QStringList{u"movies"_s, u"series"_s}));
    EXPECT_EQ(outer.removed.count(), 1);
    EXPECT_EQ(outer.reset.count(), 0);
    EXPECT_EQ(tiles.reset.count(), 1);
    EXPECT_EQ(movies->index(0).data(MediaItemListModel::TitleRole).toString(), u"Film x"_s);

    // A new order of kept sections resets; an empty list empties the model.
    model.setSections({shelf(u"series"_s, {film(u"s"_s)}), shelf(u"movies"_s, {film(u"x"_s)})});
    EXPECT_EQ(kinds(model), (QStringList{u"series"_s, u"movies"_s}));
    EXPECT_EQ(outer.reset.count(), 1);
    QSignalSpy count(&model, &HomeSectionsModel::countChanged);
    model.setSections({});
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(count.count(), 1);
}
