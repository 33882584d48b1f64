/*
 * Answers metadata calls from tables a test fills, through enrichers and a TMDB client that keep
 * no data themselves. They all point to one shared provider, which holds the records, the scripted
 * failures and the call log. Each fetch overridden here first passes through enter, which logs it,
 * waits and may throw, and reads its table only afterwards; records changed while a call is held
 * are therefore the ones it returns. The provider has to be owned by a shared_ptr before factory()
 * is called.
 */
#pragma once

// The metadata providers (TMDB, Simkl, Trakt) in place of their servers: fixture records served
// through the library's own interfaces, every call recorded, failures and held answers
// scripted. Its factory() goes into LibraryProviderOptions::clientFactory; every other client
// stays the unavailable stand-in.

#include "foundation/async/promise.h"
#include "foundation/network/network_errors.h"
#include "services/metadata/metadata_enricher.h"
#include "services/metadata/tmdb_client.h"
#include "services/service_client_factory.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelv::test {

class FakeMetadataProvider : public std::enable_shared_from_this<FakeMetadataProvider> {
public:
    enum class Service { tmdb, simkl, trakt };

    // ---- fixtures ----
    // enrich answers by item id (the forced id wins when a record is filed under it).
    QHash<QString, MediaDetails> tmdbEnrich, simklEnrich, traktEnrich;
    // One list for all three services: a search returns it whole whatever the query, and only the
    // logged key tells the services apart.
    QList<MetadataSearchHit> hits;
    QHash<int64_t, MediaDetails> tmdbMovies, tmdbTv;
    QHash<QString, QList<TmdbSeasonEpisode>> tmdbSeasons; // "<series id>|<season>"
    QHash<QString, QList<SeasonEpisodeArt>> traktArt;     // "<trakt id>|<season>"
    QHash<QString, QList<SeasonEpisodeArt>> simklArt;     // "<simkl id>|anime" or "|tv"
    QHash<int64_t, TmdbCollectionInfo> collections;
    // Read anew at each isAvailable call, so a test may flip them midway. They block nothing by
    // themselves: enrich and search still answer while a flag is false.
    bool tmdbAvailable = true, simklAvailable = true, traktAvailable = true;

    // ---- scripting ----
    // A call whose key is listed throws what the function throws (e.g. a SocketException).
    QHash<QString, std::function<void()>> failures;
    // While set, every fetch waits for it before answering.
    std::optional<Promise<>> hold;

    // ---- what was asked ----
    // "tmdb.movie:603", "tmdb.tv:1399", "tmdb.season:1399|2", "tmdb.collection:10",
    // "simkl.enrich:<item id>[:<forced id>:<forced type>]", "simkl.search:<query>",
    // "simkl.art:<id>|anime", "trakt.art:<id>|<season>", …
    QStringList calls;
    // Matches by prefix, so "tmdb.movie:60" also counts a call for 603. Calls that are still held
    // or that threw are counted too.
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& c : calls)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }

    std::shared_ptr<ServiceClientFactory> factory();

    static QString name(Service s) {
        switch (s) {
        case Service::tmdb:
            return QStringLiteral("tmdb");
        case Service::simkl:
            return QStringLiteral("simkl");
        case Service::trakt:
            return QStringLiteral("trakt");
        }
        return {};
    }

    // Records the call, waits while held, then throws when scripted to.
    QCoro::Task<> enter(QString key) {
        // Logged before the wait, so a test can see that a call has arrived while it is still
        // held.
        calls.append(key);
        if (hold) co_await *hold;
        // Looked up after the wait, so a failure can be scripted while the call is held. The key
        // must match in full, and a function that returns without throwing lets the call go on to
        // its normal answer.
        if (const auto it = failures.constFind(key); it != failures.cend()) (*it)();
    }

    QCoro::Task<std::optional<MediaDetails>> enrich(Service s, MediaItem item, std::optional<QString> forceId,
                                                    std::optional<QString> forceType) {
        // The key for item "a" is "tmdb.enrich:a", and with forced id "9" and type "tv" it is
        // "tmdb.enrich:a:9:tv". A forced id without a type leaves a trailing colon, which a key in
        // failures must repeat; a type without an id is not logged.
        QString key = name(s) + QStringLiteral(".enrich:") + item.id();
        if (forceId) key += u':' + *forceId + u':' + forceType.value_or(QString());
        co_await enter(key);
        const QHash<QString, MediaDetails>& records = s == Service::tmdb    ? tmdbEnrich
                                                      : s == Service::simkl ? simklEnrich
                                                                            : traktEnrich;
        // A forced id with no record of its own falls back to the item's record, so a test that
        // wants no answer must file neither.
        if (forceId && records.contains(*forceId)) co_return records.value(*forceId);
        if (records.contains(item.id())) co_return records.value(item.id());
        co_return std::nullopt;
    }

    QCoro::Task<QList<MetadataSearchHit>> search(Service s, QString query) {
        co_await enter(name(s) + QStringLiteral(".search:") + query);
        QList<MetadataSearchHit> out = hits; // a member would be moved from
        co_return out;
    }

    QCoro::Task<QList<SeasonEpisodeArt>> art(Service s, QString key) {
        co_await enter(name(s) + QStringLiteral(".art:") + key);
        // Any service but Simkl reads the Trakt table. A key that is not filed gives an empty
        // list, not an error.
        co_return (s == Service::simkl ? simklArt : traktArt).value(key);
    }
};

// Keeps the provider alive for as long as an enricher exists and gives the three fakes one
// constructor to inherit.
class FakeMetadataEnricherBase {
public:
    explicit FakeMetadataEnricherBase(std::shared_ptr<FakeMetadataProvider> p) : m_p(std::move(p)) {}

protected:
    std::shared_ptr<FakeMetadataProvider> m_p;
};

class FakeTmdbEnricher final : public TmdbEnricher, FakeMetadataEnricherBase {
public:
    using FakeMetadataEnricherBase::FakeMetadataEnricherBase;
    bool isAvailable() const override { return m_p->tmdbAvailable; }
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> id,
                                                    std::optional<QString> type) override {
        // The provider's task is passed on as it is. QCoro tasks start eagerly, so the call is
        // already logged when this returns, before anyone awaits it.
        return m_p->enrich(FakeMetadataProvider::Service::tmdb, std::move(item), std::move(id),
                           std::move(type));
    }
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override {
        return m_p->search(FakeMetadataProvider::Service::tmdb, std::move(query));
    }
};

class FakeSimklEnricher final : public SimklEnricher, FakeMetadataEnricherBase {
public:
    using FakeMetadataEnricherBase::FakeMetadataEnricherBase;
    bool isAvailable() const override { return m_p->simklAvailable; }
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> id,
                                                    std::optional<QString> type) override {
        return m_p->enrich(FakeMetadataProvider::Service::simkl, std::move(item), std::move(id),
                           std::move(type));
    }
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override {
        return m_p->search(FakeMetadataProvider::Service::simkl, std::move(query));
    }
    QCoro::Task<QList<SeasonEpisodeArt>> fetchEpisodeArt(QString simklId, bool anime) override {
        // The flag becomes part of the key: id "53" without anime reads "53|tv" and is logged as
        // "simkl.art:53|tv".
        return m_p->art(FakeMetadataProvider::Service::simkl,
                        simklId + (anime ? QStringLiteral("|anime") : QStringLiteral("|tv")));
    }
};

class FakeTraktEnricher final : public TraktEnricher, FakeMetadataEnricherBase {
public:
    using FakeMetadataEnricherBase::FakeMetadataEnricherBase;
    bool isAvailable() const override { return m_p->traktAvailable; }
    QCoro::Task<std::optional<MediaDetails>> enrich(MediaItem item, std::optional<QString> id,
                                                    std::optional<QString> type) override {
        return m_p->enrich(FakeMetadataProvider::Service::trakt, std::move(item), std::move(id),
                           std::move(type));
    }
    QCoro::Task<QList<MetadataSearchHit>> search(QString query) override {
        return m_p->search(FakeMetadataProvider::Service::trakt, std::move(query));
    }
    QCoro::Task<QList<SeasonEpisodeArt>> fetchEpisodeArt(QString traktId, int64_t season) override {
        return m_p->art(FakeMetadataProvider::Service::trakt, traktId + u'|' + QString::number(season));
    }
};

// Replaces the detail, season and collection fetches. The credentials and the unnamed strings are
// ignored and not logged, so a record is the same for each of them. List requests such as trending
// are not overridden and keep the base class's behaviour.
class FakeTmdbClient final : public TmdbClient {
public:
    FakeTmdbClient(HttpClientPtr http, std::shared_ptr<FakeMetadataProvider> p)
        : TmdbClient(std::move(http)), m_p(std::move(p)) {}
    // Accepts a key that is not blank, without logging, waiting or scripted failure.
    QCoro::Task<bool> validate(TmdbCredentials credentials) override {
        co_return !credentials.apiKey().trimmed().isEmpty();
    }
    QCoro::Task<std::optional<MediaDetails>> fetchMovie(TmdbCredentials, int64_t id, QString,
                                                        QString) override {
        co_await m_p->enter(QStringLiteral("tmdb.movie:") + QString::number(id));
        // The check is needed because value() on a missing id would return default-constructed
        // details, which a caller would take for a found film.
        if (!m_p->tmdbMovies.contains(id)) co_return std::nullopt;
        co_return m_p->tmdbMovies.value(id);
    }
    QCoro::Task<std::optional<MediaDetails>> fetchTv(TmdbCredentials, int64_t id, QString, QString) override {
        co_await m_p->enter(QStringLiteral("tmdb.tv:") + QString::number(id));
        if (!m_p->tmdbTv.contains(id)) co_return std::nullopt;
        co_return m_p->tmdbTv.value(id);
    }
    QCoro::Task<QList<TmdbSeasonEpisode>> fetchTvSeason(TmdbCredentials, int64_t id, QString,
                                                        int64_t season) override {
        // One string serves the log and the table: series 1399, season 2 gives "1399|2". A season
        // that is not filed comes back as an empty list.
        const QString key = QString::number(id) + u'|' + QString::number(season);
        co_await m_p->enter(QStringLiteral("tmdb.season:") + key);
        co_return m_p->tmdbSeasons.value(key);
    }
    QCoro::Task<std::optional<TmdbCollectionInfo>> fetchCollection(TmdbCredentials, int64_t id,
                                                                   QString) override {
        co_await m_p->enter(QStringLiteral("tmdb.collection:") + QString::number(id));
        if (!m_p->collections.contains(id)) co_return std::nullopt;
        co_return m_p->collections.value(id);
    }

private:
    std::shared_ptr<FakeMetadataProvider> m_p;
};

// Only the TMDB client and the three enrichers are fakes; the other requests go to the basic
// factory, which is handed the clients the caller passes in.
class FakeMetadataClientFactory final : public ServiceClientFactory {
public:
    explicit FakeMetadataClientFactory(std::shared_ptr<FakeMetadataProvider> p) : m_p(std::move(p)) {}
    std::shared_ptr<ServiceClient> makeClient(ServiceClientKind kind, HttpClientPtr http) override {
        return m_basic.makeClient(kind, std::move(http));
    }
    std::shared_ptr<TmdbClient> makeTmdb(HttpClientPtr http) override {
        return std::make_shared<FakeTmdbClient>(std::move(http), m_p);
    }
    std::shared_ptr<TmdbLocalDiscovery> makeDiscovery(std::shared_ptr<TmdbClient> tmdb) override {
        return m_basic.makeDiscovery(std::move(tmdb));
    }
    std::shared_ptr<ForYouRemoteEnricher> makeForYou(std::shared_ptr<TmdbClient> tmdb,
                                                     std::shared_ptr<ServiceClient> simkl,
                                                     std::shared_ptr<ServiceClient> trakt) override {
        return m_basic.makeForYou(std::move(tmdb), std::move(simkl), std::move(trakt));
    }
    // The client and the credentials callback are dropped, so whether the enricher is available
    // depends on the provider's flag and not on a key.
    std::shared_ptr<TmdbEnricher> makeTmdbEnricher(std::shared_ptr<TmdbClient>,
                                                   std::function<TmdbCredentials()>) override {
        return std::make_shared<FakeTmdbEnricher>(m_p);
    }
    std::shared_ptr<SimklEnricher> makeSimklEnricher(std::shared_ptr<ServiceClient>) override {
        return std::make_shared<FakeSimklEnricher>(m_p);
    }
    std::shared_ptr<TraktEnricher> makeTraktEnricher(std::shared_ptr<ServiceClient>) override {
        return std::make_shared<FakeTraktEnricher>(m_p);
    }

private:
    std::shared_ptr<FakeMetadataProvider> m_p;
    BasicServiceClientFactory m_basic;
};

// Defined down here because make_shared needs the complete factory class, and inline because a
// header may be included in several sources. shared_from_this throws std::bad_weak_ptr when no
// shared_ptr owns the provider. Each call makes a new factory over the same records and log.
inline std::shared_ptr<ServiceClientFactory> FakeMetadataProvider::factory() {
    return std::make_shared<FakeMetadataClientFactory>(shared_from_this());
}

} // namespace zelv::test
