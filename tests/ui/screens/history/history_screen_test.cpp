// "/history" in the program's window over a stored history: entries of today and yesterday
// under their day headers; removing the last entry of a day takes its header too; the search
// narrows the rows; an entry's menu removes it from the history; "Clear history" asks first and
// only Clear clears. An entry that can be downloaded carries its download button in the icon
// form, which follows the entry's task.

#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "services/downloads/download_manager.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/models/history_model.h"
#include "ui/widgets/ui_environment.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

MediaItem watched(const QString& id, const QString& title, MediaKind kind, double progress,
                  const DateTime& at) {
    MediaItem::Data d{.id = id, .title = title, .playUrl = u"http://127.0.0.1:9/"_s + id, .kind = kind};
    d.progress = progress;
    d.lastWatchedAt = at;
    return MediaItem(d);
}

QStringList visibleTexts(ScreenSession& session, const QString& name) {
    QStringList out;
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) out << item->property("text").toString();
    return out;
}

HistoryModel* historyOf(ScreenSession& session) {
    QQuickItem* screen = session.find(u"HistoryScreen"_s);
    return screen ? screen->property("model").value<HistoryModel*>() : nullptr;
}

} // namespace

TEST(HistoryScreen, DaysRemovalSearchAndClear) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    const DateTime now = library->clock().now();
    const DateTime yesterday = DateTime::fromMicros(now.micros() - int64_t(24) * 3600 * 1000000, false);
    library->history().setHistory({
        watched(u"film"_s, u"Night Film"_s, MediaKind::vod, 0.96, now),
        watched(u"news"_s, u"News Channel"_s, MediaKind::live, 0, now),
        watched(u"old"_s, u"Old Film"_s, MediaKind::vod, 0.5, yesterday),
    });
    session.router().push(u"/history"_s);
    HistoryModel* model = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        model = historyOf(session);
        return model && model->count() == 5;
    })) << (model ? model->count() : -1);
    session.settle();
    EXPECT_EQ(visibleTexts(session, u"historyDay"_s), (QStringList{u"Today"_s, u"Yesterday"_s}));
    EXPECT_EQ(visibleTexts(session, u"historyEntry"_s),
              (QStringList{u"Night Film"_s, u"News Channel"_s, u"Old Film"_s}));
    session.screenshot(u"history-desktop"_s);

    // The only entry of yesterday goes, and its header with it.
    QList<QQuickItem*> removes;
    for (QQuickItem* item : session.findAll(u"historyRemove"_s))
        if (item->isVisible()) removes << item;
    ASSERT_EQ(removes.size(), 3);
    session.click(removes[2]);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return model->count() == 3; }));
    session.settle();
    EXPECT_EQ(visibleTexts(session, u"historyDay"_s), QStringList{u"Today"_s});

    // The search narrows the rows; nothing found reads "No matches".
    model->setQuery(u"news"_s);
    EXPECT_EQ(model->count(), 2);
    model->setQuery(u"zzz"_s);
    EXPECT_TRUE(model->noMatches());
    model->setQuery(QString());

    // A secondary click opens the entry's menu: Play first, and removing from the history.
    QQuickItem* entry = nullptr;
    for (QQuickItem* item : session.findAll(u"historyEntry"_s))
        if (item->isVisible() && item->property("text").toString() == u"News Channel"_s) entry = item;
    ASSERT_NE(entry, nullptr);
    session.click(session.centreOf(entry), Qt::RightButton);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        for (QQuickItem* item : session.findAll(u"mediaItemActionsSurface"_s))
            if (item->isVisible()) return true;
        return false;
    }));
    const QStringList labels = visibleTexts(session, u"actionLabel"_s);
    EXPECT_EQ(labels.value(0), u"Play"_s);
    EXPECT_TRUE(labels.contains(u"Remove from history"_s)) << labels.join(u", ").toStdString();
    session.screenshot(u"history-menu-desktop"_s);
    QQuickItem* removeRow = nullptr;
    for (QQuickItem* row : session.findAll(u"actionRow"_s))
        if (row->isVisible() && row->property("label").toString() == u"Remove from history"_s)
            removeRow = row;
    ASSERT_NE(removeRow, nullptr);
    session.click(removeRow);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return model->count() == 2; }));
    EXPECT_EQ(visibleTexts(session, u"historyEntry"_s), QStringList{u"Night Film"_s});

    // The phone and television layouts of the list.
    session.window()->setMinimumSize({0, 0});
    session.window()->resize(412, 915);
    session.settle();
    session.screenshot(u"history-phone"_s);
    session.window()->resize(1280, 800);

    // Clear asks first; Cancel keeps, Clear empties.
    session.click(session.find(u"historyClear"_s));
    session.click(session.find(u"historyClearCancel"_s));
    EXPECT_EQ(model->count(), 2);
    session.click(session.find(u"historyClear"_s));
    session.click(session.find(u"historyClearConfirm"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return model->historyEmpty(); }));
    session.settle();
    QQuickItem* empty = session.find(u"historyEmpty"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(session.find(u"historyClear"_s)->isVisible());
}

TEST(HistoryScreen, AnEntryThatCanBeDownloadedCarriesItsButton) {
    // The entries' addresses are on 127.0.0.1, which downloads refuse by default.
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    struct Restore {
        ~Restore() { DownloadNetworkSettings::restoreDefaults(); }
    } restore;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    const DateTime now = library->clock().now();
    MediaItem::Data file{.id = u"home"_s,
                         .title = u"Home Video"_s,
                         .playUrl = u"/videos/home.mp4"_s,
                         .kind = MediaKind::local};
    file.lastWatchedAt = now;
    library->history().setHistory({
        watched(u"film"_s, u"Night Film"_s, MediaKind::vod, 0.5, now),
        watched(u"news"_s, u"News Channel"_s, MediaKind::live, 0, now),
        MediaItem(file),
    });
    session.router().push(u"/history"_s);
    HistoryModel* model = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        model = historyOf(session);
        return model && model->count() == 4;
    }));
    session.settle();
    // Only the film offers a download: never a live channel or a file of the device.
    const auto rowOf = [&](const QString& id) {
        for (int row = 0; row < model->count(); ++row)
            if (model->itemAt(row) && model->itemAt(row)->id() == id) return row;
        return -1;
    };
    const auto keyOf = [&](const QString& id) {
        return model->data(model->index(rowOf(id)), HistoryModel::DownloadButtonRole)
            .toMap()
            .value(u"key"_s)
            .toString();
    };
    EXPECT_EQ(keyOf(u"film"_s), u"dl-icon-film-none"_s);
    EXPECT_EQ(keyOf(u"news"_s), QString());
    EXPECT_EQ(keyOf(u"home"_s), QString());
    QQuickItem* button = session.find(u"dl-icon-film-none"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("tip").toString(), u"Download"_s);
    session.screenshot(u"history-download-desktop"_s);

    // The film gets a task: its button follows, the rows stay.
    ASSERT_TRUE(test::runTask(library->downloads().enqueueDownload(*model->itemAt(rowOf(u"film"_s)))));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return keyOf(u"film"_s) != u"dl-icon-film-none"_s; }));
    EXPECT_EQ(model->count(), 4);
    session.settle();
    EXPECT_EQ(session.find(u"dl-icon-film-none"_s), nullptr);

    session.window()->setMinimumSize({0, 0});
    session.window()->resize(412, 915);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
    session.settle();
    session.screenshot(u"history-download-phone"_s);
    session.window()->resize(1920, 1080);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv);
    session.settle();
    session.screenshot(u"history-download-tv"_s);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
}
