// The diagnostics page through the program's own window: with logging on, an Xtream source and
// a proxy with passwords leave neither in the copied log nor in the shared file; the folders open
// through the system's opener (a stub xdg-open on PATH records what it was given).

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "ui/screens/settings/diagnostics_page_view.h"
#include "ui/widgets/app_messenger.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::clickVisible;
using test::snackbar;
using test::typeInto;

namespace {

// Neither the secret nor its percent-encoded form.
bool holds(const QString& text, const QString& secret) {
    // True when either form occurs, so callers expect false. Encoding changes the test's
    // passwords: "Xs3cret+pw/1" becomes "Xs3cret%2Bpw%2F1" and "Pr0xy&pass" becomes
    // "Pr0xy%26pass", so a search for the raw text alone would miss them inside a URL.
    return text.contains(secret) || text.contains(QString::fromUtf8(QUrl::toPercentEncoding(secret)));
}

} // namespace

// The order matters: logging is on before the passwords are used, so lines about them can reach
// the log, and the logs are cleared last because the copy and share steps read them.
TEST(SettingsDiagnostics, CopiedAndSharedLogsHoldNoSecretsAndFoldersOpen) {
    // The opener: a stub xdg-open first on PATH.
    QTemporaryDir bin;
    const QString record = bin.filePath(u"opened.txt"_s);
    {
        QFile stub(bin.filePath(u"xdg-open"_s));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // Appending gives one line per opening, so the line count tells how often the opener ran
        // and the last line is the newest. The single quotes keep the shell from splitting or
        // expanding the path.
        stub.write(QByteArray("#!/bin/sh\necho \"$1\" >> '") + record.toUtf8() + "'\n");
        // Closing flushes the script to disk, and Linux refuses to execute a file that is still
        // open for writing.
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
    // Reads the record afresh on each call, since another process writes it. Until the stub first
    // runs there is no file, which counts as an empty list.
    auto opened = [&] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList{};
    };

    test::FakeXtreamServer xtream;
    const QString xtreamSecret = u"Xs3cret+pw/1"_s;
    xtream.setAccount("ann", xtreamSecret.toStdString());
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();

    session.router().go(u"/settings/diagnostics"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"SettingsDiagnosticsTab"_s) != nullptr; }));
    // The log is one instance for the whole process and may already be on, so the switch is
    // clicked only when it is off.
    if (!ZelvLog::instance().enabled()) {
        ASSERT_TRUE(clickVisible(session, u"diagnosticsLogging"_s));
        ASSERT_TRUE(ScreenSession::waitFor([] { return ZelvLog::instance().enabled(); }));
    }
    try {
        test::runTask(library->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Panel"_s, u"ann"_s,
                                                         xtreamSecret));
    } catch (...) {
        // The source's sync may fail against the small fake; its log lines are what counts.
    }
    const QString proxySecret = u"Pr0xy&pass"_s;
    test::runTask(library->saveProxySettings(ProxySettings({.enabled = true,
                                                            .host = u"127.0.0.1"_s,
                                                            .port = 9,
                                                            .username = u"bob"_s,
                                                            .password = proxySecret})));
    // Puts the encoded password in the log by hand, so the checks don't depend on what the sync
    // logged. "source url" is the marker: finding it proves this line reached the output, where an
    // empty log would pass the secret checks for nothing.
    ZelvLog::i(u"test", u"source url "_s + xtream.baseUrl() + u"/player_api.php?username=ann&password="_s +
                            QString::fromUtf8(QUrl::toPercentEncoding(xtreamSecret)));
    session.screenshot(u"settings-diagnostics-desktop"_s);

    ASSERT_TRUE(clickVisible(session, u"diagnosticsCopyLog"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [] { return AppMessenger::instance().text() == u"Log copied to clipboard"_s; }));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_FALSE(copied.isEmpty());
    EXPECT_TRUE(copied.contains(u"source url"_s));
    EXPECT_FALSE(holds(copied, xtreamSecret));
    EXPECT_FALSE(holds(copied, proxySecret));

    // Share copies the log as well as writing the file.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(clickVisible(session, u"diagnosticsShareLog"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !opened().isEmpty(); }, 20000));
    // The clipboard was emptied before the click, so the marker found here comes from Share and
    // not from the earlier copy.
    const QString sharedCopy = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(sharedCopy.contains(u"source url"_s));
    EXPECT_FALSE(holds(sharedCopy, xtreamSecret));
    const QString sharedFolder = QUrl(opened().last()).toLocalFile();
    QFile shared(QDir(sharedFolder).filePath(u"zelv-diagnostics.log"_s));
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly)) << shared.fileName().toStdString();
    const QString sharedText = QString::fromUtf8(shared.readAll());
    EXPECT_TRUE(sharedText.contains(u"source url"_s));
    EXPECT_FALSE(holds(sharedText, xtreamSecret));
    EXPECT_FALSE(holds(sharedText, proxySecret));
    // Masks out all but the two read bits; an empty result means neither group nor others can read
    // the file.
    EXPECT_EQ(shared.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});

    // Sharing has already left a line in the record, so the wait is for growth, not for a
    // non-empty list.
    const int before = opened().size();
    ASSERT_TRUE(clickVisible(session, u"diagnosticsOpenFolder"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return opened().size() > before; }, 20000));
    EXPECT_TRUE(QFileInfo(QUrl(opened().last()).toLocalFile()).isDir());

    ASSERT_TRUE(clickVisible(session, u"diagnosticsClearLogs"_s));
    ASSERT_TRUE(ScreenSession::waitFor([] { return AppMessenger::instance().text() == u"Logs cleared"_s; }));
    // Read without another wait: the figure must already be zero when the message appears.
    EXPECT_EQ(visibleItem(session, u"diagnosticsStorageUsed"_s)->property("text").toString(),
              u"Storage used: 0 B"_s);
    // The environment belongs to the process, and the stub's folder is deleted when this test
    // ends.
    qputenv("PATH", oldPath);
    // The proxy record lives in the process's memory secrets; the next test starts without it.
    test::runTask(library->saveProxySettings(ProxySettings()));
}

TEST(DiagnosticsPageView, Bytes) {
    // Negative sizes count as zero. 1536 / 1024 gives "1.5 KB", while 10240 gives "10 KB" with no
    // decimal. 1048575 is one byte short of a megabyte, so it stays in KB and rounds to 1024. GB
    // is the largest unit here: 5 << 40 bytes is 5120 GB.
    const QList<std::pair<int64_t, QString>> cases = {
        {0, u"0 B"_s},           {-5, u"0 B"_s},           {1023, u"1023 B"_s},
        {1024, u"1.0 KB"_s},     {1536, u"1.5 KB"_s},      {10240, u"10 KB"_s},
        {1048575, u"1024 KB"_s}, {5LL << 30, u"5.0 GB"_s}, {5LL << 40, u"5120 GB"_s},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(DiagnosticsPageView::formatBytes(bytes), text) << bytes;
}
