#pragma once

// A client of an outside service as the library wires it: its kind and the scoped HTTP client
// its requests go through. The clients of subsystems not built yet are unavailable stand-ins
// that hold their HTTP client and do nothing else.

#include "foundation/network/http_client.h"
#include "services/service_availability.h"

#include <QString>

namespace zelv {

enum class ServiceClientKind {
    plex,
    plexAccount,
    simkl,
    tmdb,
    trakt,
    serializd,
    betaseries,
    segments,
};

QString toName(ServiceClientKind kind);

class ServiceClient : public ServiceAvailability {
public:
    ServiceClient(ServiceClientKind kind, HttpClientPtr http) : m_kind(kind), m_http(std::move(http)) {}

    ServiceClientKind kind() const { return m_kind; }
    // The client its requests go through.
    const HttpClientPtr& http() const { return m_http; }

private:
    ServiceClientKind m_kind;
    HttpClientPtr m_http;
};

class UnavailableServiceClient final : public ServiceClient {
public:
    using ServiceClient::ServiceClient;
    bool available() const override { return false; }
};

} // namespace zelv
