// "Remove" of the actions menu in the program's window: the question takes the menu's place;
// "Cancel" keeps everything; "Delete" takes a local file's library row and its history away
// but leaves the file itself, which lies outside the profile's downloads folder.

#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/models/media_item_list_model.h"
#include "ui/widgets/media_item_menus.h"

#include <QFile>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Rows that are hidden are passed over, so a label left on one does not count. The null result
// lets the waits below poll until a label appears.
QQuickItem* rowLabelled(const ScreenSession& session, const QString& label) {
    for (QQuickItem* row : session.findAll(u"actionRow"_s))
        if (row->isVisible() && row->property("label").toString() == label) return row;
    return nullptr;
}

// Asks the library anew on each call, so a wait on it notices when the removal has gone through.
bool hasLocalRow(LibraryProvider* library, const QString& id) {
    for (const MediaItem& row : library->localMedia())
        if (row.id() == id) return true;
    return false;
}

} // namespace

TEST(MediaItemRemoveScreen, DeleteTakesTheRowsAndLeavesAFileOutsideTheDownloads) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    const QString path = session.home() + u"/clip.mkv"_s;
    {
        // The block closes the file, which writes its byte out before the library is given the
        // path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    LibraryProvider* library = session.library();
    // The item the history returns, not the one passed in, is what the progress and the list use
    // from here on.
    const MediaItem clip =
        test::runTask(library->history().upsertExternalMedia(MediaItem({.id = u"clip"_s,
                                                                        .title = u"Clip"_s,
                                                                        .playUrl = path,
                                                                        .kind = MediaKind::local,
                                                                        .origin = MediaOrigin::localFile})));
    // Without recorded progress the check of the history at the end could pass with nothing to
    // remove.
    test::runTask(library->history().recordProgress(clip, 0.4));
    ASSERT_TRUE(hasLocalRow(library, u"clip"_s));

    MediaItemListModel list;
    list.setItems({clip});
    list.setLibrary(library);
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    ASSERT_TRUE(menu);
    // Visibility alone is not enough: the menu also shows the question, so the wait asks for the
    // "Remove" row as well.
    const auto openMenu = [&] {
        MediaItemMenus::instance().show(&list, 0, {300, 300}, false);
        return ScreenSession::waitFor([&] { return menu->isVisible() && rowLabelled(session, u"Remove"_s); });
    };

    ASSERT_TRUE(openMenu()) << session.texts(u"actionLabel"_s).join(u'|').toStdString();
    session.click(rowLabelled(session, u"Remove"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rowLabelled(session, u"Delete"_s) != nullptr; }));
    // The whole list is compared, in order, so a row of the menu left beside the question would
    // fail.
    EXPECT_EQ(session.texts(u"actionLabel"_s), (QStringList{u"Cancel"_s, u"Delete"_s}));
    session.screenshot(u"media-item-remove-question-desktop"_s);
    session.click(rowLabelled(session, u"Cancel"_s));
    // Waits for the menu to close first; checked right after the click, the row could still be
    // there merely because the answer had not been handled.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !menu->isVisible(); }));
    EXPECT_TRUE(hasLocalRow(library, u"clip"_s));

    ASSERT_TRUE(openMenu());
    session.click(rowLabelled(session, u"Remove"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rowLabelled(session, u"Delete"_s) != nullptr; }));
    session.click(rowLabelled(session, u"Delete"_s));
    // Just the library row is waited for. The checks after it run at once, so the menu must be
    // closed and the history entry gone by the time the row is.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !hasLocalRow(library, u"clip"_s); }));
    EXPECT_FALSE(menu->isVisible());
    for (const MediaItem& entry : library->history().history())
        EXPECT_NE(entry.id(), u"clip"_s);
    EXPECT_TRUE(QFile::exists(path));

    // Gone for a new library on the profile too.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    // The library is fetched from the session again, because the pointer taken before the restart
    // belongs to the earlier run.
    EXPECT_FALSE(hasLocalRow(session.library(), u"clip"_s));
}
