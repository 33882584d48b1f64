/*
 * Names the client kinds and builds the basic clients: plain holders of a kind and an HTTP client,
 * plus small private subclasses where the factory must return a TMDB client, a discovery or an
 * enricher. Those subclasses sit in an unnamed namespace, so callers reach them only through the
 * base types.
 */
#include "library/core/service_clients.h"

#include "base/zelv_error.h"

namespace zelv {

QString toName(ServiceClientKind kind) {
    switch (kind) {
    case ServiceClientKind::customCatalog:
        return QStringLiteral("customCatalog");
    case ServiceClientKind::jellyfin:
        return QStringLiteral("jellyfin");
    case ServiceClientKind::emby:
        return QStringLiteral("emby");
    case ServiceClientKind::plex:
        return QStringLiteral("plex");
    case ServiceClientKind::plexAccount:
        return QStringLiteral("plexAccount");
    case ServiceClientKind::simkl:
        return QStringLiteral("simkl");
    case ServiceClientKind::tmdb:
        return QStringLiteral("tmdb");
    case ServiceClientKind::trakt:
        return QStringLiteral("trakt");
    case ServiceClientKind::serializd:
        return QStringLiteral("serializd");
    case ServiceClientKind::betaseries:
        return QStringLiteral("betaseries");
    case ServiceClientKind::segments:
        return QStringLiteral("segments");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so
    // compilers can warn when a new kind lacks its case.
    return QStringLiteral("unknown");
}

namespace {

class BasicTmdbClient final : public TmdbClient {
public:
    using TmdbClient::TmdbClient;
    QCoro::Task<bool> validate(TmdbCredentials credentials) override;
};

QCoro::Task<bool> BasicTmdbClient::validate(TmdbCredentials credentials) {
    // A blank key, spaces included, gets its answer before the throw below. Any other key ends in
    // the error, which the caller meets when it awaits the task.
    if (credentials.apiKey().trimmed().isEmpty()) co_return false;
    throw ZelvError(QStringLiteral("The TMDB client is not available in this build."));
}

class BasicDiscovery final : public TmdbLocalDiscovery {
public:
    // This class keeps no lists, so there is nothing to drop.
    void clearCache() override {}
};

class BasicForYou final : public ForYouRemoteEnricher {};

} // namespace

std::shared_ptr<ServiceClient> BasicServiceClientFactory::makeClient(ServiceClientKind kind,
                                                                     HttpClientPtr http) {
    return std::make_shared<ServiceClient>(kind, std::move(http));
}

std::shared_ptr<TmdbClient> BasicServiceClientFactory::makeTmdb(HttpClientPtr http) {
    return std::make_shared<BasicTmdbClient>(std::move(http));
}

// The TMDB client passed in is not kept, so the discovery does not prolong its life.
std::shared_ptr<TmdbLocalDiscovery> BasicServiceClientFactory::makeDiscovery(std::shared_ptr<TmdbClient>) {
    return std::make_shared<BasicDiscovery>();
}

std::shared_ptr<ForYouRemoteEnricher> BasicServiceClientFactory::makeForYou(std::shared_ptr<TmdbClient>,
                                                                            std::shared_ptr<ServiceClient>,
                                                                            std::shared_ptr<ServiceClient>) {
    return std::make_shared<BasicForYou>();
}

} // namespace zelv
