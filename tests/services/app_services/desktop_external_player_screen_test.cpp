// "Open in external player" in the program's own composition: the desktop's player program
// (a stub mpv on PATH) gets "--" and the address, an Xtream channel's account only through a
// private playlist file, and with no player the menu says it could not open one.

#include "library/core/library_provider.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/external_player.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "ui/models/media_item_list_model.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/media_item_menus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

const QString kRowLabel = u"Open in external player"_s;
const QString kNoProgress = u"Progress isn\u2019t tracked in an external player."_s;
const QString kFailed = u"Couldn\u2019t open an external player."_s;

QQuickItem* rowLabelled(const ScreenSession& session, const QString& label) {
    for (QQuickItem* row : session.findAll(u"actionRow"_s))
        if (row->property("label").toString() == label) return row;
    return nullptr;
}

// A folder on PATH with a stub "mpv" that records its arguments; restored at the end.
struct StubPlayerPath {
    QTemporaryDir dir;
    QByteArray oldPath = qgetenv("PATH");

    StubPlayerPath() { QDir(dir.path()).mkpath(u"bin"_s); }
    ~StubPlayerPath() { qputenv("PATH", oldPath); }

    QString record() const { return dir.path() + u"/mpv.args"_s; }
    void installMpv() const {
        QFile script(dir.path() + u"/bin/mpv"_s);
        script.open(QIODevice::WriteOnly);
        const QByteArray out = QFile::encodeName(record());
        script.write("#!/bin/sh\n: > '" + out + ".tmp'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                     out + ".tmp'; done\n/bin/mv '" + out + ".tmp' '" + out + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Only the stub folder: no player of the machine is found.
    void only() const { qputenv("PATH", QFile::encodeName(dir.path() + u"/bin"_s)); }
    QStringList args() const {
        if (!ScreenSession::waitFor([&] { return QFileInfo::exists(record()); }, 30000)) return {};
        QFile f(record());
        f.open(QIODevice::ReadOnly);
        QStringList out = QString::fromUtf8(f.readAll()).split(u'\n');
        if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        QFile::remove(record());
        return out;
    }
};

bool openRow(ScreenSession& session, MediaItemListModel& list, int row) {
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    if (!menu) return false;
    MediaItemMenus::instance().show(&list, row, {300, 300}, false);
    if (!ScreenSession::waitFor([&] { return menu->isVisible(); })) return false;
    QQuickItem* r = rowLabelled(session, kRowLabel);
    if (!r) return false;
    session.click(r);
    return true;
}

} // namespace

TEST(DesktopExternalPlayerScreen, TheMenuHandsTheAddressToThePlayerProgram) {
    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret-pw");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"}])");
    xtream.setVodCategories("[]");
    xtream.setVodStreams("[]");
    xtream.setSeriesCategories("[]");
    xtream.setSeries("[]");
    StubPlayerPath path;
    path.installMpv();
    ExternalPlayer::setCurrent(nullptr);

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    path.only();
    ASSERT_TRUE(ExternalPlayer::current().available()) << "the program installs the desktop's player";
    LibraryProvider* library = session.library();

    MediaItemListModel list;
    list.setLibrary(library);
    list.setItems({MediaItem({.id = u"film"_s,
                              .title = u"Film"_s,
                              .playUrl = u"http://127.0.0.1:9/film.mkv"_s,
                              .kind = MediaKind::vod})});
    ASSERT_TRUE(openRow(session, list, 0));
    EXPECT_EQ(path.args(), (QStringList{u"--"_s, u"http://127.0.0.1:9/film.mkv"_s}));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return AppMessenger::instance().text() == kNoProgress; }))
        << AppMessenger::instance().text().toStdString();
    session.screenshot(u"external-player-opened-desktop"_s);

    // An Xtream channel: the account goes in a file only the user can read.
    test::runTask(library->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Panel"_s, u"alice"_s,
                                                     u"s3cret-pw"_s, SourceAddOptions{.epgEnabled = false}));
    QList<MediaItem> channels;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            if (!library->live().hasLiveDb()) return false;
            channels = test::runTask(library->live().pages().pageLiveChannels({.limit = 5}));
            return !channels.isEmpty();
        },
        60000));
    list.setItems({channels.first()});
    AppMessenger::instance().showMessage(QString());
    ASSERT_TRUE(openRow(session, list, 0));
    const QStringList args = path.args();
    ASSERT_EQ(args.size(), 2) << args.join(u' ').toStdString();
    EXPECT_EQ(args[0], u"--"_s);
    EXPECT_FALSE(args.join(u' ').contains(u"s3cret-pw"_s)) << args.join(u' ').toStdString();
    QFile playlist(args[1]);
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    EXPECT_TRUE(playlist.readAll().contains((xtream.baseUrl() + u"/live/alice/s3cret-pw/101.ts"_s).toUtf8()));
    EXPECT_EQ(QFileInfo(args[1]).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // No player program and a stream address: the menu says so.
    QFile::remove(path.dir.path() + u"/bin/mpv"_s);
    AppMessenger::instance().showMessage(QString());
    list.setItems({MediaItem({.id = u"film"_s,
                              .title = u"Film"_s,
                              .playUrl = u"http://127.0.0.1:9/film.mkv"_s,
                              .kind = MediaKind::vod})});
    ASSERT_TRUE(openRow(session, list, 0));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return AppMessenger::instance().text() == kFailed; }))
        << AppMessenger::instance().text().toStdString();

    // An address that reads as an option gets no row at all.
    list.setItems(
        {MediaItem({.id = u"opt"_s, .title = u"Opt"_s, .playUrl = u"-x"_s, .kind = MediaKind::vod})});
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    MediaItemMenus::instance().show(&list, 0, {300, 300}, false);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(rowLabelled(session, kRowLabel), nullptr);
    QMetaObject::invokeMethod(menu, "close");
}
