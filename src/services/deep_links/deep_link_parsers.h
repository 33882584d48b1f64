#pragma once

// How the app's link flows read add-source and pair links. The program uses the link readers
// of this folder; flow tests may give links of their own.

#include "services/deep_links/zelv_pair_link.h"
#include "services/deep_links/zelv_source_link.h"

#include <QUrl>

#include <optional>

namespace zelv {

class DeepLinkParsers {
public:
    virtual ~DeepLinkParsers() = default;
    // None when the link is no usable add-source link.
    virtual std::optional<ZelvSourceAddRequest> parseSourceAddLink(const QUrl& url) const = 0;
    // None when the host, port, token or PIN is missing.
    virtual std::optional<ZelvPairRequest> parsePairLink(const QUrl& url) const = 0;
};

class ZelvDeepLinkParsers final : public DeepLinkParsers {
public:
    std::optional<ZelvSourceAddRequest> parseSourceAddLink(const QUrl& url) const override {
        return parseZelvSourceAddLink(url);
    }
    std::optional<ZelvPairRequest> parsePairLink(const QUrl& url) const override {
        return parseZelvPairLink(url);
    }
};

} // namespace zelv
