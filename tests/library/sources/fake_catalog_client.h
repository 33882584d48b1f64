/*
 * Plays back scripted answers to catalogue requests, with no network and no real parsing. Each
 * override first appends its arguments to a vector, then may run a hook, wait on a gate or throw,
 * and at last answers from a field or function the test assigned. Those fields are read when the
 * call gets to them, so a test can change them between calls, or while a gated search or item
 * request waits. fetchRoot and the two parses share one answer, and both parses share one list of
 * source ids.
 */
#pragma once

// A custom catalogue client that answers what the test set and records every call.

#include "base/zelv_error.h"
#include "foundation/async/promise.h"
#include "services/catalogs/custom_catalog_client.h"

#include <functional>
#include <optional>
#include <vector>

namespace zelv::test {

class FakeCatalogClient final : public CustomCatalogClient {
public:
    // fetchRoot fills this by position from a braced list, so the field order must follow that
    // list. Swapping location and sourceId would still compile, as both are QString, and would
    // record them the wrong way round.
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

    struct Search {
        QString location;
        HttpHeaders headers;
        int limit = 0;
        std::optional<QString> locale;
        QString query;
        QString sourceId;
    };

    struct ItemFetch {
        QString location;
        HttpHeaders headers;
        QString itemId;
        std::optional<QString> locale;
        QString sourceId;
    };
    struct EpisodesFetch {
        QString location;
        HttpHeaders headers;
        QString itemId;
        std::optional<QString> locale;
        CatalogEpisodesQuery query;
    };

    QCoro::Task<CustomCatalogParseResult> fetchRoot(QString location, std::optional<QString> appVersion,
                                                    HttpHeaders headers, CatalogClientProfile profile,
                                                    QString sourceId) override {
        fetches.push_back({location, appVersion, headers, profile, sourceId});
        // Thrown inside a coroutine, the error reaches the caller when the task is awaited, not at
        // the call. The request is recorded by then, so a failed fetch still shows up in fetches.
        if (fetchError) throw ZelvError(*fetchError);
        co_return result;
    }
    // Returns a copy of result whatever the text says; the app version and profile are dropped
    // unrecorded. A shared pointer inside result, such as vodPlan, points to the same object in
    // each copy.
    CustomCatalogParseResult parse(QString text, std::optional<QString>, CatalogClientProfile,
                                   QString sourceId) override {
        parsedTexts.push_back(text);
        parsedSourceIds.push_back(sourceId);
        return result;
    }
    // Runs on the calling thread in spite of its name and gives the same answer as parse. Bodies
    // go to a list of their own, so a test can tell which of the two ways a document took.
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
        // The hook gets a reference into the vector, which is good until the next push_back; a
        // test that wants to keep the request must copy it.
        if (onBrowse) onBrowse(browses.back());
        // Checked after the hook, so onBrowse can set browseError and make the very request it was
        // told about fail.
        if (browseError) throw ZelvError(*browseError);
        co_return pageFor ? pageFor(page) : CustomCatalogPage{};
    }
    QCoro::Task<CustomCatalogPage> search(QString location, HttpHeaders headers, int limit,
                                          std::optional<QString> locale, QString query,
                                          QString sourceId) override {
        // Recorded before the wait, so a test can see that the search has arrived while the gate
        // still holds it.
        searches.push_back({location, headers, limit, locale, query, sourceId});
        // Copied first: a test may drop the gate while this call waits on it.
        if (std::optional<Promise<>> gate = searchGate) co_await gate->future();
        co_return searchFor ? searchFor(searches.back()) : CustomCatalogPage{};
    }

    QCoro::Task<std::optional<CustomCatalogItemResult>> fetchItem(QString location, HttpHeaders headers,
                                                                  QString itemId,
                                                                  std::optional<QString> locale,
                                                                  QString sourceId) override {
        itemFetches.push_back({location, headers, itemId, locale, sourceId});
        // Copied first: a test may drop the gate while this call waits on it.
        if (std::optional<Promise<>> gate = itemGate) co_await gate->future();
        // Picked by this call's own itemId after the gate opens, so an itemFor set during the wait
        // is the one used.
        co_return itemFor ? itemFor(itemId) : std::nullopt;
    }
    QCoro::Task<QList<SeriesSeasonDetails>> fetchEpisodes(QString location, HttpHeaders headers,
                                                          QString itemId, std::optional<QString> locale,
                                                          CatalogEpisodesQuery query) override {
        episodeFetches.push_back({location, headers, itemId, locale, query});
        co_return episodesFor ? episodesFor(itemId) : QList<SeriesSeasonDetails>{};
    }

    // What fetchRoot and both parses answer.
    CustomCatalogParseResult result{};
    std::optional<QString> fetchError{};
    std::optional<QString> browseError{};
    // Sees the page number alone; location, limit and locale are only recorded in browses.
    std::function<CustomCatalogPage(int page)> pageFor{};
    std::function<void(const Browse&)> onBrowse{};
    // The item and episode answers per id (they may throw); none answers nothing.
    std::function<std::optional<CustomCatalogItemResult>(const QString& itemId)> itemFor{};
    std::function<QList<SeriesSeasonDetails>(const QString& itemId)> episodesFor{};
    // The search answer per request (it may throw); none answers an empty page.
    std::function<CustomCatalogPage(const Search&)> searchFor{};
    // When set, searches wait for it.
    std::optional<Promise<>> searchGate{};
    // When set, item requests wait for it.
    std::optional<Promise<>> itemGate{};

    std::vector<Fetch> fetches;
    std::vector<Browse> browses;
    std::vector<Search> searches;
    std::vector<ItemFetch> itemFetches;
    std::vector<EpisodesFetch> episodeFetches;
    std::vector<QString> parsedTexts;
    std::vector<QByteArray> parsedBodies;
    // One entry per parse of either kind, in call order. After one text and then one body,
    // parsedSourceIds[1] belongs to parsedBodies[0], so indexes match parsedTexts only while no
    // body was parsed.
    std::vector<QString> parsedSourceIds;
};

} // namespace zelv::test
