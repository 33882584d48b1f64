#include "ui/models/shelf_tiles_model.h"

#include <QAbstractItemModelTester>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

QList<MediaItem> films(const QString& group, int count) {
    QList<MediaItem> out;
    for (int i = 0; i < count; ++i) {
        const QString id = group + u'-' + QString::number(i);
        out.append(MediaItem(MediaItem::Data{.id = id,
                                             .title = u"Film "_s + id,
                                             .playUrl = u"http://127.0.0.1/"_s + id,
                                             .kind = MediaKind::vod}));
    }
    return out;
}

QStringList titles(const QAbstractItemModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(MediaItemListModel::TitleRole).toString();
    return out;
}

// The tiles follow whichever list they are given, and a new list of any length keeps the rows
// both have: only the difference at the end is inserted or removed, never a reset.
TEST(ShelfTilesModel, ANewListKeepsTheRowsBothHave) {
    ShelfTiles tiles;
    auto* rows = qobject_cast<QAbstractItemModel*>(tiles.rows());
    ASSERT_NE(rows, nullptr);
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rows->roleNames(), MediaItemListModel().roleNames());
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);

    struct Step {
        const char* name;
        QString group;
        int count;
        // The rows inserted or removed at the end (first, last), or none.
        std::optional<std::pair<int, int>> insert{};
        std::optional<std::pair<int, int>> remove{};
    };
    const Step steps[] = {
        {"the first list", u"a"_s, 5, std::pair{0, 4}},   {"a shorter one", u"b"_s, 3, {}, std::pair{3, 4}},
        {"a longer one", u"c"_s, 7, std::pair{3, 6}},     {"as long", u"d"_s, 7},
        {"an empty one", u"e"_s, 0, {}, std::pair{0, 6}}, {"after an empty one", u"f"_s, 2, std::pair{0, 1}},
    };
    std::vector<std::unique_ptr<MediaItemListModel>> lists;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        inserted.clear();
        removed.clear();
        auto& list = lists.emplace_back(std::make_unique<MediaItemListModel>());
        list->setItems(films(step.group, step.count));
        tiles.setSource(list.get());
        EXPECT_EQ(titles(*rows), titles(*list));
        ASSERT_EQ(inserted.size(), step.insert ? 1 : 0);
        if (step.insert) EXPECT_EQ((std::pair{inserted[0][1].toInt(), inserted[0][2].toInt()}), *step.insert);
        ASSERT_EQ(removed.size(), step.remove ? 1 : 0);
        if (step.remove) EXPECT_EQ((std::pair{removed[0][1].toInt(), removed[0][2].toInt()}), *step.remove);
    }
    EXPECT_EQ(resets.size(), 0);
}

// What the list does after it was given comes through: rows added, new values in place, the list
// replaced whole, and the list gone.
TEST(ShelfTilesModel, FollowsTheChangesOfItsList) {
    ShelfTiles tiles;
    auto* rows = qobject_cast<QAbstractItemModel*>(tiles.rows());
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto list = std::make_unique<MediaItemListModel>();
    list->setItems(films(u"a"_s, 2));
    tiles.setSource(list.get());
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);

    QList<MediaItemListModel::Row> more;
    for (const MediaItem& item : films(u"b"_s, 3))
        more.append({item});
    list->appendRows(more);
    EXPECT_EQ(titles(*rows), titles(*list));
    EXPECT_EQ(changed.size(), 0);

    QList<MediaItemListModel::Row> renamed;
    for (const MediaItem& item : films(u"c"_s, 5))
        renamed.append({item});
    list->updateRows(renamed);
    EXPECT_EQ(titles(*rows), titles(*list));
    EXPECT_EQ(changed.size(), 1);

    list->setItems(films(u"d"_s, 4));
    EXPECT_EQ(titles(*rows), titles(*list));

    list.reset();
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_EQ(tiles.source(), nullptr);
}

// A list deleted after the engine of the view that showed the tiles (a page torn down with its
// window) tells that view nothing; while the engine stands, its rows go as always.
TEST(ShelfTilesModel, AListDeletedAfterTheViewsEngineTellsItNothing) {
    for (const bool engineGone : {false, true}) {
        auto engine = std::make_unique<QQmlEngine>();
        ShelfTiles tiles;
        QQmlEngine::setContextForObject(&tiles, engine->rootContext());
        auto* rows = qobject_cast<QAbstractItemModel*>(tiles.rows());
        auto list = std::make_unique<MediaItemListModel>();
        list->setItems(films(u"a"_s, 3));
        tiles.setSource(list.get());
        ASSERT_EQ(rows->rowCount(), 3);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        if (engineGone) engine.reset();
        list.reset();
        EXPECT_EQ(removed.size(), engineGone ? 0 : 1) << engineGone;
        EXPECT_EQ(tiles.source(), nullptr);
    }
}

} // namespace
} // namespace zelv
