// Importing local videos in the program's window: the library's import opens the window's file
// dialog; the two files chosen become local media rows (titles from the file names) that a new
// library on the profile still has; importing one again adds it again; a cancel adds nothing.

#include "app/desktop/video_file_picker.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

QObject* fileDialog(ScreenSession& session) {
    return session.window()->findChild<QObject*>(u"videoFilePicker"_s);
}

bool dialogShown(ScreenSession& session) {
    QObject* dialog = fileDialog(session);
    return dialog && dialog->property("visible").toBool();
}

QString touch(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
}

} // namespace

TEST(VideoFilePicker, PickedFilesBecomeLocalMediaAndACancelAddsNothing) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    const QString holiday = touch(session.home() + u"/Holiday.Trip.2019.mkv"_s);
    const QString talk = touch(session.home() + u"/talk.mp4"_s);

    QCoro::Task<int> importing = session.library()->history().importLocalFiles();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return dialogShown(session); }));
    session.screenshot(u"video-file-picker-desktop"_s);
    // The dialog's answer, as its accept hands it over.
    VideoFilePicker::instance().picked(
        {QUrl::fromLocalFile(holiday), QUrl::fromLocalFile(talk), QUrl(u"https://127.0.0.1:9/remote.mp4"_s)});
    QMetaObject::invokeMethod(fileDialog(session), "close");
    EXPECT_EQ(test::runTask(std::move(importing)), 2);
    const QList<MediaItem>& rows = session.library()->localMedia();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.at(0).playUrl(), holiday);
    EXPECT_EQ(rows.at(1).playUrl(), talk);
    EXPECT_EQ(rows.at(1).title(), u"talk"_s);
    for (const MediaItem& row : rows.mid(0, 2)) {
        EXPECT_EQ(row.kind(), MediaKind::local);
        EXPECT_EQ(row.origin(), MediaOrigin::localFile);
        EXPECT_EQ(row.subtitle(), u"Local file"_s);
        EXPECT_EQ(row.group(), u"Local"_s);
    }
    const QString firstTitle = rows.at(0).title();
    EXPECT_FALSE(firstTitle.endsWith(u".mkv"_s)) << firstTitle.toStdString();

    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_GE(session.library()->localMedia().size(), 2);
    EXPECT_EQ(session.library()->localMedia().at(0).playUrl(), holiday);

    // The same file again: a second row under a new id.
    importing = session.library()->history().importLocalFiles();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return dialogShown(session); }));
    VideoFilePicker::instance().picked({QUrl::fromLocalFile(talk)});
    QMetaObject::invokeMethod(fileDialog(session), "close");
    EXPECT_EQ(test::runTask(std::move(importing)), 1);
    const QList<MediaItem>& after = session.library()->localMedia();
    ASSERT_GE(after.size(), 3);
    EXPECT_EQ(after.at(0).playUrl(), talk);
    EXPECT_NE(after.at(0).id(), after.at(2).id());

    const qsizetype before = after.size();
    importing = session.library()->history().importLocalFiles();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return dialogShown(session); }));
    QMetaObject::invokeMethod(fileDialog(session), "reject");
    EXPECT_EQ(test::runTask(std::move(importing)), 0);
    EXPECT_EQ(session.library()->localMedia().size(), before);
}
