// Pairing and the phone remote between two programs in network namespaces of the test's own: a
// television (TV layout) shows its pairing page on the LAN address; a phone program opens the
// page's pair link, connects over the pinned key and sends its playlist and an Xtream account
// with its password, which the television imports and syncs with (a source the television's
// parental lock hides is neither listed nor counted to the phone); the Live tab's "Type on phone"
// then opens its phone remote, and the phone's browser (headless Chromium in the phone's
// namespace) types a search into the tab, tunes channel 2 (an HLS stream that plays), adds a
// magnet, and is refused after "New code". A peer of another subnet reaches neither server.
// Headless Chromium in the phone's namespace opens the pairing page by its PIN and adds a
// playlist by the page's form. Without a link, the phone types the television's address and
// PIN: the PIN proves the television's key before anything else is sent; a replace waits for
// the television's dialog, which names the phone; the phone sends, then gets sources and the
// television's sync settings.

#include "app/zelv_app_state.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/profiles/profile_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/sync_settings.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/stores/sources_export.h"
#include "support/child_test.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "support/test_lan.h"
#include "ui/screens/tv/phone_remote_entry.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

constexpr char kLinkVariable[] = "ZELV_TEST_PAIR_LINK";
constexpr char kKeyVariable[] = "ZELV_TEST_PAIR_KEY";
constexpr char kXtreamVariable[] = "ZELV_TEST_PAIR_XTREAM";

QString sourceId(LibraryProvider* library, const QString& name) {
    for (const IptvSource& s : library->sources().sources())
        if (s.name() == name) return s.id();
    return {};
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QObject* viewOf(ScreenSession& session, const QString& screen, const QString& view) {
    QQuickItem* item = visibleItem(session, screen);
    return item ? item->findChild<QObject*>(view) : nullptr;
}

QString focusedName(ScreenSession& session) {
    QQuickItem* item = session.window()->activeFocusItem();
    while (item && item->objectName().isEmpty())
        item = item->parentItem();
    return item ? item->objectName() : QString();
}

QString captured(const QString& output, const QString& key) {
    return QRegularExpression(key + u"=(.*)"_s).match(output).captured(1).trimmed();
}

MediaItem channel(int n, const QString& url) {
    MediaItem::Data d{.id = u"tv:ch"_s + QString::number(n),
                      .title = u"Channel "_s + QString::number(n),
                      .playUrl = url,
                      .kind = MediaKind::live,
                      .origin = MediaOrigin::iptvM3u};
    return MediaItem(d);
}

// A WebDriver session of headless Chromium inside the phone's namespace, driven over
// chromedriver's HTTP interface with curl from that namespace.
class PhoneBrowser {
public:
    static std::optional<QString> unavailableReason() {
        for (const char* program : {"chromium", "chromedriver", "zbarimg"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return u"needs "_s + QString::fromLatin1(program);
        return std::nullopt;
    }

    // spki: the base64 SHA-256 of the page's public key, the one certificate the browser takes.
    PhoneBrowser(const TestLan& lan, const QString& spki) : m_lan(lan) {
        m_driver.setProcessChannelMode(QProcess::MergedChannels);
        m_driver.start(lan.phoneLauncher().first(),
                       lan.phoneLauncher().mid(1) + QStringList{u"chromedriver"_s, u"--port=9515"_s});
        QByteArray seen;
        const QDeadlineTimer up(30000);
        while (!seen.contains("started successfully") && !up.hasExpired() &&
               m_driver.state() != QProcess::NotRunning) {
            m_driver.waitForReadyRead(100);
            seen += m_driver.readAll();
        }
        if (!seen.contains("started successfully")) {
            m_error = u"chromedriver did not start: "_s + QString::fromUtf8(seen);
            return;
        }
        const QJsonArray args = QJsonArray::fromStringList(
            {u"--headless=new"_s, u"--no-sandbox"_s, u"--disable-gpu"_s, u"--disable-dev-shm-usage"_s,
             u"--user-data-dir="_s + m_profile.path(), u"--ignore-certificate-errors-spki-list="_s + spki});
        const QJsonObject caps{
            {u"capabilities"_s,
             QJsonObject{
                 {u"alwaysMatch"_s,
                  QJsonObject{{u"goog:chromeOptions"_s,
                               QJsonObject{{u"binary"_s, QStandardPaths::findExecutable(u"chromium"_s)},
                                           {u"args"_s, args}}}}}}}};
        const QJsonObject answer = call(u"POST"_s, u"/session"_s, caps);
        m_session = answer.value(u"value"_s).toObject().value(u"sessionId"_s).toString();
        if (m_session.isEmpty())
            m_error = u"no browser session: "_s + QString::fromUtf8(QJsonDocument(answer).toJson());
    }
    ~PhoneBrowser() {
        if (!m_session.isEmpty()) call(u"DELETE"_s, u"/session/"_s + m_session, {});
        m_driver.terminate();
        if (!m_driver.waitForFinished(5000)) m_driver.kill();
    }

    const QString& error() const { return m_error; }
    void open(const QString& url) { command(u"POST"_s, u"/url"_s, {{u"url"_s, url}}); }
    // Typed and clicked through the page's own events: once the page has tried its app link in
    // a frame, a headless browser takes no synthetic input.
    void type(const QString& css, const QString& text) {
        command(u"POST"_s, u"/execute/sync"_s,
                {{u"script"_s, u"var e=document.querySelector(arguments[0]);e.focus();e.value=arguments[1];"
                               u"e.dispatchEvent(new Event('input',{bubbles:true}));"
                               u"e.dispatchEvent(new Event('change',{bubbles:true}));"_s},
                 {u"args"_s, QJsonArray{css, text}}});
    }
    void click(const QString& css) {
        command(u"POST"_s, u"/execute/sync"_s,
                {{u"script"_s, u"document.querySelector(arguments[0]).click();"_s},
                 {u"args"_s, QJsonArray{css}}});
    }
    // Real input, for pages without an app-link frame: the element's own click and keys.
    void typeKeys(const QString& css, const QString& text) {
        command(u"POST"_s, u"/element/"_s + element(css) + u"/value"_s, {{u"text"_s, text}});
    }
    void clear(const QString& css) {
        command(u"POST"_s, u"/element/"_s + element(css) + u"/clear"_s, QJsonObject());
    }
    void press(const QString& css) {
        command(u"POST"_s, u"/element/"_s + element(css) + u"/click"_s, QJsonObject());
    }
    QString script(const QString& body) {
        return command(u"POST"_s, u"/execute/sync"_s, {{u"script"_s, body}, {u"args"_s, QJsonArray()}})
            .toString();
    }
    // Until the script's answer is not empty, at most 30 s.
    QString waitFor(const QString& body) {
        const QDeadlineTimer deadline(30000);
        QString out;
        while ((out = script(body)).isEmpty() && !deadline.hasExpired())
            QThread::msleep(100);
        return out;
    }

private:
    QString element(const QString& css) {
        const QJsonObject found =
            command(u"POST"_s, u"/element"_s, {{u"using"_s, u"css selector"_s}, {u"value"_s, css}})
                .toObject();
        // The W3C key of an element reference.
        const QString id = found.value(u"element-6066-11e4-a52e-4f735466cecf"_s).toString();
        if (id.isEmpty())
            ADD_FAILURE() << css.toStdString() << ": " << QJsonDocument(found).toJson().toStdString();
        return id;
    }
    QJsonValue command(const QString& method, const QString& path, const QJsonObject& body) {
        const QJsonValue value = call(method, u"/session/"_s + m_session + path, body).value(u"value"_s);
        if (value.isObject() && value.toObject().contains(u"error"_s))
            ADD_FAILURE() << path.toStdString() << ": "
                          << value.toObject().value(u"message"_s).toString().toStdString();
        return value;
    }
    QJsonObject call(const QString& method, const QString& path, const QJsonObject& body) {
        QStringList args{u"curl"_s, u"-s"_s, u"--max-time"_s, u"60"_s, u"-X"_s, method};
        if (method == u"POST"_s)
            args << u"-H"_s << u"Content-Type: application/json"_s << u"--data-binary"_s
                 << QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
        args << u"http://127.0.0.1:9515"_s + path;
        return QJsonDocument::fromJson(m_lan.runOnPhone(args)).object();
    }

    const TestLan& m_lan;
    QProcess m_driver;
    QTemporaryDir m_profile;
    QString m_session;
    QString m_error;
};

} // namespace

// Inside the television's namespace: the pairing page until a source arrived, then the phone
// remote until channel 2 is tuned; the parent ends it.
TEST(DevicePairLanTvChild, PairsAndIsRemoteControlled) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under DevicePairLan.APhonePairsAndDrivesTheTelevision";
    // The Xtream panel the phone's account is on, as this device reaches it.
    FakeXtreamServer xtream;
    xtream.setAccount("viewer", "s3cret pass");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"}])");
    say(u"XTREAM="_s + xtream.baseUrl());
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}, .pairingOnLoopback = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    // A source the parental lock hides here: the phone is never told of it.
    NginxServer films;
    ASSERT_TRUE(writeFile(films.root() + u"/late.m3u"_s,
                          "#EXTM3U\n#EXTINF:-1 group-title=\"Late\",Late One\nhttp://127.0.0.1:9/1.ts\n"));
    runTask(session.library()->sources().addM3uSource(u"Late films"_s, films.url(u"late.m3u"_s)));
    ParentalLockProvider& lock = session.state()->parental();
    runTask(lock.setPin(u"1234"_s));
    runTask(lock.setHiddenSourceIds({session.library()->sources().sources().first().id()}));
    lock.lockSession();
    session.router().push(u"/tv/pair"_s);
    QObject* pairing = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        pairing = viewOf(session, u"TvPairingScreen"_s, u"tvPairingView"_s);
        return pairing && !pairing->property("qrPayload").toString().isEmpty();
    })) << (pairing ? pairing->property("error").toString().toStdString() : "no page");
    say(u"LINK="_s + pairing->property("qrPayload").toString());
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvPairingReady"_s) != nullptr; }, 120000));
    say(u"IMPORTED="_s + visibleText(session, u"tvPairingReadyTitle"_s));
    // The Xtream source came with its password: its sync logs in with it.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            for (const auto& r : xtream.seenRequests())
                if (r.username == "viewer") return true;
            return false;
        },
        120000))
        << "the television never synced the phone's Xtream source";
    for (const auto& r : xtream.seenRequests())
        if (r.username == "viewer") {
            say(u"XTREAM_LOGIN="_s + QString::fromStdString(r.username + ":" + r.password));
            break;
        }
    session.screenshot(u"lan-tv-pairing-ready"_s);
    // By keys: the ready pane offers the sync set-up first, Continue below it closes the page.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvPairingSetupSync"_s; }))
        << focusedName(session).toStdString();
    session.key(Qt::Key_Down);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvPairingContinue"_s; }));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"TvPairingScreen"_s) == nullptr; }));

    // Three HLS channels on the television's own nginx.
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    QList<MediaItem> channels;
    for (int n = 1; n <= 3; ++n) {
        const QString folder = u"ch"_s + QString::number(n);
        ASSERT_TRUE(makeHlsStream(nginx.root() + u'/' + folder, 30));
        channels.append(channel(n, nginx.url(folder + u"/master.m3u8"_s)));
    }
    session.state()->playback()->dvr().setLiveZapList(channels);
    // The Live tab's "Type on phone" button opens the remote.
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(waitVisible(session, u"iptvToolbarPhone"_s));
    ASSERT_TRUE(clickVisible(session, u"iptvToolbarPhone"_s));
    QObject* remote = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        remote = viewOf(session, u"TvRemoteScreen"_s, u"tvRemoteView"_s);
        return remote && !remote->property("remoteUri").toString().isEmpty();
    }));
    say(u"REMOTE="_s + remote->property("remoteUri").toString());
    // A search typed on the phone fills the tab's field.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"tvRemoteStatus"_s) == u"Search: \"News\""_s; }, 120000))
        << visibleText(session, u"tvRemoteStatus"_s).toStdString();
    say(u"SEARCHED="_s + session.find(u"tvToolbar"_s)->property("text").toString());
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"tvRemoteStatus"_s) == u"Tuned to channel 2"_s; }, 120000));
    session.screenshot(u"lan-tv-remote"_s);
    const auto& playing = session.state()->playback()->liveChannel();
    // It plays: libmpv reads channel 2's stream.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.state()->playback()->playing(); }, 60000));
    EXPECT_TRUE(nginx.accessLog().filter(u"GET /ch2/v0/seg"_s).size() > 0)
        << nginx.accessLog().join(u'\n').toStdString();
    say(u"TUNED="_s + (playing ? playing->id() : u"-"_s));
    // Then a magnet pasted on the phone joins the library's torrents.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"tvRemoteStatus"_s) == u"URL added from phone"_s; }, 120000))
        << visibleText(session, u"tvRemoteStatus"_s).toStdString();
    const QList<MediaItem> local = session.library()->localMedia();
    say(u"ADDED="_s +
        (local.isEmpty() ? u"-"_s
                         : local.first().title() + u" / "_s + local.first().subtitle().value_or(QString())));
    // "New code" by keys: the phone's page now holds a stale token.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvRemoteCopyUrl"_s; }))
        << focusedName(session).toStdString();
    session.key(Qt::Key_Down);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvRemoteNewCode"_s; }));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"tvRemoteStatus"_s) == u"New code ready"_s; }));
    say(u"NEWCODE=1"_s);
    // Stays up until the parent ends it.
    ScreenSession::waitFor([] { return false; }, 120000);
}

// Inside the phone's namespace: the pair link opens the client page, which sends the phone's
// playlist source to the television in a merge.
TEST(DevicePairLanPhoneChild, SendsItsSource) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under DevicePairLan.APhonePairsAndDrivesTheTelevision";
    NginxServer nginx;
    {
        QFile f(nginx.root() + u"/list.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/1.ts\n");
    }
    const QString link = qEnvironmentVariable(kLinkVariable);
    ScreenSession session({.size = {412, 915}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    runTask(session.library()->sources().addM3uSource(u"Phone list"_s, nginx.url(u"list.m3u"_s)));
    {
        // An Xtream account restored here from a file, its password with it.
        IptvSource::Fields f;
        f.id = u"phone-xtream"_s;
        f.name = u"Phone Xtream"_s;
        f.type = IptvSourceType::xtream;
        f.createdAt = DateTime::utc(2026, 1, 1);
        f.serverUrl = qEnvironmentVariable(kXtreamVariable);
        f.username = u"viewer"_s;
        f.password = u"s3cret pass"_s;
        runTask(session.library()->sources().importSourcesDocument(
            SourcesExportDocument(1, DateTime::utc(2026, 1, 1), SourcesSecretsMode::plaintext,
                                  {IptvSource(std::move(f))}, std::nullopt),
            SourcesImportMode::merge, std::nullopt));
    }
    // The link arrives as the platform hands it to the running program (the camera's scan).
    EXPECT_TRUE(session.state()->didPushRouteInformation(link));

    QObject* view = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            view = viewOf(session, u"DevicePairClientScreen"_s, u"devicePairClientView"_s);
            return view &&
                   (view->property("connected").toBool() || !view->property("error").toString().isEmpty());
        },
        60000));
    ASSERT_TRUE(view->property("connected").toBool()) << view->property("error").toString().toStdString();
    EXPECT_EQ(view->property("address").toString().section(u':', 0, 0), u"192.168.77.1"_s);
    EXPECT_EQ(visibleText(session, u"devicePairHostCount"_s), u"Other device has 0 sources"_s);
    session.settle();
    session.screenshot(u"lan-phone-pair-choose"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairSend"_s));
    ASSERT_TRUE(waitVisible(session, u"devicePairPush"_s));
    EXPECT_EQ(visibleText(session, u"devicePairSelectedCount"_s), u"2 of 2 selected"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairPush"_s));
    ASSERT_TRUE(waitVisible(session, u"devicePairConfirm"_s));
    // Into the television's own profile, as a merge.
    ASSERT_TRUE(clickVisible(session, u"devicePairNewProfile"_s));
    session.settle();
    session.screenshot(u"lan-phone-pair-confirm"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairConfirmTransfer"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return visibleText(session, u"devicePairStatus"_s)
                       .startsWith(u"Pushed 2 sources to the other device"_s) ||
                   !view->property("error").toString().isEmpty();
        },
        60000))
        << visibleText(session, u"devicePairStatus"_s).toStdString();
    EXPECT_EQ(view->property("error").toString(), QString());
    EXPECT_EQ(visibleText(session, u"devicePairHostCount"_s), u"Other device has 2 sources"_s);
    session.screenshot(u"lan-phone-pair-done"_s);
    say(u"PUSHED"_s);
}

TEST(DevicePairLan, APhonePairsAndDrivesTheTelevision) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    ChildTest tv(u"DevicePairLanTvChild.PairsAndIsRemoteControlled"_s,
                 QProcessEnvironment::systemEnvironment(), lan.tvLauncher());
    ASSERT_TRUE(tv.started());
    ASSERT_TRUE(tv.waitForOutput("LINK=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    const QString link = captured(tv.outputText(), u"LINK"_s);
    const QUrlQuery query(QUrl(link).query());
    // The LAN address, never the container bridge or the VPN.
    EXPECT_EQ(query.queryItemValue(u"h"_s), u"192.168.77.1"_s) << link.toStdString();
    EXPECT_EQ(query.queryItemValue(u"f"_s).size(), 43);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLinkVariable), link);
    env.insert(QString::fromLatin1(kXtreamVariable), captured(tv.outputText(), u"XTREAM"_s));
    ChildTest phone(u"DevicePairLanPhoneChild.SendsItsSource"_s, env, lan.phoneLauncher());
    ASSERT_TRUE(phone.started());
    EXPECT_TRUE(phone.waitForOutput("PUSHED")) << phone.outputText().toStdString();
    EXPECT_EQ(phone.finish(), 0) << phone.outputText().toStdString();

    ASSERT_TRUE(tv.waitForOutput("REMOTE=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    EXPECT_EQ(captured(tv.outputText(), u"IMPORTED"_s), u"Imported 2 sources from phone"_s);
    ASSERT_TRUE(tv.waitForOutput("XTREAM_LOGIN=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    EXPECT_EQ(captured(tv.outputText(), u"XTREAM_LOGIN"_s), u"viewer:s3cret pass"_s);
    const QUrl remote(captured(tv.outputText(), u"REMOTE"_s));
    EXPECT_EQ(remote.host(), u"192.168.77.1"_s) << remote.toString().toStdString();
    const QString token = QUrlQuery(remote.query()).queryItemValue(u"t"_s, QUrl::FullyDecoded);
    const auto curl = [&](const QStringList& args) {
        return QString::fromLatin1(
            lan.runOnPhone(QStringList{u"curl"_s, u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s,
                                       u"%{http_code}"_s, u"--max-time"_s, u"20"_s} +
                           args));
    };
    const QString api = u"http://192.168.77.1:%1/api/remote"_s.arg(remote.port());
    const QString channel2 = u"{\"token\":\""_s + token + u"\",\"kind\":\"channel\",\"value\":\"2\"}"_s;
    const QStringList post = {u"-H"_s, u"Content-Type: application/json"_s, u"--data"_s, channel2, api};
    EXPECT_EQ(curl({remote.toString()}), u"200"_s) << "the remote page";
    EXPECT_EQ(curl(QStringList{u"--interface"_s, QString::fromLatin1(TestLan::kOtherSubnet)} + post),
              u"000"_s)
        << "a peer of another subnet";
    // The phone's browser on the remote page: a search typed and sent by Enter, then the Channel
    // tab, 2 typed, Send.
    if (const auto why = PhoneBrowser::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    PhoneBrowser browser(lan, QString());
    ASSERT_TRUE(browser.error().isEmpty()) << browser.error().toStdString();
    browser.open(remote.toString());
    browser.typeKeys(u"#searchField"_s, u"News\uE007"_s);
    ASSERT_TRUE(tv.waitForOutput("SEARCHED=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    EXPECT_EQ(captured(tv.outputText(), u"SEARCHED"_s), u"News"_s);
    browser.press(u"button[data-panel=channel]"_s);
    browser.typeKeys(u"#channelField"_s, u"2"_s);
    browser.press(u"#channelSend"_s);
    EXPECT_EQ(browser.waitFor(u"var s=document.getElementById('status');"
                              u"return s.className==='ok'||s.className==='err'?s.textContent:'';"_s),
              u"Sent to TV."_s);
    EXPECT_EQ(browser.script(u"return document.getElementById('last').textContent;"_s), u"Last sent: 2"_s);
    ASSERT_TRUE(tv.waitForOutput("TUNED=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    EXPECT_EQ(captured(tv.outputText(), u"TUNED"_s), u"tv:ch2"_s);
    // A magnet by the Paste tab.
    browser.press(u"button[data-panel=paste]"_s);
    browser.typeKeys(u"#pasteField"_s,
                     u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Sintel"_s);
    browser.press(u"#pasteSend"_s);
    EXPECT_EQ(browser.waitFor(u"var s=document.getElementById('status');"
                              u"return s.className==='ok'||s.className==='err'?s.textContent:'';"_s),
              u"Sent to TV."_s);
    ASSERT_TRUE(tv.waitForOutput("ADDED=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    EXPECT_EQ(captured(tv.outputText(), u"ADDED"_s), u"Sintel / Magnet"_s);
    // After "New code" on the television the open page is refused.
    ASSERT_TRUE(tv.waitForOutput("NEWCODE=")) << tv.outputText().toStdString();
    browser.press(u"button[data-panel=channel]"_s);
    browser.clear(u"#channelField"_s);
    browser.typeKeys(u"#channelField"_s, u"3"_s);
    browser.press(u"#channelSend"_s);
    EXPECT_EQ(browser.waitFor(u"var s=document.getElementById('status');"
                              u"return s.className==='err'?s.textContent:'';"_s),
              u"Invalid or expired token"_s);
}

// Inside the television's namespace: its own playlist, the pairing page with its codes (and its
// key's fingerprint) until a source arrived; the page then stays up for the phone's pull.
TEST(DevicePairLanTypedTvChild, ShowsItsCodesAndServesThePhone) {
    if (!isChildTestRun())
        GTEST_SKIP() << "runs only under DevicePairLan.APhoneTypesTheTelevisionsAddressAndPin";
    NginxServer nginx;
    ASSERT_TRUE(writeFile(nginx.root() + u"/tv.m3u"_s,
                          "#EXTM3U\n#EXTINF:-1 group-title=\"TV\",TV One\nhttp://127.0.0.1:9/1.ts\n"));
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}, .pairingOnLoopback = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    runTask(session.library()->sources().addM3uSource(u"TV list"_s, nginx.url(u"/tv.m3u"_s)));
    // This profile syncs through a WebDAV folder; a pull may take its settings along.
    runTask(session.state()->profiles().updateSyncSettings(SyncSettings().copyWith(
        {.backend = SyncBackend::webdav, .webdavUrl = u"https://dav.home.test/remote.php/dav/files/tv"_s})));
    session.router().push(u"/tv/pair"_s);
    QObject* pairing = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        pairing = viewOf(session, u"TvPairingScreen"_s, u"tvPairingView"_s);
        return pairing && !pairing->property("qrPayload").toString().isEmpty();
    })) << (pairing ? pairing->property("error").toString().toStdString() : "no page");
    say(u"KEY="_s + visibleText(session, u"tvPairingKey"_s));
    say(u"LINK="_s + pairing->property("qrPayload").toString());
    // The phone's replace waits for this device's yes; Back declines it.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"shellDialog"_s) != nullptr; }, 120000));
    say(u"ASKED="_s + visibleText(session, u"shellDialogBody"_s));
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvPairingReady"_s) != nullptr; }, 120000));
    say(u"IMPORTED="_s + visibleText(session, u"tvPairingReadyTitle"_s));
    QStringList names;
    for (const IptvSource& s : session.library()->sources().sources())
        names << s.name();
    say(u"SOURCES="_s + names.join(u','));
    // The pull with the sync settings asks this device's yes too; allowed.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"shellDialog"_s) != nullptr; }, 120000));
    say(u"ASKED2="_s + visibleText(session, u"shellDialogBody"_s));
    session.click(session.find(u"sourceAddConfirm"_s));
    // Stays up (serving the pull) until the parent ends it.
    ScreenSession::waitFor([] { return false; }, 120000);
}

// Inside the phone's namespace: no link at hand, so the settings' "Connect with PIN" page takes
// the television's address, port and PIN as typed. The PIN proves the television's key before
// the PIN itself is sent; the phone sends one of its two sources (after trying none), then gets
// the television's sources (after trying none).
TEST(DevicePairLanTypedPhoneChild, TypesTheAddressAndPinSendsAndPulls) {
    if (!isChildTestRun())
        GTEST_SKIP() << "runs only under DevicePairLan.APhoneTypesTheTelevisionsAddressAndPin";
    NginxServer nginx;
    ASSERT_TRUE(writeFile(nginx.root() + u"/list.m3u"_s,
                          "#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/1.ts\n"));
    ASSERT_TRUE(writeFile(nginx.root() + u"/two.m3u"_s,
                          "#EXTM3U\n#EXTINF:-1 group-title=\"Film\",Film One\nhttp://127.0.0.1:9/2.ts\n"));
    const QUrlQuery link(QUrl(qEnvironmentVariable(kLinkVariable)).query());
    const QString port = link.queryItemValue(u"p"_s);
    const QString pin = link.queryItemValue(u"c"_s);
    ScreenSession session({.size = {412, 915}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    runTask(lib->sources().addM3uSource(u"Phone list"_s, nginx.url(u"list.m3u"_s)));
    runTask(lib->sources().addM3uSource(u"Phone two"_s, nginx.url(u"/two.m3u"_s)));

    session.router().go(u"/settings/profiles"_s);
    ASSERT_TRUE(clickVisible(session, u"sourcesPairManual"_s));
    ASSERT_TRUE(waitVisible(session, u"DevicePairManualScreen"_s));
    // Nothing typed: it says what is missing and stays.
    ASSERT_TRUE(clickVisible(session, u"devicePairManualContinue"_s));
    ASSERT_TRUE(ScreenSession::waitFor([] { return snackbar() == u"Enter the host address and PIN"_s; }));
    EXPECT_NE(visibleItem(session, u"DevicePairManualScreen"_s), nullptr);
    ASSERT_TRUE(typeInto(session, u"devicePairManualHost"_s, u"192.168.77.1"_s));
    ASSERT_TRUE(typeInto(session, u"devicePairManualPort"_s, port));
    ASSERT_TRUE(typeInto(session, u"devicePairManualPin"_s, pin.toLower()));
    session.screenshot(u"lan-phone-pair-manual"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairManualContinue"_s));

    QObject* view = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            view = viewOf(session, u"DevicePairClientScreen"_s, u"devicePairClientView"_s);
            return view &&
                   (view->property("connected").toBool() || !view->property("error").toString().isEmpty());
        },
        60000));
    ASSERT_TRUE(view->property("connected").toBool()) << view->property("error").toString().toStdString();
    EXPECT_EQ(visibleItem(session, u"DevicePairManualScreen"_s), nullptr);
    EXPECT_EQ(view->property("address").toString(), u"192.168.77.1:"_s + port);
    // The key the PIN proved, as the television shows it.
    EXPECT_EQ(visibleText(session, u"devicePairKey"_s), qEnvironmentVariable(kKeyVariable));
    EXPECT_EQ(visibleText(session, u"devicePairHostCount"_s), u"Other device has 1 sources"_s);

    // Send: everything selected at first; none is refused; one of the two goes.
    ASSERT_TRUE(clickVisible(session, u"devicePairSend"_s));
    ASSERT_TRUE(waitVisible(session, u"devicePairPush"_s));
    EXPECT_EQ(visibleText(session, u"devicePairSelectedCount"_s), u"2 of 2 selected"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairSelectNone"_s));
    EXPECT_EQ(visibleText(session, u"devicePairSelectedCount"_s), u"0 of 2 selected"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairPush"_s));
    EXPECT_EQ(visibleText(session, u"devicePairStatus"_s), u"Select at least one source."_s);
    EXPECT_EQ(visibleItem(session, u"devicePairConfirm"_s), nullptr);
    ASSERT_TRUE(clickVisible(session, u"devicePairSelectAll"_s));
    EXPECT_EQ(visibleText(session, u"devicePairSelectedCount"_s), u"2 of 2 selected"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairSource_"_s + sourceId(lib, u"Phone two"_s)));
    EXPECT_EQ(visibleText(session, u"devicePairSelectedCount"_s), u"1 of 2 selected"_s);
    // A replace first: the television asks its user, who declines; nothing changes there.
    ASSERT_TRUE(clickVisible(session, u"devicePairPush"_s));
    ASSERT_TRUE(waitVisible(session, u"devicePairConfirm"_s));
    ASSERT_TRUE(clickVisible(session, u"devicePairNewProfile"_s));
    ASSERT_TRUE(clickVisible(session, u"devicePairModeReplace"_s));
    ASSERT_TRUE(waitVisible(session, u"devicePairReplaceWarning"_s));
    ASSERT_TRUE(clickVisible(session, u"devicePairConfirmTransfer"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return visibleText(session, u"devicePairStatus"_s).contains(u"Declined"_s) ||
                   !view->property("error").toString().isEmpty();
        },
        60000))
        << visibleText(session, u"devicePairStatus"_s).toStdString();
    say(u"DECLINED="_s + visibleText(session, u"devicePairStatus"_s) + u" | "_s +
        view->property("error").toString());
    EXPECT_EQ(visibleText(session, u"devicePairHostCount"_s), u"Other device has 1 sources"_s);
    session.screenshot(u"lan-phone-replace-declined"_s);

    ASSERT_TRUE(clickVisible(session, u"devicePairPush"_s));
    ASSERT_TRUE(waitVisible(session, u"devicePairConfirm"_s));
    ASSERT_TRUE(clickVisible(session, u"devicePairModeMerge"_s));
    ASSERT_TRUE(clickVisible(session, u"devicePairNewProfile"_s));
    ASSERT_TRUE(clickVisible(session, u"devicePairConfirmTransfer"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return visibleText(session, u"devicePairStatus"_s).startsWith(u"Pushed"_s) ||
                   !view->property("error").toString().isEmpty();
        },
        60000))
        << visibleText(session, u"devicePairStatus"_s).toStdString();
    EXPECT_EQ(view->property("error").toString(), QString());
    EXPECT_TRUE(
        visibleText(session, u"devicePairStatus"_s).startsWith(u"Pushed 2 sources to the other device"_s))
        << visibleText(session, u"devicePairStatus"_s).toStdString();
    EXPECT_EQ(visibleText(session, u"devicePairHostCount"_s), u"Other device has 2 sources"_s);

    // Back to the choice, then get the television's sources: none is refused, all come.
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(clickVisible(session, u"devicePairReceive"_s));
    ASSERT_TRUE(waitVisible(session, u"devicePairPull"_s));
    EXPECT_EQ(visibleText(session, u"devicePairSelectedCount"_s), u"2 of 2 selected"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairSelectNone"_s));
    EXPECT_EQ(visibleText(session, u"devicePairSelectedCount"_s), u"0 of 2 selected"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairPull"_s));
    EXPECT_EQ(visibleText(session, u"devicePairStatus"_s), u"Select at least one source."_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairSelectAll"_s));
    ASSERT_TRUE(clickVisible(session, u"devicePairPull"_s));
    ASSERT_TRUE(waitVisible(session, u"devicePairConfirm"_s));
    EXPECT_EQ(visibleText(session, u"devicePairConfirmTitle"_s), u"Pull sources?"_s);
    // The television syncs its profile: its settings come along unless unticked.
    ASSERT_NE(visibleItem(session, u"devicePairIncludeSync"_s), nullptr);
    EXPECT_TRUE(visibleItem(session, u"devicePairIncludeSync"_s)->property("checked").toBool());
    session.screenshot(u"lan-phone-pull-confirm"_s);
    ASSERT_TRUE(clickVisible(session, u"devicePairConfirmTransfer"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return visibleText(session, u"devicePairStatus"_s).startsWith(u"Pulled"_s) ||
                   !view->property("error").toString().isEmpty();
        },
        60000))
        << visibleText(session, u"devicePairStatus"_s).toStdString();
    EXPECT_EQ(view->property("error").toString(), QString());
    // The television's own list joins; the phone's list it had come back as the same source.
    EXPECT_TRUE(
        visibleText(session, u"devicePairStatus"_s).startsWith(u"Pulled 3 sources onto this device"_s))
        << visibleText(session, u"devicePairStatus"_s).toStdString();
    EXPECT_FALSE(sourceId(lib, u"TV list"_s).isEmpty());
    EXPECT_TRUE(visibleText(session, u"devicePairStatus"_s)
                    .endsWith(u"\nProfile sync settings were applied on this device."_s))
        << visibleText(session, u"devicePairStatus"_s).toStdString();
    const SyncSettings applied = session.state()->profiles().syncSettings();
    EXPECT_EQ(applied.backend(), SyncBackend::webdav);
    EXPECT_EQ(applied.webdavUrl(), u"https://dav.home.test/remote.php/dav/files/tv"_s);
    session.screenshot(u"lan-phone-pull-done"_s);
    say(u"DONE"_s);
}

TEST(DevicePairLan, APhoneTypesTheTelevisionsAddressAndPin) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    ChildTest tv(u"DevicePairLanTypedTvChild.ShowsItsCodesAndServesThePhone"_s,
                 QProcessEnvironment::systemEnvironment(), lan.tvLauncher());
    ASSERT_TRUE(tv.started());
    ASSERT_TRUE(tv.waitForOutput("LINK=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    const QString key = captured(tv.outputText(), u"KEY"_s);
    EXPECT_TRUE(QRegularExpression(u"^Device key: \\S{4} \\S{4} \\S{4} \\S{4}$"_s).match(key).hasMatch())
        << key.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLinkVariable), captured(tv.outputText(), u"LINK"_s));
    env.insert(QString::fromLatin1(kKeyVariable), key);
    ChildTest phone(u"DevicePairLanTypedPhoneChild.TypesTheAddressAndPinSendsAndPulls"_s, env,
                    lan.phoneLauncher());
    ASSERT_TRUE(phone.started());
    EXPECT_TRUE(phone.waitForOutput("DONE")) << phone.outputText().toStdString();
    EXPECT_EQ(phone.finish(), 0) << phone.outputText().toStdString();
    ASSERT_TRUE(tv.waitForOutput("SOURCES=")) << tv.outputText().toStdString();
    tv.waitForOutput("\n");
    EXPECT_EQ(captured(tv.outputText(), u"IMPORTED"_s), u"Imported 2 sources from phone"_s);
    EXPECT_EQ(captured(tv.outputText(), u"SOURCES"_s), u"TV list,Phone list"_s);
    // The declined replace named the phone's LAN address on the television and changed nothing.
    EXPECT_EQ(captured(tv.outputText(), u"ASKED"_s),
              u"The device at 192.168.77.2 wants to replace this device's sources with 1 sources."_s);
    EXPECT_TRUE(captured(phone.outputText(), u"DECLINED"_s).contains(u"Declined on the other device"_s))
        << captured(phone.outputText(), u"DECLINED"_s).toStdString();
    EXPECT_EQ(captured(tv.outputText(), u"ASKED2"_s),
              u"The device at 192.168.77.2 wants this device's sources with their passwords and the sync "
              u"settings for dav.home.test."_s);
}

// Inside the television's namespace: a playlist on its own nginx, the pairing page with its QR
// (read back from the window by zbarimg) until a source is added by the web form; the page
// then names it. The parent ends it.
TEST(DevicePairLanWebTvChild, ShowsItsPageAndTheAddedSource) {
    if (!isChildTestRun()) GTEST_SKIP() << "runs only under DevicePairLan.ABrowserOnThePhoneAddsAPlaylist";
    NginxServer nginx;
    ASSERT_TRUE(
        writeFile(nginx.root() + u"/list.m3u"_s,
                  "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Kitchen News\nhttp://127.0.0.1:9/1.ts\n"));
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}, .pairingOnLoopback = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    session.router().push(u"/tv/pair"_s);
    QObject* pairing = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        pairing = viewOf(session, u"TvPairingScreen"_s, u"tvPairingView"_s);
        return pairing && !pairing->property("qrPayload").toString().isEmpty();
    })) << (pairing ? pairing->property("error").toString().toStdString() : "no page");
    ASSERT_TRUE(waitVisible(session, u"tvPairingQrCode"_s));
    session.waitStill(visibleItem(session, u"tvPairingQrCode"_s));
    const QString shot = session.screenshot(u"lan-tv-pairing-web"_s);
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"-q"_s, u"--raw"_s, shot});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    say(u"QR="_s + QString::fromUtf8(zbar.readAllStandardOutput()).trimmed());
    say(u"LINK="_s + pairing->property("qrPayload").toString());
    say(u"M3U="_s + nginx.url(u"list.m3u"_s));
    say(u"SHOWN"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvPairingReady"_s) != nullptr; }, 120000));
    QQuickItem* title = visibleItem(session, u"tvPairingReadyTitle"_s);
    say(u"READY="_s + title->property("text").toString());
    // The name is shown as typed, markup and all.
    say(u"PLAIN="_s + QString::number(title->property("textFormat").toInt() == Qt::PlainText));
    session.screenshot(u"lan-tv-pairing-web-added"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return !sourceId(session.library(), u"<b>Kitchen</b> & co"_s).isEmpty(); }));
    say(u"SOURCE="_s + sourceId(session.library(), u"<b>Kitchen</b> & co"_s));
    say(u"LISTED"_s);
    ScreenSession::waitFor([] { return false; }, 120000);
}

TEST(DevicePairLan, ABrowserOnThePhoneAddsAPlaylistByThePageForm) {
    if (const auto why = TestLan::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    if (const auto why = PhoneBrowser::unavailableReason()) GTEST_SKIP() << "skipped: " << why->toStdString();
    TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    ChildTest tv(u"DevicePairLanWebTvChild.ShowsItsPageAndTheAddedSource"_s,
                 QProcessEnvironment::systemEnvironment(), lan.tvLauncher());
    ASSERT_TRUE(tv.started());
    ASSERT_TRUE(tv.waitForOutput("SHOWN")) << tv.outputText().toStdString();
    // The QR the window shows is the pair link, on the LAN address.
    const QString link = captured(tv.outputText(), u"LINK"_s);
    EXPECT_EQ(captured(tv.outputText(), u"QR"_s), link);
    const QUrlQuery query(QUrl(link).query());
    EXPECT_EQ(query.queryItemValue(u"h"_s), u"192.168.77.1"_s) << link.toStdString();
    const QString pin = query.queryItemValue(u"c"_s);
    const QString port = query.queryItemValue(u"p"_s);
    ASSERT_FALSE(pin.isEmpty());
    // The link's key fingerprint, in the browser's form.
    const QByteArray spki =
        QByteArray::fromBase64(query.queryItemValue(u"f"_s).toLatin1(),
                               QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            .toBase64();
    ASSERT_EQ(spki.size(), 44);

    PhoneBrowser browser(lan, QString::fromLatin1(spki));
    ASSERT_TRUE(browser.error().isEmpty()) << browser.error().toStdString();
    browser.open(u"https://192.168.77.1:"_s + port + u"/pair?c="_s + pin);
    // The page has tried its app link in a frame of its own, and let it go.
    ASSERT_FALSE(
        browser
            .waitFor(u"return document.getElementById('manual') && document.readyState == 'complete' && "
                     u"!document.querySelector('iframe') ? 'form' : '';"_s)
            .isEmpty())
        << browser.script(u"return document.body ? document.body.innerText : '';"_s).toStdString();
    browser.type(u"#name"_s, u"<b>Kitchen</b> & co"_s);
    browser.type(u"#url"_s, captured(tv.outputText(), u"M3U"_s));
    browser.click(u"#manual button[type=submit]"_s);
    const QString message = browser.waitFor(
        u"var m=document.getElementById('msg');return m.className?m.className+':'+m.textContent:'';"_s);
    EXPECT_EQ(message, u"ok:Added \"<b>Kitchen</b> & co\" — saved on this device."_s);
    // The page's list names it as typed: text, never markup.
    const QString listed = browser.waitFor(
        u"var l=document.getElementById('list');return l.textContent.indexOf('Kitchen')>=0?l.innerHTML:'';"_s);
    EXPECT_TRUE(listed.contains(u"&lt;b&gt;Kitchen&lt;/b&gt; &amp; co · M3U"_s)) << listed.toStdString();
    EXPECT_EQ(browser.script(u"return String(document.querySelectorAll('#list b').length);"_s), u"0"_s);

    ASSERT_TRUE(tv.waitForOutput("LISTED")) << tv.outputText().toStdString();
    EXPECT_TRUE(captured(tv.outputText(), u"READY"_s).contains(u"<b>Kitchen</b> & co"_s))
        << tv.outputText().toStdString();
    EXPECT_EQ(captured(tv.outputText(), u"PLAIN"_s), u"1"_s);
}
