// A first sync that fails, in the program's own window at each layout: the playlist served by
// nginx answers the add's probe and refuses the sync, so the source is stored and never synced.
// Its card names the failure, the banner says it without any internal prefix, home no longer
// says a first sync is in progress, and neither the sources screen nor its add sheet logs a
// binding loop.

#include "library/core/library_provider.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/secret_store.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"

#include <QFile>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The toolkit's warnings while it lives, passed on to the handler before it.
class QtWarnings {
public:
    QtWarnings() {
        s_self = this;
        m_previous = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings() {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList containing(const QString& text) {
        std::lock_guard lock(m_mutex);
        return m_lines.filter(text);
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (QtWarnings* self = s_self) {
            {
                std::lock_guard lock(self->m_mutex);
                self->m_lines.append(text);
            }
            if (self->m_previous) self->m_previous(type, context, text);
        }
    }
    static inline QtWarnings* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    QStringList m_lines;
};

QStringList visibleTexts(ScreenSession& session, const QString& name) {
    QStringList out;
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) out.append(item->property("text").toString());
    return out;
}

// Clicks the named field and types the text into it as a user would; on the television a
// field first takes the focus and select starts the editing.
bool typeInto(ScreenSession& session, const QString& name, const QString& text, bool tv) {
    QQuickItem* field = nullptr;
    if (!ScreenSession::waitFor([&] { return (field = visibleItem(session, name)) != nullptr; }, 5000))
        return false;
    session.click(field);
    if (tv) {
        session.settle();
        if (!field->property("editing").toBool()) session.key(Qt::Key_Return);
    }
    for (QChar c : text)
        QTest::keyClick(session.window(), c.toLatin1());
    return ScreenSession::waitFor([&] { return field->property("text").toString().endsWith(text); }, 5000);
}

bool clickVisible(ScreenSession& session, const QString& name) {
    QQuickItem* item = nullptr;
    if (!ScreenSession::waitFor([&] { return (item = visibleItem(session, name)) != nullptr; }, 5000))
        return false;
    session.click(item);
    return true;
}

// Opens the add sheet; the television asks first how the source comes in.
bool openAddSheet(ScreenSession& session, bool tv) {
    if (tv) {
        if (!clickVisible(session, u"sourcesTvAdd"_s) || !waitVisible(session, u"sourcesAddChoice"_s))
            return false;
        if (!clickVisible(session, u"sourcesAddManual"_s)) return false;
    } else if (!clickVisible(session, u"sourcesAdd"_s)) {
        return false;
    }
    return waitVisible(session, u"addSourceSheet"_s);
}

struct Layout {
    QString name;
    QString ui;
    QSize size;
};
const Layout kLayouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                           {u"phone"_s, u"desktop"_s, {412, 915}},
                           {u"tv"_s, u"tv"_s, {1920, 1080}}};

} // namespace

TEST(FirstSyncFailure, TheSourceShowsItsFailureOnItsCardAndInTheBannerAtEveryLayout) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    // The probe's ranged request is answered, the sync's whole one refused.
    test::NginxServer nginx(u"location ~ flaky\\.m3u$ { if ($http_range = \"\") { return 503; } }\n"_s);
    {
        QFile f(nginx.root() + u"/flaky.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/live/1.ts\n");
    }
    const QString failure = u"Failed to fetch M3U (503)"_s;
    for (const Layout& l : kLayouts) {
        const QString& layout = l.name;
        SCOPED_TRACE(layout.toStdString());
        QtWarnings warnings;
        ScreenSession session({.layout = l.ui, .size = l.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        const IptvSource added =
            test::runTask(library->sources().addM3uSource(u"News"_s, nginx.url(u"flaky.m3u"_s)));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                return library->sync().sourceSyncError(added.id()) &&
                       !library->isSourceSyncActivity(added.id());
            },
            60000));
        EXPECT_FALSE(library->sources().sourceById(added.id())->lastSyncedAt());

        session.router().push(u"/sources"_s);
        ASSERT_TRUE(waitVisible(session, u"SourcesScreen"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return visibleTexts(session, u"sourceSubtitle"_s) == QStringList{u"M3U playlist · "_s + failure};
        })) << visibleTexts(session, u"sourceSubtitle"_s).join(u" | "_s).toStdString();
        ASSERT_TRUE(waitVisible(session, u"sourcesErrorBanner"_s));
        EXPECT_EQ(visibleText(session, u"sourcesErrorText"_s), failure);
        session.settle();
        session.screenshot(u"first-sync-failed-sources-"_s + layout);
        // The add sheet over it, in the modal frame of the layout, lays out without a loop.
        if (l.ui == u"tv"_s) {
            // The television asks first how the source comes in.
            session.click(visibleItem(session, u"sourcesTvAdd"_s));
            ASSERT_TRUE(waitVisible(session, u"sourcesAddChoice"_s));
            session.click(visibleItem(session, u"sourcesAddManual"_s));
        } else {
            session.click(visibleItem(session, u"sourcesAdd"_s));
        }
        ASSERT_TRUE(waitVisible(session, u"addSourceSheet"_s));
        session.settle();
        session.key(Qt::Key_Escape);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !visibleItem(session, u"addSourceSheet"_s); }));

        session.router().push(u"/home"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
        // The first-sync notice went with the sync: nothing is in progress any more.
        ASSERT_TRUE(waitVisible(session, u"EmptyHome"_s)) << "home still waits for a first sync";
        session.settle();
        session.screenshot(u"first-sync-failed-home-"_s + layout);
        EXPECT_TRUE(warnings.containing(u"Binding loop"_s).isEmpty())
            << warnings.containing(u"Binding loop"_s).join(u'\n').toStdString();
    }
}

// A desktop whose keyring is away: the sources screen adds a playlist whose address carries
// nothing and lists its channels; an Xtream login is refused with the keyring's message, the
// form keeping what was typed. Home and the sources screen are shown after each.
TEST(FirstRunWithoutKeyring, APlaylistIsAddedAndAnXtreamLoginRefusedInTheWindowAtEveryLayout) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    test::NginxServer nginx;
    {
        QFile f(nginx.root() + u"/free.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/live/1.ts\n"
                "#EXTINF:-1 group-title=\"Sport\",Sport One\nhttp://127.0.0.1:9/live/2.ts\n");
    }
    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    for (const Layout& l : kLayouts) {
        const QString& layout = l.name;
        SCOPED_TRACE(layout.toStdString());
        const bool tv = l.ui == u"tv";
        ScreenSession session({.layout = l.ui, .size = l.size});
        auto memory = std::dynamic_pointer_cast<MemorySecretStore>(SecretStore::instance());
        ASSERT_TRUE(memory);
        memory->setUnavailableForTesting(u"no keyring on this desktop"_s);
        const auto keyringBack = qScopeGuard([&] { memory->setUnavailableForTesting(std::nullopt); });
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();

        session.router().push(u"/sources"_s);
        ASSERT_TRUE(waitVisible(session, u"SourcesScreen"_s));
        ASSERT_TRUE(openAddSheet(session, tv));
        ASSERT_TRUE(clickVisible(session, u"sourceType_m3u"_s));
        ASSERT_TRUE(typeInto(session, u"field_playlist_input"_s, nginx.url(u"free.m3u"_s), tv));
        ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return visibleItem(session, u"addSourceSheet"_s) == nullptr; }, 60000))
            << visibleText(session, u"addSourceError"_s).toStdString();
        ASSERT_EQ(library->sources().sources().size(), 1);
        const QString added = library->sources().sources().first().id();
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                const std::optional<IptvSource> s = library->sources().sourceById(added);
                return s && s->lastSyncedAt() && !library->isSourceSyncActivity(added);
            },
            60000));
        EXPECT_EQ(test::runTask(library->liveDb().countChannels(added)), 2);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return visibleTexts(session, u"sourceSubtitle"_s) == QStringList{u"M3U playlist · 2 channels"_s};
        })) << visibleTexts(session, u"sourceSubtitle"_s).join(u" | "_s).toStdString();
        EXPECT_FALSE(visibleItem(session, u"sourcesErrorBanner"_s));
        session.settle();
        session.screenshot(u"no-keyring-sources-"_s + layout);

        // An Xtream login needs the keyring: refused, the form as it was typed, nothing added.
        ASSERT_TRUE(openAddSheet(session, tv));
        ASSERT_TRUE(clickVisible(session, u"sourceType_xtream"_s));
        ASSERT_TRUE(typeInto(session, u"field_server_input"_s, xtream.baseUrl(), tv));
        ASSERT_TRUE(typeInto(session, u"field_user_input"_s, u"alice"_s, tv));
        ASSERT_TRUE(typeInto(session, u"field_secret_input"_s, u"s3cret"_s, tv));
        ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                return visibleText(session, u"addSourceError"_s)
                    .startsWith(u"Secure storage is unavailable"_s);
            },
            30000))
            << visibleText(session, u"addSourceError"_s).toStdString();
        EXPECT_EQ(visibleItem(session, u"field_user_input"_s)->property("text").toString(), u"alice"_s);
        EXPECT_EQ(library->sources().sources().size(), 1);
        session.settle();
        session.screenshot(u"no-keyring-xtream-refused-"_s + layout);
        // Back ends the editing of the field first (television), then closes the sheet.
        for (int i = 0; i < 3 && visibleItem(session, u"addSourceSheet"_s); ++i) {
            session.key(Qt::Key_Escape);
            session.settle();
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !visibleItem(session, u"addSourceSheet"_s); }));

        session.router().push(u"/home"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
        session.settle();
        session.screenshot(u"no-keyring-home-"_s + layout);
    }
}
