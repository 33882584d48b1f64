// The built program's command line: help, version and mistakes answered without a window or a
// profile, and a link given as an argument gone from the process list once read.

#include "app/startup/command_line.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// A home of its own with nothing in it, and no display: a window or a profile would show.
QProcessEnvironment bareEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home.path() + u"/cache"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    return env;
}

QStringList entriesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

TEST(ProgramCommandLine, HelpVersionAndMistakesOpenNothing) {
    struct Case {
        QStringList args;
        int exitCode;
        QString stdoutStart; // empty: nothing on standard output
        QString stderrStart; // empty: nothing on standard error
    };
    const QString version = u"zelv "_s + QStringLiteral(ZELV_VERSION);
    const Case cases[] = {
        {{u"--help"_s}, 0, u"Usage: zelv [options] [link]"_s, {}},
        {{u"-h"_s}, 0, u"Usage: zelv [options] [link]"_s, {}},
        {{u"zelv://add?type=m3u&url=http://127.0.0.1:9/x.m3u"_s, u"--help"_s}, 0, u"Usage: zelv"_s, {}},
        {{u"--version"_s}, 0, version + u'\n', {}},
        {{u"--bogus"_s}, 2, {}, u"zelv: Unknown option 'bogus'.\n\nUsage: zelv [options] [link]"_s},
        {{u"-x"_s, u"--help"_s}, 2, {}, u"zelv: Unknown option 'x'.\n\nUsage: zelv"_s},
        {{u"-platform"_s}, 2, {}, u"zelv: Missing value after '-platform'.\n\nUsage: zelv"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess zelv;
        zelv.setProcessEnvironment(bareEnvironment(home));
        zelv.start(QStringLiteral(ZELV_PROGRAM), c.args);
        ASSERT_TRUE(zelv.waitForFinished(60000));
        EXPECT_EQ(zelv.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(zelv.exitCode(), c.exitCode);
        const QString out = QString::fromUtf8(zelv.readAllStandardOutput());
        const QString err = QString::fromUtf8(zelv.readAllStandardError());
        if (c.stdoutStart.isEmpty())
            EXPECT_EQ(out, QString());
        else
            EXPECT_TRUE(out.startsWith(c.stdoutStart)) << out.toStdString();
        if (c.stderrStart.isEmpty())
            EXPECT_EQ(err, QString());
        else
            EXPECT_TRUE(err.startsWith(c.stderrStart)) << err.toStdString();
        // The usage names the options and the link, never the toolkit's hidden ones.
        const QString both = out + err;
        const QString usage = both.mid(both.indexOf(u"Usage:"_s));
        if (c.exitCode != 0 || c.args.contains(u"--help"_s) || c.args.contains(u"-h"_s)) {
            EXPECT_TRUE(usage.contains(u"-h, --help"_s)) << usage.toStdString();
            EXPECT_TRUE(usage.contains(u"--version"_s)) << usage.toStdString();
            EXPECT_FALSE(usage.contains(u"platform"_s)) << usage.toStdString();
        }
        EXPECT_EQ(entriesUnder(home.path()), QStringList{});
    }
}

// The program started as the desktop's link handler, with an Xtream password in the link: once
// it runs, the process list shows no trace of the link, and its log never shows the password.
TEST(ProgramCommandLine, ALinkArgumentIsGoneFromTheProcessList) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = bareEnvironment(home);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"ZELV_SECRET_BACKEND"_s, u"memory"_s);
    QDir(home.path()).mkpath(u"run"_s);
    QFile::setPermissions(home.path() + u"/run"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(u"XDG_RUNTIME_DIR"_s, home.path() + u"/run"_s);
    const QString password = u"Cmd-Secret-5512"_s;
    const QString link =
        u"zelv://add?type=xtream&name=Paid&server=http://127.0.0.1:9&username=cmduser&password="_s + password;
    QProcess zelv;
    zelv.setProcessEnvironment(env);
    zelv.setProcessChannelMode(QProcess::MergedChannels);
    zelv.start(QStringLiteral(ZELV_PROGRAM), {u"-platform"_s, u"offscreen"_s, link});
    ASSERT_TRUE(zelv.waitForStarted(30000));
    // Its first line comes after the arguments were read and wiped.
    QByteArray output;
    while (output.isEmpty() && zelv.state() == QProcess::Running && zelv.waitForReadyRead(60000))
        output += zelv.readAll();
    ASSERT_FALSE(output.isEmpty()) << "the program printed nothing";
    ASSERT_EQ(zelv.state(), QProcess::Running) << output.toStdString();
    QFile cmdline(u"/proc/"_s + QString::number(zelv.processId()) + u"/cmdline"_s);
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray shown = cmdline.readAll();
    EXPECT_FALSE(shown.contains(password.toUtf8())) << shown.toStdString();
    EXPECT_FALSE(shown.contains("zelv://")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QByteArray(ZELV_PROGRAM))) << shown.toStdString();
    // The toolkit's own options stay for it.
    EXPECT_TRUE(shown.contains(QByteArray("-platform\0offscreen", 18))) << shown.toStdString();

    ::kill(pid_t(zelv.processId()), SIGTERM);
    ASSERT_TRUE(zelv.waitForFinished(60000));
    output += zelv.readAll();
    EXPECT_FALSE(output.contains(password.toUtf8())) << output.toStdString();
}

// The parser alone: what is a link, what is the toolkit's, and the argument memory wiped.
TEST(CommandLine, LinksAreTakenOutOfTheArguments) {
    const CommandLine line = parseCommandLine(
        {u"-platform"_s, u"xcb"_s, u"zelv://add?password=p"_s, u"--session=abc"_s, u"/tmp/film.mkv"_s});
    EXPECT_EQ(line.action, CommandLine::Action::run);
    EXPECT_EQ(line.launchArgs, (QStringList{u"zelv://add?password=p"_s, u"/tmp/film.mkv"_s}));

    char program[] = "zelv";
    char platform[] = "-platform";
    char xcb[] = "xcb";
    char linkText[] = "zelv://add?password=p";
    char file[] = "/tmp/film.mkv";
    char* argv[] = {program, platform, linkText, xcb, file, nullptr};
    int argc = 5;
    wipeLaunchArguments(argc, argv, line.launchArgs);
    ASSERT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "-platform");
    EXPECT_STREQ(argv[2], "xcb");
    EXPECT_EQ(argv[3], nullptr);
    for (const char c : linkText)
        EXPECT_EQ(c, '\0');
    for (const char c : file)
        EXPECT_EQ(c, '\0');
}

} // namespace
} // namespace zelv
