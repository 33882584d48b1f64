#pragma once

// One XMLTV feed from its location into the guide database without holding the parsed guide
// on the loop: the bytes move to a worker thread that parses them and streams the programmes
// back in chunks of 400, which the loop stages for the feed. A feed is replaced whole: until
// its new programmes are all staged and swapped in, readers see its old ones, and a feed that
// fails to download, parse or fit keeps them.

#include "foundation/network/http_client.h"
#include "ingest/xmltv/epg_parser.h"
#include "storage/epg/epg_program_db.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace zelv {

struct EpgIngestResult {
    EpgChannelNames channelNames{};
    int64_t programCount = 0; // rows handed to the row sink
};

// Receives each chunk's rows (channel ids trimmed, blank ones dropped, by channel and start as
// the guide database keeps them); awaited before the next.
using EpgRowSink = std::function<QCoro::Task<>(QList<EpgProgramRow>)>;

// The worker parse streamed into the sink (watchdog phase "epg-ingest"). A parse failure fails
// with "epg parse failed: " and the reason; over a limit with "Guide is too large".
QCoro::Task<EpgIngestResult> ingestEpgPackedInIsolate(QByteArray bytes,
                                                      std::optional<QString> contentEncoding, EpgRowSink sink,
                                                      std::optional<QString> url = std::nullopt,
                                                      EpgParseLimits limits = {});
// The same parse gathered as programmes, channel ids untouched (watchdog phase "epg-parse").
QCoro::Task<EpgParseResult> parseEpgResponseInIsolate(QByteArray bytes,
                                                      std::optional<QString> contentEncoding,
                                                      std::optional<QString> url = std::nullopt,
                                                      EpgParseLimits limits = {});

struct EpgLoadedFeed {
    QByteArray bytes{};
    std::optional<QString> contentEncoding{}; // none for local files
};

// A feed of a guide run that kept its old programmes, and why (its URL without credentials).
struct EpgFeedFailure {
    QString url{};
    QString reason{};
};

struct EpgGuideRunResult {
    int64_t programCount = 0;
    QStringList loadedUrls{};
    QList<EpgFeedFailure> failedFeeds{};
};

class EpgFeedIngest {
public:
    struct Options {
        static constexpr std::chrono::milliseconds kFeedDeadline{600000};
        static constexpr long kFloorBytesPerSecond = 8192;
        static constexpr std::chrono::seconds kFloorWindow{60};

        std::chrono::milliseconds headTimeout{30000};
        std::chrono::milliseconds bodySilenceTimeout{60000};
        // One feed's whole download ("Guide download took too long"), and its floor rate: fewer
        // bytes a second than this over the window fails it ("Guide download too slow").
        std::chrono::milliseconds feedDeadline = kFeedDeadline;
        long floorBytesPerSecond = kFloorBytesPerSecond;
        std::chrono::seconds floorWindow = kFloorWindow;
        EpgParseLimits limits{};
    };

    // The client is the caller's, of its proxy scope: closing this loader leaves it open.
    explicit EpgFeedIngest(HttpClientPtr client);
    EpgFeedIngest(HttpClientPtr client, Options options);

    // The bytes of a local file or an http(s) URL; none when there is nothing to use (missing
    // or empty, a failed or refused request, a silent or oversized body, another scheme).
    // Throws for a local file over 32 MiB or a connection broken while the body arrives.
    QCoro::Task<std::optional<EpgLoadedFeed>> loadBytes(QString location);
    // Replaces the feed's programmes and names with the parsed ones; the count stored. Nothing
    // changes when the parse fails, or when the document is no XMLTV guide or has no programmes
    // (EpgFeedRefusedError: "Guide is not XMLTV", "The guide has no programmes").
    QCoro::Task<int64_t> ingestFeed(QByteArray bytes, std::optional<QString> contentEncoding,
                                    EpgProgramDb* db, QString feedUrl);
    // ingestFeed in two steps, so the next feed's parse can go on while this one is written:
    // the parse, on a thread of its own, fails as ingestFeed would and changes nothing; the
    // store writes what it gave, and leaves its copy into the file to run on (the caller waits
    // for EpgProgramDb::checkpointed once its feeds are written; ingestFeed and ingestFeeds do).
    QCoro::Task<XmltvParse> parseForStore(QByteArray bytes, std::optional<QString> contentEncoding,
                                          QString feedUrl) const;
    static QCoro::Task<int64_t> storeParsed(XmltvParse parse, EpgProgramDb* db, QString feedUrl);
    // A feed loaded and parsed for the store (load and parseForStore), or why not; never throws.
    struct Prepared {
        std::optional<XmltvParse> parse{};
        bool loaded = false;        // the bytes came (a failure after this is the parse's)
        QString reason{};           // when there were no bytes
        std::exception_ptr error{}; // what the load or the parse threw
    };
    QCoro::Task<Prepared> prepare(QString location);
    // Every feed in turn, the next one loaded and parsed while this one is written; a failed one
    // keeps its old programmes, is logged and reported, and the next one goes on.
    QCoro::Task<EpgGuideRunResult> ingestFeeds(QStringList feedUrls, EpgProgramDb* db);

    struct Load {
        std::optional<EpgLoadedFeed> feed{};
        QString reason{}; // why there is none
    };
    // As loadBytes, with the reason when there are no bytes (for a run's failed-feed report).
    QCoro::Task<Load> load(QString location);

    void close();

private:
    HttpClientPtr m_client;
    Options m_options;
};

} // namespace zelv
