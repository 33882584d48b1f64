#pragma once

// The readers of add-source and pair links and the device pairing client, until the pairing
// subsystem provides them. The null readers read no link, so such links show the invalid-link
// alert; the null pairing client opens nothing.

#include "app/links/external_link_gate.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelv {

struct PairRequest {
    QString host{};
    int port = 0;
    QString token{};
    QString pin{};
};

class DeepLinkParsers {
public:
    virtual ~DeepLinkParsers() = default;
    // None when the link is no usable add-source link.
    virtual std::optional<SourceAddRequest> parseSourceAddLink(const QUrl& url) const = 0;
    // None when the host, port, token or PIN is missing.
    virtual std::optional<PairRequest> parsePairLink(const QUrl& url) const = 0;
};

class DevicePairClient {
public:
    virtual ~DevicePairClient() = default;
    // Shows the pairing client; completes when it is closed.
    virtual QCoro::Task<> open(PairRequest request) = 0;
};

class NullDeepLinkParsers final : public DeepLinkParsers {
public:
    std::optional<SourceAddRequest> parseSourceAddLink(const QUrl&) const override { return std::nullopt; }
    std::optional<PairRequest> parsePairLink(const QUrl&) const override { return std::nullopt; }
};

class NullDevicePairClient final : public DevicePairClient {
public:
    QCoro::Task<> open(PairRequest) override { co_return; }
};

} // namespace zelv
