#pragma once

// The TMDB client as the library's settings use it: checking an API key. Until the metadata
// clients exist the program gets the unavailable client, which can check no key.

#include "models/tmdb_credentials.h"
#include "services/service_client.h"

#include <QCoro/QCoroTask>

namespace zelv {

class TmdbClient : public ServiceClient {
public:
    explicit TmdbClient(HttpClientPtr http) : ServiceClient(ServiceClientKind::tmdb, std::move(http)) {}
    // True when TMDB accepts the key; false for a blank key. May fail on a request error.
    virtual QCoro::Task<bool> validate(TmdbCredentials credentials) = 0;
};

class UnavailableTmdbClient final : public TmdbClient {
public:
    using TmdbClient::TmdbClient;
    bool available() const override { return false; }
    // False for a blank key, as every client answers; any other key fails.
    QCoro::Task<bool> validate(TmdbCredentials credentials) override;
};

} // namespace zelv
