// The desktop's external player: which program it starts, the argument list it gives, the
// account that never reaches a command line, and what it refuses.

#include "services/app_services/desktop_external_player.h"
#include "support/coro_test.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// Player programs in a folder of their own that record their arguments, one a line; PATH
// holds only that folder while the fixture lives.
class PlayerPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(u"bin"_s);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin()) + ":/usr/bin:/bin");
    }
    void TearDown() override { qputenv("PATH", m_oldPath); }

    QString bin() const { return m_dir.path() + u"/bin"_s; }
    QString record(const QString& name) const { return m_dir.path() + u"/"_s + name + u".args"_s; }

    // PATH also holds /usr/bin: a real player there would be found first, so the fixture's
    // names are its own unless a case asks for the real ones.
    void install(const QString& name) {
        QFile script(bin() + u'/' + name);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray out = QFile::encodeName(record(name));
        script.write("#!/bin/sh\n: > '" + out + ".tmp'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                     out + ".tmp'; done\nmv '" + out + ".tmp' '" + out + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The arguments the program was started with.
    QStringList argsOf(const QString& name) const {
        QStringList out;
        // The detached program writes its record by renaming, so a file that is there is whole.
        const QDeadlineTimer deadline(30000);
        while (!QFileInfo::exists(record(name)) && !deadline.hasExpired())
            QThread::msleep(5);
        if (!QFileInfo::exists(record(name))) return {u"<not started>"_s};
        QFile f(record(name));
        if (!f.open(QIODevice::ReadOnly)) return {u"<unreadable>"_s};
        out = QString::fromUtf8(f.readAll()).split(u'\n');
        if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        return out;
    }

    DesktopExternalPlayer player(std::function<bool(const QUrl&)> openUrl = {}) const {
        return DesktopExternalPlayer({.programs = {u"zmpv"_s, u"zcelluloid"_s, u"zvlc"_s},
                                      .playlistFolder = m_dir.path() + u"/handoff"_s,
                                      .openUrl = std::move(openUrl)});
    }

    QString handoff() const { return m_dir.path() + u"/handoff"_s; }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

TEST_F(PlayerPrograms, AnAddressGoesAfterTheEndOfOptionsToTheFirstPlayerFound) {
    install(u"zvlc"_s);
    install(u"zcelluloid"_s);
    EXPECT_EQ(player().findPlayer(), bin() + u"/zcelluloid"_s);
    test::runTask(player().open(u"  https://127.0.0.1:9/film.mkv "_s, u"Film"_s));
    EXPECT_EQ(argsOf(u"zcelluloid"_s), (QStringList{u"--"_s, u"https://127.0.0.1:9/film.mkv"_s}));
    EXPECT_FALSE(QFileInfo::exists(record(u"zvlc"_s)));
    // Shell characters are just text in an argument list.
    install(u"zmpv"_s);
    const QString odd = u"http://127.0.0.1:9/a;rm$(id)&touch'x'.ts"_s;
    test::runTask(player().open(odd, u"Odd"_s));
    EXPECT_EQ(argsOf(u"zmpv"_s), (QStringList{u"--"_s, odd}));
}

TEST_F(PlayerPrograms, AnAccountReachesThePlayerOnlyThroughAPrivatePlaylist) {
    install(u"zmpv"_s);
    struct Case {
        const char* name;
        QString url;
        QString secret;
    };
    const Case cases[] = {
        {"an Xtream stream path", u"http://127.0.0.1:9/live/alice/s3cret-pw/101.ts"_s, u"s3cret-pw"_s},
        {"user info", u"http://bob:hunter2-pw@127.0.0.1:9/a.ts"_s, u"hunter2-pw"_s},
        {"a token parameter", u"https://127.0.0.1:9/a.m3u8?token=tok-123456"_s, u"tok-123456"_s},
        {"an Xtream playlist link", u"http://127.0.0.1:9/get.php?username=al&password=pw-98765&type=m3u"_s,
         u"pw-98765"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record(u"zmpv"_s));
        EXPECT_TRUE(DesktopExternalPlayer::carriesCredentials(c.url));
        test::runTask(player().open(c.url, u"News\n#EXTINF:-1,Injected"_s));
        const QStringList args = argsOf(u"zmpv"_s);
        ASSERT_EQ(args.size(), 2) << args.join(u' ').toStdString();
        EXPECT_EQ(args[0], u"--"_s);
        EXPECT_FALSE(args.join(u' ').contains(c.secret)) << args.join(u' ').toStdString();
        const QFileInfo file(args[1]);
        EXPECT_EQ(file.absolutePath(), handoff());
        EXPECT_TRUE(file.fileName().endsWith(u".m3u"_s));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(args[1]).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        QFile playlist(args[1]);
        ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
        EXPECT_EQ(playlist.readAll(),
                  "#EXTM3U\n#EXTINF:-1,News #EXTINF:-1,Injected\n" + c.url.toUtf8() + '\n');
        // Only the latest hand-off is kept.
        EXPECT_EQ(QDir(handoff()).entryList(QDir::Files).size(), 1);
    }
    // Plain addresses stay on the command line.
    for (const QString& plain :
         {u"http://127.0.0.1:9/movie/list.m3u"_s, u"rtsp://127.0.0.1:9/cam?quality=hd"_s})
        EXPECT_FALSE(DesktopExternalPlayer::carriesCredentials(plain)) << plain.toStdString();
}

TEST_F(PlayerPrograms, WhatIsRefusedAndWhatGoesToTheDesktopWithoutAPlayer) {
    QList<QUrl> handed;
    const auto desktop = [&](const QUrl& url) {
        handed.append(url);
        return true;
    };
    struct Case {
        const char* name;
        QString url;
        bool opens;
        QString handedTo; // empty: nothing reaches the desktop
    };
    const Case cases[] = {
        {"an option in disguise", u"-x"_s, false, {}},
        {"an option with a value", u"--script=/tmp/evil.lua"_s, false, {}},
        {"a scheme no player takes", u"ftp://127.0.0.1/a.mkv"_s, false, {}},
        {"a stream without a player", u"http://127.0.0.1:9/a.ts"_s, false, {}},
        {"a file address", u"file:///tmp/film.mkv"_s, true, u"file:///tmp/film.mkv"_s},
        {"a plain path", u"/tmp/film.mkv"_s, true, u"file:///tmp/film.mkv"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        bool opened = true;
        QString error;
        try {
            test::runTask(player(desktop).open(c.url, u"T"_s));
        } catch (const std::exception& e) {
            opened = false;
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(opened, c.opens) << error.toStdString();
        EXPECT_EQ(handed.isEmpty() ? QString() : handed.first().toString(), c.handedTo);
    }
    // With a player, an option is still refused before anything starts.
    install(u"zmpv"_s);
    EXPECT_THROW(test::runTask(player(desktop).open(u"-x"_s, u"T"_s)), std::exception);
    EXPECT_FALSE(QFileInfo::exists(record(u"zmpv"_s)));
}

} // namespace
} // namespace zelv
