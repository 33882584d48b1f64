// The engine's default Xtream loads against our fake player API: a job with no catalogue source
// of its own goes through the real Xtream client on the iptv scope's client into the profile.

#include "ingest/sync_worker/sync_engine.h"

#include "storage/live/live_channel_db.h"
#include "storage/vod/vod_catalog_db.h"

#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/log_capture.h"
#include "support/proxy_servers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

// Serves as both the server account's password and the job's, and is the text expectNoSecret()
// looks for.
const QString kPassword = u"Xt-S3cretPw"_s;
const QString kProxyPassword = u"Pr0xy-S3cret"_s;

// The login must match the one the test proxy is started with. The routeIptv flag is set because
// the loads under test belong to the iptv scope.
ProxySettings proxyAt(int port) {
    ProxySettings::Fields f;
    f.enabled = true;
    f.type = ProxyType::http;
    f.host = u"127.0.0.1"_s;
    f.port = port;
    f.username = u"alice"_s;
    f.password = kProxyPassword;
    f.routeIptv = true;
    return ProxySettings(f);
}

// Takes the path by value so that the coroutine frame owns it.
QCoro::Task<QString> folderTask(QString path) {
    co_return path;
}

// Runs the engine against a local fake server and keeps events as JSON text, the form in which a
// leaked password would show.
class SyncEngineXtreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.setAccount("me", kPassword.toStdString());
        // The live list below holds three channels, which is the 3 the live tests expect.
        server.setLiveCategories(R"([{"category_id":"5","category_name":"News"}])");
        server.setLiveStreams(
            R"([{"stream_id":1,"name":"Channel 1","category_id":"5","epg_channel_id":"ch1"},)"
            R"({"stream_id":2,"name":"Channel 2","category_id":"5"},)"
            R"({"stream_id":3,"name":"Channel 3","category_id":"5"}])");
        server.setVodCategories(R"([{"category_id":"1","category_name":"Films"}])");
        server.setSeriesCategories(R"([{"category_id":"9","category_name":"Shows"}])");
        // Two films here and one series below make the 3 items of an on-demand job.
        server.setVodStreams(
            R"([{"stream_id":11,"name":"Film 1","category_id":"1","container_extension":"mkv"},)"
            R"({"stream_id":12,"name":"Film 2","category_id":"1","container_extension":"mp4"}])");
        server.setSeries(R"([{"series_id":101,"name":"Show 1","category_id":"9"}])");
    }

    // Always signs in with kPassword, so a test can cause a refused login by changing the account
    // on the server.
    SyncJob job(SyncOp op) const {
        IptvSource::Fields f;
        f.id = u"x1"_s;
        f.name = u"Box"_s;
        f.type = IptvSourceType::xtream;
        f.serverUrl = server.baseUrl();
        f.username = u"me"_s;
        f.password = kPassword;
        SyncJob j;
        j.op = op;
        j.profileId = u"default"_s;
        j.source = IptvSource(f);
        return j;
    }

    // Sets no catalogue source, which makes the engine use its own. Events pile up over several
    // runs, so a test that looks at one run clears them in between.
    SyncJobResult run(SyncJob j) {
        SyncEngineOptions o;
        const QString folder = dir.path();
        o.profileFolder = [folder](QString) { return folderTask(folder); };
        SyncEngine engine(std::move(o));
        return runTask(engine.run(
            std::move(j), [this](const SyncEvent& e) { events.append(QString::fromStdString(e.toJson())); }));
    }

    // Looks for the passwords as plain substrings. They consist of letters, digits and hyphens,
    // which URL encoding leaves as they are, so one inside a logged URL is found too.
    void expectNoSecret() const {
        for (const test::CapturedLine& line : log.lines)
            for (const QString& secret : {kPassword, kProxyPassword})
                EXPECT_FALSE(line.message.contains(secret)) << line.message.toStdString();
        for (const QString& e : events)
            for (const QString& secret : {kPassword, kProxyPassword})
                EXPECT_FALSE(e.contains(secret)) << e.toStdString();
    }

    test::FakeXtreamServer server;
    QTemporaryDir dir;
    test::LogCapture log;
    QStringList events;
};

TEST_F(SyncEngineXtreamTest, LiveJobWritesTheServersChannelsThenSkipsThemUnchanged) {
    EXPECT_EQ(run(job(SyncOp::xtreamLive)), (SyncJobResult{false, 3, true}));
    {
        // The block closes this database before the next job opens the same profile.
        LiveChannelDb db(u"default"_s, dir.path());
        EXPECT_EQ(runTask(db.countChannels(u"x1"_s)), 3);
        db.close();
    }
    // Just the start is compared, because the fingerprint that follows is computed from the
    // server's answer and not fixed by the test.
    EXPECT_TRUE(events.last().startsWith(uR"({"v":1,"t":"done","skipped":false,"sqlCount":3,)"_s))
        << events.last().toStdString();
    // Shows that the channels came from a request to the server.
    EXPECT_GT(server.requests("get_live_streams"), 0);

    // The same list again: nothing is written.
    events.clear();
    // The second engine is new, so the skip rests on the fingerprint the first job stored.
    EXPECT_EQ(run(job(SyncOp::xtreamLive)), (SyncJobResult{true, 3, false}));
    expectNoSecret();
}

TEST_F(SyncEngineXtreamTest, OnDemandJobWritesTheServersFilmsAndSeriesThenSkipsThemUnchanged) {
    // As with the fake source, written is false although the three items were stored.
    EXPECT_EQ(run(job(SyncOp::xtreamVod)), (SyncJobResult{false, 3, false}));
    // The rows are written while they are packed, counted against the lists' elements from the
    // first report on.
    EXPECT_TRUE(events.contains(
        uR"({"v":1,"t":"progress","phase":"vod","status":"saving","committed":0,"total":3,"finalized":false})"_s))
        << events.join(u'\n').toStdString();
    // The total must be the full count in every saving report, not one that grows as rows are
    // packed.
    for (const QString& e : std::as_const(events))
        if (e.contains(uR"("status":"saving")"_s))
            EXPECT_TRUE(e.contains(uR"("total":3,)"_s)) << e.toStdString();
    {
        // Films and series share this catalogue, so one count covers both.
        VodCatalogDb db(u"default"_s, dir.path());
        EXPECT_EQ(runTask(db.countItems()), 3);
        db.close();
    }
    EXPECT_TRUE(events.last().startsWith(uR"({"v":1,"t":"done","skipped":false,"sqlCount":3,)"_s))
        << events.last().toStdString();

    events.clear();
    EXPECT_TRUE(run(job(SyncOp::xtreamVod)).skipped);
    expectNoSecret();
}

TEST_F(SyncEngineXtreamTest, AnOnDemandLoginTheServerRefusesFailsTheJobAndWritesNothing) {
    // Replaces the account made in SetUp(), so the password the job sends is now wrong.
    server.setAccount("me", "another");
    EXPECT_THROW(run(job(SyncOp::xtreamVod)), std::exception);
    {
        VodCatalogDb db(u"default"_s, dir.path());
        EXPECT_EQ(runTask(db.countItems()), 0);
        db.close();
    }
    // The job stops at the refused login and never asks for the film list.
    EXPECT_EQ(server.requests("get_vod_streams"), 0);
    expectNoSecret();
}

TEST_F(SyncEngineXtreamTest, TheLoadsGoThroughTheJobsProxyOfTheIptvScope) {
    // This test needs the real proxy program, so it is skipped on machines that lack it.
    if (!test::TinyproxyServer::isInstalled()) GTEST_SKIP() << "tinyproxy is not installed";
    {
        // The proxy lives just for this block and is gone before the second half starts.
        test::TinyproxyServer proxy(test::ProxyLogin{u"alice"_s, kProxyPassword});
        SyncJob proxied = job(SyncOp::xtreamLive);
        proxied.proxy = proxyAt(proxy.port());
        EXPECT_EQ(run(proxied), (SyncJobResult{false, 3, true}));
    }
    // Nothing listens at the proxy's address: the job fails and never goes direct.
    server.resetCounts();
    SyncJob dead = job(SyncOp::xtreamLive);
    // A port picked as free has no listener, so the connection to the proxy is refused.
    dead.proxy = proxyAt(test::pickFreeLoopbackPort());
    EXPECT_THROW(run(dead), std::exception);
    // Counts requests of any kind, so a login sent directly to the server would fail the test too.
    // The counts were reset above because the proxied job had already reached the server.
    EXPECT_EQ(server.totalRequests(), 0);
    expectNoSecret();
}

} // namespace
} // namespace zelv
