#pragma once

// A custom catalogue client that answers what the test set and records every call.

#include "base/zelv_error.h"
#include "services/catalogs/custom_catalog_client.h"

#include <functional>
#include <optional>
#include <vector>

namespace zelv::test {

class FakeCatalogClient final : public CustomCatalogClient {
public:
    struct Fetch {
        QString location;
        std::optional<QString> appVersion;
        HttpHeaders headers;
        CatalogClientProfile profile;
        QString sourceId;
    };
    struct Browse {
        QString location;
        HttpHeaders headers;
        int limit = 0;
        std::optional<QString> locale;
        QString sourceId;
        int page = 0;
    };

    QCoro::Task<CustomCatalogParseResult> fetchRoot(QString location, std::optional<QString> appVersion,
                                                    HttpHeaders headers, CatalogClientProfile profile,
                                                    QString sourceId) override {
        fetches.push_back({location, appVersion, headers, profile, sourceId});
        if (fetchError) throw ZelvError(*fetchError);
        co_return result;
    }
    CustomCatalogParseResult parse(QString text, std::optional<QString>, CatalogClientProfile,
                                   QString sourceId) override {
        parsedTexts.push_back(text);
        parsedSourceIds.push_back(sourceId);
        return result;
    }
    QCoro::Task<CustomCatalogParseResult> parseCatalogBodyInIsolate(QByteArray bytes, std::optional<QString>,
                                                                    CatalogClientProfile,
                                                                    QString sourceId) override {
        parsedBodies.push_back(bytes);
        parsedSourceIds.push_back(sourceId);
        co_return result;
    }
    QCoro::Task<CustomCatalogPage> browse(QString location, HttpHeaders headers, int limit,
                                          std::optional<QString> locale, QString sourceId,
                                          int page) override {
        browses.push_back({location, headers, limit, locale, sourceId, page});
        if (onBrowse) onBrowse(browses.back());
        if (browseError) throw ZelvError(*browseError);
        co_return pageFor ? pageFor(page) : CustomCatalogPage{};
    }

    // What fetchRoot and both parses answer.
    CustomCatalogParseResult result{};
    std::optional<QString> fetchError{};
    std::optional<QString> browseError{};
    std::function<CustomCatalogPage(int page)> pageFor{};
    std::function<void(const Browse&)> onBrowse{};

    std::vector<Fetch> fetches;
    std::vector<Browse> browses;
    std::vector<QString> parsedTexts;
    std::vector<QByteArray> parsedBodies;
    std::vector<QString> parsedSourceIds;
};

} // namespace zelv::test
