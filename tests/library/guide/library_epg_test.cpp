// The guide theme over a real guide database and a real nginx on 127.0.0.1: the merged feed set,
// the reachability probes and the Xtream discovery, the conditional download and its byte cache,
// and the debounced reload into the database in process (the worker's road is the program
// test's).

#include "foundation/async/ui_yield.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_test_env.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "storage/epg/epg_program_db.h"
#include "support/gzip_test.h"
#include "support/log_capture.h"
#include "support/proxy_servers.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QTimeZone>

namespace zelv::test {
namespace {

using T = IptvSourceType;
using namespace Qt::StringLiterals;

// A guide of `count` half-hour programmes on one channel, from `startMs` on; `tag` goes into
// every title so two versions of a feed differ.
QByteArray guideXml(const QString& channel, int count, int64_t startMs, const QString& tag = u"Show"_s) {
    // Formats in UTC and appends a fixed +0000, so the written time and its offset agree whatever
    // time zone the machine runs in.
    auto stamp = [](int64_t ms) -> QString {
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(u"yyyyMMddHHmmss"_s) +
               u" +0000"_s;
    };
    // The display name is the id in upper case, so "c1" reads "C1"; the display name checks
    // further down rely on this.
    QStringList xml{u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s, u"<tv>"_s,
                    QStringLiteral("<channel id=\"%1\"><display-name>%2</display-name></channel>")
                        .arg(channel, channel.toUpper())};
    for (int i = 0; i < count; ++i) {
        // Programmes follow without a gap: 1800000 ms is half an hour, and the stop of one is the
        // start of the next. The index is widened before the multiplication because a 32-bit
        // product would overflow from i = 1194 on.
        const int64_t start = startMs + int64_t(i) * 1800000;
        // The values go in unescaped, so a channel id or tag holding &, < or a quote would break
        // the document.
        xml.append(QStringLiteral(
                       "<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4 %5</title></programme>")
                       .arg(stamp(start), stamp(start + 1800000), channel, tag, QString::number(i)));
    }
    xml.append(u"</tv>"_s);
    return xml.join(u'\n').toUtf8();
}

// nginx with a folder that refuses HEAD (as some Xtream panels do), one whose answers carry no
// validators, and a path that is gone.
const char* const kServerConfig = "    location /nohead/ { if ($request_method = HEAD) { return 405; } }\n"
                                  "    location /noval/ { etag off; ssi on; ssi_types *; }\n"
                                  "    location = /gone.xml { return 404; }\n";

// Gives each test its own server and provider. Network traffic is real, while the library's timers
// are driven by hand through `timers` and the age of cached data through `clock`, so a test can
// pass a debounce or 13 hours without waiting for them.
class LibraryEpgTest : public LibraryTestEnv {
protected:
    // A skip returns from here before the server and the provider exist, and googletest still runs
    // TearDown, which therefore has to cope with both being null.
    void SetUp() override {
        LibraryTestEnv::SetUp();
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        // An unset variable reads as a null array. TearDown uses that to choose between unsetting
        // the variable and writing the old value back.
        m_savedInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        // These settings hold for the whole process, so they are installed before a client is made
        // and put back in TearDown; otherwise the empty resolver list would leak into later tests.
        NetworkSettings s;
        s.dohResolvers.clear();
        NetworkSettings::install(s);
        nginx = std::make_unique<NginxServer>(QString::fromLatin1(kServerConfig));
        QDir(nginx->root()).mkpath(u"nohead"_s);
        QDir(nginx->root()).mkpath(u"noval"_s);
        LibraryProviderOptions o = options();
        // Replaces the environment's direct client with the real HTTP client, so that feeds travel
        // over a socket to nginx.
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        lib->markHomeRevealSettled(u"test"_s);
        // A zero interval fires each time the Qt event loop has emptied its queue, so fake timers
        // that have come due also run while a task is waiting for real network traffic.
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] { timers.runDue(); });
        pump.start();
    }
    // The order matters: the pump stops first, the provider finishes its asynchronous disposal
    // before it is destroyed, and the server goes only after its client. Process-wide state is
    // restored last, before the base class cleans up.
    void TearDown() override {
        pump.stop();
        if (lib) runTask(lib->dispose());
        lib.reset();
        nginx.reset();
        NetworkSettings::restoreDefaults();
        if (m_savedInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_savedInProcess);
        LibraryTestEnv::TearDown();
    }

    // Truncates, so serving a name again replaces its body. QFile creates no folders, which is why
    // SetUp makes "nohead" and "noval". The file is closed on return, so the whole body is on disk
    // before a request can ask for it.
    void serve(const QString& name, const QByteArray& body) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }
    void unserve(const QString& name) { QFile::remove(nginx->root() + u'/' + name); }
    QString localFile(const QString& name, const QByteArray& body) {
        // The path below climbs out of the profile folder with "..", which resolves only if that
        // folder exists. The file itself lands beside the folder, not in it.
        QDir().mkpath(profileFolder());
        const QString path = profileFolder() + u"/../" + name;
        QFile f(path);
        // EXPECT and not ASSERT, because googletest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
        return QFileInfo(path).absoluteFilePath();
    }

    // Sources on the list, read as the start-up reads them.
    void install(QList<IptvSource> sources) {
        lib->sources().setSources(std::move(sources));
        // Without this mark a reload treats the list as not read yet and leaves the guide alone,
        // even when no feed is listed.
        lib->sources().markSourceListLoaded();
    }
    static IptvSource guideSource(const QString& id, const QString& url, bool enabled = true) {
        IptvSource::Fields f;
        f.epgUrl = url;
        f.enabled = enabled;
        return sourceOf(id, T::xmltv, id, f);
    }
    // `guideUrls` may hold several addresses separated by commas; for a playlist each piece is a
    // feed of its own.
    static IptvSource playlist(const QString& id, const QString& guideUrls) {
        IptvSource::Fields f;
        f.playlistUrl = u"http://p.test/"_s + id + u".m3u"_s;
        f.epgUrl = guideUrls;
        return sourceOf(id, T::m3u, id, f);
    }

    // One reload as a request makes it: the debounce passes, then the reload runs to its end.
    void reload(const QString& reason) {
        // The request has to exist before time moves, since its debounce counts from the call.
        // Advancing first would leave the debounce still to run when the task is awaited.
        QCoro::Task<> request = lib->epg().reloadMergedXmltvEpg(reason);
        timers.advance(LibraryEpg::kReloadDebounce);
        runTask(std::move(request));
    }
    QList<EpgProgram> programmesOf(const QString& channel) {
        // The range runs from 0 to the largest value, so the size of the result is the channel's
        // full row count and not just what is on air around kNowMs.
        return runTask(lib->epgDb().programsForChannel(channel, 0, std::numeric_limits<int64_t>::max()));
    }

    // Microseconds divided by 1000 give milliseconds. A fixed day keeps the generated feeds
    // identical from run to run, which the byte comparisons need.
    const int64_t kNowMs = DateTime::utc(2026, 3, 1, 12).micros() / 1000;
    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<LibraryProvider> lib;
    QTimer pump;

private:
    QByteArray m_savedInProcess;
};

TEST_F(LibraryEpgTest, TheMergedFeedSetFollowsTheSourcesInOrder) {
    IptvSource::Fields attachedOff;
    attachedOff.epgSourceId = u"off"_s;
    attachedOff.epgUrl = u"http://own.test/a.xml"_s;
    attachedOff.playlistUrl = u"http://p.test/att.m3u"_s;
    // Copied from attachedOff, so the two differ only in the attached source: "off" will be a
    // disabled guide and "g2" an enabled one.
    IptvSource::Fields attachedOn = attachedOff;
    attachedOn.epgSourceId = u"g2"_s;
    IptvSource::Fields guideOff;
    guideOff.epgUrl = u"http://off.test/e.xml"_s;
    // The address is present and only the guide switch is off, so an empty result must come from
    // the switch.
    guideOff.epgEnabled = false;
    guideOff.playlistUrl = u"http://p.test/x.m3u"_s;
    struct Case {
        const char* name;
        QList<IptvSource> sources;
        QStringList expected;
    };
    // In the first case the playlist text splits into three pieces, the middle one is blank, and
    // the guide source repeats 2.xml, which leaves two feeds. In the last case the attachment
    // stands before the guide it points to, so it must be looked up in the whole list; both
    // sources then give the same address, which appears once.
    const Case cases[] = {
        {"pieces trimmed, blanks dropped, shared once",
         {playlist(u"a"_s, u" http://g.test/1.xml , ,http://g.test/2.xml"_s),
          guideSource(u"g"_s, u"http://g.test/2.xml"_s)},
         {u"http://g.test/1.xml"_s, u"http://g.test/2.xml"_s}},
        {"an XMLTV source's text is one feed",
         {guideSource(u"g"_s, u"http://g.test/a,b.xml"_s)},
         {u"http://g.test/a,b.xml"_s}},
        {"disabled or guide off contribute nothing",
         {guideSource(u"g"_s, u"http://g.test/1.xml"_s, false), sourceOf(u"x"_s, T::m3u, u"x"_s, guideOff)},
         {}},
        {"a disabled attachment leaves the own URL",
         {guideSource(u"off"_s, u"http://off.test/g.xml"_s, false),
          sourceOf(u"att"_s, T::m3u, u"att"_s, attachedOff)},
         {u"http://own.test/a.xml"_s}},
        {"an enabled attachment gives its URL",
         {sourceOf(u"att"_s, T::m3u, u"att"_s, attachedOn), guideSource(u"g2"_s, u"http://g2.test/g.xml"_s)},
         {u"http://g2.test/g.xml"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.sources);
        EXPECT_EQ(lib->epg().collectMergedEpgUrls(), c.expected);
        // The theme's answer for a source must match the source's own rule applied to its resolved
        // address, for sources that contribute and for those that don't.
        for (const IptvSource& s : c.sources)
            EXPECT_EQ(lib->epg().contributesMergedXmltv(s),
                      s.contributesMergedXmltv(lib->epg().resolvedEpgUrlFor(s)));
    }
}

TEST_F(LibraryEpgTest, ProbesAndTheXtreamDiscovery) {
    serve(u"here.xml"_s, "<tv/>");
    serve(u"nohead/here.xml"_s, "<tv/>");
    const QString local = localFile(u"local.xml"_s, "<tv/>");
    struct Probe {
        QString url;
        bool reachable;
    };
    // Besides web addresses the list has local paths, judged by whether the file is there, and two
    // addresses that can't be fetched, one with another scheme and one without a host. Those must
    // give false and not throw.
    const Probe probes[] = {
        {nginx->url(u"here.xml"_s), true},
        {nginx->url(u"gone.xml"_s), false},          // 404 to HEAD: no GET
        {nginx->url(u"nohead/here.xml"_s), true},    // 405 to HEAD, 206 to the ranged GET
        {nginx->url(u"nohead/absent.xml"_s), false}, // 405, then 404
        {local, true},
        {local + u".missing"_s, false},
        {u"ftp://g.test/a.xml"_s, false},
        {u"http://"_s, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.url.toStdString());
        EXPECT_EQ(runTask(lib->epg().epgUrlLooksReachable(p.url)), p.reachable);
    }

    // The server's candidates in order, else the catalogue's fallback; an own URL wins unprobed.
    auto xtream = [&](const QString& server, std::optional<QString> epgUrl = std::nullopt) {
        IptvSource::Fields f;
        f.serverUrl = server;
        f.username = u"alice"_s;
        f.password = u"s3cret"_s;
        f.epgUrl = std::move(epgUrl);
        return sourceOf(u"x"_s, T::xtream, u"X"_s, f);
    };
    const QString fallback = u"http://fallback.test/xmltv.php"_s;
    // Drops the closing slash, so that joining "/xmltv.php" or "/nohead" gives a single slash.
    const QString base = nginx->url({}).chopped(1);
    // Files are added one at a time from here on, because each expectation depends on what is
    // still absent. With nothing served every candidate fails and the fallback is returned.
    EXPECT_EQ(runTask(lib->epg().resolveXtreamEpgUrl(xtream(base), fallback)), fallback);
    serve(u"xmltv.php"_s, "<tv/>");
    const std::optional<QString> php = runTask(lib->epg().resolveXtreamEpgUrl(xtream(base), fallback));
    ASSERT_TRUE(php);
    // The query carries the account's credentials. nginx ignores a query when it looks up a static
    // file, so the plain xmltv.php answers.
    EXPECT_TRUE(php->startsWith(base + u"/xmltv.php?"_s)) << php->toStdString();
    EXPECT_TRUE(php->contains(u"username=alice"_s));
    // xmltv.php is still served, so this shows that epgZip.xml is preferred when both exist.
    serve(u"epgZip.xml"_s, "<tv/>");
    EXPECT_EQ(runTask(lib->epg().resolveXtreamEpgUrl(xtream(base), fallback)), base + u"/epgZip.xml"_s);
    // HEAD is refused in this folder, so the discovery has to fall back to GET just as the single
    // probe does.
    serve(u"nohead/epgZip.xml"_s, "<tv/>");
    EXPECT_EQ(runTask(lib->epg().resolveXtreamEpgUrl(xtream(base + u"/nohead"_s), fallback)),
              base + u"/nohead/epgZip.xml"_s);
    // The surrounding spaces are trimmed from the address.
    EXPECT_EQ(runTask(lib->epg().resolveXtreamEpgUrl(xtream(base, u" http://own.test/g.xml "_s), fallback)),
              u"http://own.test/g.xml"_s);
    // An empty server address leaves nothing to probe, so the fallback comes back at once.
    EXPECT_EQ(runTask(lib->epg().resolveXtreamEpgUrl(xtream(QString()), fallback)), fallback);
}

TEST_F(LibraryEpgTest, DownloadsAreConditionalAndCachedWithinTheirLimits) {
    LibraryEpg& epg = lib->epg();
    const QByteArray v1 = guideXml(u"c1"_s, 3, kNowMs);
    serve(u"a.xml"_s, v1);
    const QString a = nginx->url(u"a.xml"_s);

    // First load: the body, kept with its validators; the next asks conditionally and gets 304.
    std::optional<LibraryEpg::EpgBytes> first = runTask(epg.loadEpgBytes(a));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, v1);
    EXPECT_FALSE(first->notModified);
    std::optional<LibraryEpg::EpgBytes> again = runTask(epg.loadEpgBytes(a, true));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->notModified);
    // An unchanged answer still carries the full body, taken from the cache, so a caller needs no
    // second lookup.
    EXPECT_EQ(again->bytes, v1);

    // Without validators the bytes are reused unasked within 12 hours, asked again by a manual
    // load or once they aged.
    serve(u"noval/b.xml"_s, v1);
    const QString b = nginx->url(u"noval/b.xml"_s);
    ASSERT_TRUE(runTask(epg.loadEpgBytes(b)));
    // With the file gone any request would get 404, so a later success can only come from the
    // cache.
    unserve(u"noval/b.xml"_s);
    std::optional<LibraryEpg::EpgBytes> reused = runTask(epg.loadEpgBytes(b));
    ASSERT_TRUE(reused);
    EXPECT_TRUE(reused->notModified);
    EXPECT_FALSE(runTask(epg.loadEpgBytes(b, true))); // asked: gone
    ASSERT_TRUE(runTask(epg.loadEpgBytes(b)));        // the entry stays
    // 13 hours is past the 12-hour limit, so the entry that was reused a moment ago no longer
    // counts and the server's 404 decides.
    clock.advanceSeconds(13 * 3600);
    EXPECT_FALSE(runTask(epg.loadEpgBytes(b)));

    // Sizes: 32 MiB is taken, one byte more is not (and a local file that large throws).
    QByteArray big(LibraryEpg::kMaxFeedBytes, 'x');
    serve(u"big.xml"_s, big);
    std::optional<LibraryEpg::EpgBytes> exact = runTask(epg.loadEpgBytes(nginx->url(u"big.xml"_s)));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->bytes.size(), LibraryEpg::kMaxFeedBytes);
    big.append('x');
    serve(u"bigger.xml"_s, big);
    EXPECT_FALSE(runTask(epg.loadEpgBytes(nginx->url(u"bigger.xml"_s))));
    const QString hugeFile = localFile(u"huge.xml"_s, big);
    EXPECT_THROW(runTask(epg.loadEpgBytes(hugeFile)), StateError);
    // A 404, an unsupported scheme and an empty local file all give no result and no exception,
    // unlike the oversized local file.
    EXPECT_FALSE(runTask(epg.loadEpgBytes(nginx->url(u"gone.xml"_s))));
    EXPECT_FALSE(runTask(epg.loadEpgBytes(u"ftp://g.test/a.xml"_s)));
    EXPECT_FALSE(runTask(epg.loadEpgBytes(localFile(u"empty.xml"_s, {}))));

    // Memory pressure empties the cache.
    EXPECT_GT(epg.epgHttpCache().size(), 0);
    lib->dropTransientMemoryCaches();
    EXPECT_EQ(epg.epgHttpCache().size(), 0);
}

TEST_F(LibraryEpgTest, BodiesCompareWholeAndSizesRead) {
    QByteArray a(4096, 'a'), b = a;
    b[2048] = 'b'; // same length, same ends
    EXPECT_FALSE(runTask(LibraryEpg::epgBytesLikelySame(a, b)));
    // This constructor makes a deep copy. A plain assignment would share the buffer, and equal
    // pointers could hide a comparison that never reads the bytes.
    EXPECT_TRUE(runTask(LibraryEpg::epgBytesLikelySame(a, QByteArray(a.constData(), a.size()))));
    EXPECT_FALSE(runTask(LibraryEpg::epgBytesLikelySame(a, a.left(4095))));
    EXPECT_TRUE(runTask(LibraryEpg::epgBytesLikelySame({}, {})));
    // A large body: a difference anywhere counts.
    const QByteArray big(17 * 1024 * 1024 + 3, 'g');
    EXPECT_TRUE(runTask(LibraryEpg::epgBytesLikelySame(big, QByteArray(big.constData(), big.size()))));
    // The size is 17825795, so a quarter is 4456448 and three bytes are left over. The offsets
    // cover the first byte, both sides of the first quarter's edge, a place in the third quarter,
    // and 17825794, which lies in the leftover tail that an even split in four would miss.
    const qsizetype quarter = big.size() / 4;
    for (const qsizetype at :
         {qsizetype(0), quarter - 1, quarter, quarter + 1, quarter + 2, 2 * quarter + 1, big.size() - 1}) {
        QByteArray other(big.constData(), big.size());
        other[at] = 'h';
        EXPECT_FALSE(runTask(LibraryEpg::epgBytesLikelySame(big, other))) << at;
    }
    // The unit is chosen before rounding: 1048575 is below one MiB, so it stays in KB and rounds
    // up to 1024. In the last row 104858 is just over a tenth of 1048576, which gives 5.1.
    const std::pair<int64_t, const char*> sizes[] = {{1023, "1023 B"},
                                                     {1024, "1 KB"},
                                                     {1048575, "1024 KB"},
                                                     {1048576, "1.0 MB"},
                                                     {5 * 1048576 + 104858, "5.1 MB"}};
    for (const auto& [n, text] : sizes)
        EXPECT_EQ(LibraryEpg::formatByteSize(n), QString::fromLatin1(text));
}

TEST_F(LibraryEpgTest, TheByteCacheStaysWithinItsCapAndTheMergedSet) {
    EpgHttpCache cache(100);
    cache.put(u"a"_s, {QByteArray(40, 'a')});
    cache.put(u"b"_s, {QByteArray(40, 'b')});
    ASSERT_TRUE(cache.find(u"a"_s)); // a is now the most recent
    // The sum would be 120 against a cap of 100, so the least recently used entry goes. That is b,
    // as the find above refreshed a, and 80 bytes remain.
    cache.put(u"c"_s, {QByteArray(40, 'c')});
    EXPECT_FALSE(cache.contains(u"b"_s));
    EXPECT_TRUE(cache.contains(u"a"_s));
    EXPECT_EQ(cache.totalBytes(), 80);
    cache.put(u"huge"_s, {QByteArray(150, 'h')}); // kept alone: the one just stored never goes
    EXPECT_EQ(cache.size(), 1);
    cache.put(u"a"_s, {QByteArray(10, 'a')});
    // The byte total has to follow removals as well: 150 bytes before, 10 once only the small
    // entry is left.
    cache.keepOnly({u"a"_s});
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.totalBytes(), 10);
}

TEST_F(LibraryEpgTest, OnlyExactlyOneKeepsTheLoadInProcess) {
    const std::pair<const char*, bool> values[] = {
        {"1", false}, {"true", true}, {"yes", true}, {"0", true}, {" 1", true}};
    for (const auto& [value, viaWorker] : values) {
        // The variable is changed between calls in one process, so the function must read it
        // afresh each time and not keep the first answer.
        qputenv("ZELV_SYNC_INPROCESS", value);
        EXPECT_EQ(LibraryEpg::shouldLoadEpgViaSyncEngine(), viaWorker) << value;
    }
    qunsetenv("ZELV_SYNC_INPROCESS");
    EXPECT_TRUE(LibraryEpg::shouldLoadEpgViaSyncEngine());
    // Back to the value the fixture set; TearDown then restores the one from outside.
    qputenv("ZELV_SYNC_INPROCESS", "1");
    // What follows the colon doesn't affect the reason, upper case is accepted, and text that
    // names no known trigger counts as manual.
    const std::pair<const char*, SyncReason> triggers[] = {
        {"idle-source-sync", SyncReason::idle},    {"soft-sync:m3u", SyncReason::soft},
        {"deep-sync", SyncReason::deep},           {"REBUILD", SyncReason::rebuild},
        {"manual-sync:xmltv", SyncReason::manual}, {"unspecified", SyncReason::manual}};
    for (const auto& [trigger, reason] : triggers)
        EXPECT_EQ(LibraryEpg::syncReasonForEpgTrigger(QString::fromLatin1(trigger)), reason) << trigger;
}

TEST_F(LibraryEpgTest, RequestsWithinTheDebounceShareOneReload) {
    serve(u"a.xml"_s, guideXml(u"c1"_s, 4, kNowMs));
    install({guideSource(u"g"_s, nginx->url(u"a.xml"_s))});
    LogCapture log;
    int revisions = 0;
    QObject::connect(&lib->epg(), &LibraryEpg::epgChanged, [&] { ++revisions; });
    std::vector<QCoro::Task<>> requests;
    for (int i = 0; i < 5; ++i) {
        requests.push_back(lib->epg().reloadMergedXmltvEpg(u"r"_s + QString::number(i)));
        // The requests fall at 0, 175, 350, 525 and 700 ms. The last round adds nothing, so the
        // full debounce advanced below counts from the fifth request.
        timers.advance(std::chrono::milliseconds(i < 4 ? 175 : 0)); // 700 ms in all
    }
    EXPECT_TRUE(lib->epg().reloadPending());
    timers.advance(LibraryEpg::kReloadDebounce);
    // Every caller's task must finish, although only one reload runs for all five.
    for (QCoro::Task<>& r : requests)
        runTask(std::move(r));
    EXPECT_EQ(revisions, 1);
    EXPECT_EQ(programmesOf(u"c1"_s).size(), 4);
    EXPECT_TRUE(lib->epg().useEpgDb());
    EXPECT_EQ(lib->epg().epgDbProgramCount(), 4);
    EXPECT_EQ(lib->epg().epgDisplayNames().value(u"c1"_s), u"C1"_s);
    // The live theme has the guide's names.
    MediaItem::Data ch;
    ch.id = u"one"_s;
    ch.kind = MediaKind::live;
    ch.epgChannelId = u"c1"_s;
    EXPECT_EQ(lib->live().families().guideDisplayNameFor(MediaItem(ch)), u"C1"_s);
    // One line in the sync log means one load, and it carries the reason of the latest request,
    // r4.
    const QStringList lines = log.messages(u"sync").filter(u"phase=epg"_s);
    ASSERT_EQ(lines.size(), 1) << log.messages(u"epg").join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(u"reason=r4"_s));
}

// A failed feed keeps its rows, an unlisted one goes; a feed unchanged on the server is not
// parsed again; a manual reload asks every server (304 here).
TEST_F(LibraryEpgTest, AReloadReplacesFeedsWholeAndKeepsFailedOnes) {
    const QString a = nginx->url(u"a.xml"_s), b = nginx->url(u"b.xml"_s), c = nginx->url(u"c.xml"_s),
                  d = nginx->url(u"d.xml"_s);
    serve(u"a.xml"_s, guideXml(u"ca"_s, 2, kNowMs));
    serve(u"b.xml"_s, guideXml(u"cb"_s, 3, kNowMs));
    // The body is gzip data under a plain .xml name, so it has to be recognised by its content.
    serve(u"c.xml"_s, gzip(guideXml(u"cc"_s, 4, kNowMs)));
    serve(u"d.xml"_s, guideXml(u"cd"_s, 5, kNowMs));
    install({playlist(u"p"_s, a + u',' + b + u',' + c + u',' + d)});
    reload(u"soft-sync:xmltv"_s);
    // 2 + 3 + 4 + 5 programmes, one count for each feed, so a missing feed would show in the sum.
    EXPECT_EQ(lib->epg().epgDbProgramCount(), 14);

    // b fails to download, d is no longer listed, a changed.
    LogCapture log;
    unserve(u"b.xml"_s);
    serve(u"a.xml"_s, guideXml(u"ca"_s, 6, kNowMs, u"New"_s));
    install({playlist(u"p"_s, a + u',' + b + u',' + c)});
    const int revision = lib->epg().epgRevision();
    reload(u"soft-sync:xmltv"_s);
    // 6 and not 8: the old rows of the feed are replaced, not added to.
    EXPECT_EQ(programmesOf(u"ca"_s).size(), 6);
    EXPECT_EQ(programmesOf(u"cb"_s).size(), 3);
    EXPECT_EQ(programmesOf(u"cc"_s).size(), 4);
    EXPECT_TRUE(programmesOf(u"cd"_s).isEmpty());
    // One step for the whole reload, although one feed was replaced and another removed.
    EXPECT_EQ(lib->epg().epgRevision(), revision + 1);
    EXPECT_FALSE(log.messages(u"epg").filter(u"failedFeeds="_s + b).isEmpty());
    const QStringList loads = log.messages(u"epg").filter(u"db load in"_s);
    ASSERT_EQ(loads.size(), 1);
    // The blank after the 1 keeps the filter from accepting parsed=10 and the like.
    EXPECT_TRUE(loads[0].contains(u"parsed=1 "_s)) << loads[0].toStdString(); // c: 304

    // A feed whose document has channels and no programmes keeps its rows too.
    serve(u"a.xml"_s, "<tv><channel id=\"ca\"><display-name>CA</display-name></channel></tv>");
    reload(u"manual-sync:m3u"_s);
    EXPECT_EQ(programmesOf(u"ca"_s).size(), 6);
}

TEST_F(LibraryEpgTest, PlaylistSyncsReuseWarmFeedsUntilTheyAge) {
    serve(u"a.xml"_s, guideXml(u"ca"_s, 2, kNowMs));
    const QString a = nginx->url(u"a.xml"_s);
    install({playlist(u"p"_s, a)});
    reload(u"soft-sync:xmltv"_s);
    EXPECT_EQ(lib->epg().epgWarmFeedUrls(), QSet<QString>{a});
    LogCapture log;
    reload(u"soft-sync:m3u"_s);
    EXPECT_FALSE(log.messages(u"epg").filter(u"load skip already-warm"_s).isEmpty());
    // A manual sync makes none warm: the server is asked.
    reload(u"manual-sync:m3u"_s);
    EXPECT_FALSE(log.messages(u"epg").filter(u"db load skip unchanged"_s).isEmpty())
        << log.messages(u"epg").join(u'\n').toStdString();
    // Past the 12-hour limit both the set of warm feeds and the single check must say no, though
    // the rows are still in the database.
    clock.advanceSeconds(13 * 3600);
    EXPECT_TRUE(lib->epg().epgWarmFeedUrls().isEmpty());
    EXPECT_FALSE(lib->epg().epgFeedIsWarm(a));
}

TEST_F(LibraryEpgTest, NoFeedLeftEmptiesTheGuideOnlyOnceTheSourcesWereRead) {
    serve(u"a.xml"_s, guideXml(u"ca"_s, 2, kNowMs));
    install({guideSource(u"g"_s, nginx->url(u"a.xml"_s))});
    reload(u"soft-sync:xmltv"_s);
    ASSERT_EQ(lib->epg().epgDbProgramCount(), 2);

    // An unread source list is no list: nothing goes.
    LibraryProviderOptions o = options();
    o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
    {
        // A second provider with the same profile id opens the same guide. Its source list is
        // never set or marked as loaded, which is the state under test.
        auto unread = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        // Opens the guide first, so that the provider has rows it could wrongly delete.
        runTask(unread->epg().enableEpgDb());
        QCoro::Task<> r = unread->epg().reloadMergedXmltvEpg();
        timers.advance(LibraryEpg::kReloadDebounce);
        runTask(std::move(r));
        EXPECT_EQ(unread->epg().epgDbProgramCount(), 2);
        runTask(unread->dispose());
    }
    // Counted again through the first provider, to show that the rows survive in the shared file
    // and not just in the other one's count.
    EXPECT_EQ(runTask(lib->epgDb().countPrograms()), 2);

    LogCapture log;
    // The list is loaded and its only feed is disabled, so the merged set is truly empty and the
    // guide is cleared.
    install({guideSource(u"g"_s, nginx->url(u"a.xml"_s), false)});
    const int revision = lib->epg().epgRevision();
    reload(u"unspecified"_s);
    EXPECT_EQ(runTask(lib->epgDb().countPrograms()), 0);
    EXPECT_EQ(lib->epg().epgRevision(), revision + 1);
    EXPECT_TRUE(lib->epg().epgDisplayNames().isEmpty());
    // Nothing is left to remove, so the revision stays put and no listener is told of a change.
    // The reload still logs its skip, which makes two lines in all.
    reload(u"unspecified"_s);
    EXPECT_EQ(lib->epg().epgRevision(), revision + 1);
    EXPECT_EQ(log.messages(u"epg").filter(u"load skip empty reason=unspecified"_s).size(), 2);
}

// A damaged guide file is kept aside and replaced; the merged guide's status line names it.
TEST_F(LibraryEpgTest, ADamagedGuideIsToldOnTheSyncStatusLine) {
    // The damage has to be in place before the first reload opens the guide. The folder may not
    // exist yet, and the inner block closes the file so that its bytes are written out.
    QDir().mkpath(QFileInfo(lib->epgDb().filePath()).path());
    {
        QFile damaged(lib->epgDb().filePath());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, '\x5a'));
    }
    serve(u"a.xml"_s, guideXml(u"ca"_s, 2, kNowMs));
    install({guideSource(u"g"_s, nginx->url(u"a.xml"_s))});
    reload(u"soft-sync:xmltv"_s);
    const QStringList aside = lib->epgDb().keptAside();
    ASSERT_EQ(aside.size(), 1);
    const QString line = u"The guide database was damaged and has been rebuilt; kept aside: "_s + aside[0];
    // The sync status of the merged source and the reload progress must show the same text,
    // including the path of the file kept aside.
    EXPECT_EQ(lib->syncStatusFor(LibraryEpg::kMergedSourceId), line);
    EXPECT_EQ(lib->epgReloadProgress(), line);
    // The rebuilt database is usable straight away: the reload that found the damage also stored
    // the feed.
    EXPECT_EQ(programmesOf(u"ca"_s).size(), 2);
    // Told once: the next reload clears it.
    reload(u"soft-sync:xmltv"_s);
    EXPECT_FALSE(lib->syncStatusFor(LibraryEpg::kMergedSourceId));
}

} // namespace
} // namespace zelv::test
