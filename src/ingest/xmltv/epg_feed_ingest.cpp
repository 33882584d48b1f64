/*
 * Loads programme guides from a local path or an http(s) address, parses them away from the
 * calling loop and replaces the stored programmes feed by feed. ingestFeeds drives the full path:
 * prepare calls load and parseForStore, then storeParsed writes the rows inside one feed
 * replacement. The two free functions serve callers that already hold the bytes and want chunks in
 * a sink or a finished list; they use a worker exchange with tagged messages. Both routes share
 * parseWithinLimits, so the same size limits hold for them.
 */
#include "ingest/xmltv/epg_feed_ingest.h"

#include "base/text.h"
#include "foundation/async/job_exchange.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "storage/epg/epg_feed_replace.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <iterator>
#include <variant>

namespace zelv {

namespace {

const QString kEpgTag = QStringLiteral("epg");

// All the input of one parse, moved as a unit to the worker. The default of forStore gives rows
// ordered by start and skips the check that the document is a guide.
struct ParseArgs {
    QByteArray bytes{};
    std::optional<QString> url{};
    std::optional<QString> contentEncoding{};
    EpgParseLimits limits{};
    bool forStore = false; // rows as the guide database stores them: ids trimmed, by channel and start
};
// Stands for the input rows of the exchange, of which a parse has none: everything travels in
// ParseArgs, and runEpgParse passes an empty list.
struct NoRow {};
// "n" names, "p" a chunk of programmes, "err" the worker's failure, "refused" why the
// document is no guide to store.
using EpgPayload = std::variant<EpgChannelNames, QList<EpgProgramRow>, QString>;
using EpgPort = ExchangeWorkerPort<ParseArgs, NoRow, EpgPayload>;

// Size is checked twice, as a small compressed body can unpack into a large one: first the bytes
// as received, then the decoded text. The second limit counts UTF-16 units, not bytes: "é" takes
// two bytes in UTF-8 but counts as one, and an emoji of four bytes counts as two.
XmltvParse parseWithinLimits(ParseArgs args) {
    const QString tooLarge = QStringLiteral("Guide is too large");
    if (args.bytes.size() > args.limits.maxBytes) throw EpgTooLargeError(tooLarge);
    QByteArray utf8 =
        decodeEpgResponseBody(std::move(args.bytes), args.contentEncoding, args.url, args.limits);
    if (utf16LengthOfUtf8(utf8) > args.limits.maxChars) throw EpgTooLargeError(tooLarge);
    XmltvParse parse =
        EpgParser::parseRows(std::move(utf8), args.forStore ? EpgRowOrder::ForStore : EpgRowOrder::ByStart);
    // A page at a guide's address is no guide to store over the feed's programmes.
    if (args.forStore) {
        const QString why = whyNotXmltv(parse);
        if (!why.isEmpty()) throw EpgFeedRefusedError(why);
    }
    return parse;
}

// Sends either a single failure message or the names followed by the programme slices. Parsing is
// complete before the first message, so a receiver never gets rows from a document that then fails
// to parse.
void epgParseWorkerMain(EpgPort& port) {
    EpgPort::Input in = port.receiveInput();
    XmltvParse parse;
    try {
        parse = parseWithinLimits(std::move(in.header));
    } catch (const EpgFeedRefusedError& e) {
        port.send(QStringLiteral("refused"), e.message());
        return;
    } catch (const std::exception& e) {
        port.send(QStringLiteral("err"), QString::fromUtf8(e.what()));
        return;
    }
    port.send(QStringLiteral("n"), std::move(parse.channelNames));
    port.sendSliced(QStringLiteral("p"), std::move(parse.programs),
                    [](QList<EpgProgramRow> part) { return EpgPayload(std::move(part)); });
}

// Restores the kind of failure on the receiving side, where only a tag and a text arrive. A
// refusal keeps its own type so that callers can tell it from a failed parse.
[[noreturn]] void failWithWorkerText(const QString& tag, const EpgPayload& payload) {
    const QString* text = std::get_if<QString>(&payload);
    if (tag == u"refused") throw EpgFeedRefusedError(text ? *text : QString());
    throw StateError(u"epg parse failed: " + (text ? *text : QString()));
}

// The bytes go to the worker as the job itself: moved, never copied.
template <typename OnResult>
QCoro::Task<> runEpgParse(ParseArgs args, JobExchangeOptions options, OnResult onResult) {
    co_await runJobExchange<ParseArgs, NoRow, EpgPayload>(std::move(options), std::move(args), QList<NoRow>(),
                                                          epgParseWorkerMain, std::move(onResult));
}

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

bool isTimeout(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The feed's deadline or floor rate ran out; empty for any other failure.
QString slowness(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TransferTooSlowException&) {
        return QStringLiteral("Guide download too slow");
    } catch (const TransferDeadlineException&) {
        return QStringLiteral("Guide download took too long");
    } catch (...) {
        return {};
    }
}

std::optional<QString> localPathOf(const QString& location) {
    const QString trimmed = text::trim(location);
    if (trimmed.startsWith(u"file:", Qt::CaseInsensitive)) {
        const QUrl url(trimmed);
        if (url.isLocalFile()) return url.toLocalFile();
        return std::nullopt;
    }
    if (trimmed.startsWith(u'/')) return trimmed;
    return std::nullopt;
}

bool isRemoteUrl(const QString& location) {
    const QUrl url(text::trim(location), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

} // namespace

QCoro::Task<EpgIngestResult> ingestEpgPackedInIsolate(QByteArray bytes,
                                                      std::optional<QString> contentEncoding, EpgRowSink sink,
                                                      std::optional<QString> url, EpgParseLimits limits) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("epg-ingest"));
    EpgIngestResult result;
    // Captures result and sink by reference, which holds because both live in this coroutine's
    // frame until the exchange has been awaited.
    auto onResult = [&result, &sink](QString tag, EpgPayload payload) -> QCoro::Task<> {
        if (tag == u"err" || tag == u"refused") failWithWorkerText(tag, payload);
        if (tag == u"n") {
            if (auto* names = std::get_if<EpgChannelNames>(&payload)) result.channelNames = std::move(*names);
        } else if (tag == u"p") {
            // Trimmed and ordered on the worker already.
            auto* chunk = std::get_if<QList<EpgProgramRow>>(&payload);
            if (!chunk || chunk->isEmpty()) co_return;
            // Read before the move, since the chunk's size can't be relied on afterwards. The
            // count is added once the sink has finished with the chunk.
            const int64_t n = chunk->size();
            co_await sink(std::move(*chunk));
            result.programCount += n;
        }
    };
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("epg parse isolate exited before handshake"),
                               .pause = ExchangePause::Pump,
                               .pauseLabel = QStringLiteral("epg-chunk")};
    co_await runEpgParse(
        ParseArgs{std::move(bytes), std::move(url), std::move(contentEncoding), limits, /*forStore=*/true},
        std::move(options), onResult);
    co_return result;
}

// Collects the whole guide in memory, turning each packed row into a programme. As forStore is
// left false, a document that is no guide isn't refused here.
QCoro::Task<EpgParseResult> parseEpgResponseInIsolate(QByteArray bytes,
                                                      std::optional<QString> contentEncoding,
                                                      std::optional<QString> url, EpgParseLimits limits) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("epg-parse"));
    EpgParseResult result;
    auto onResult = [&result](const QString& tag, EpgPayload&& payload) {
        if (tag == u"err" || tag == u"refused") failWithWorkerText(tag, payload);
        if (tag == u"n") {
            if (auto* names = std::get_if<EpgChannelNames>(&payload))
                for (const auto& [id, name] : *names)
                    result.channelNames.insert(id, name);
        } else if (tag == u"p") {
            if (auto* chunk = std::get_if<QList<EpgProgramRow>>(&payload))
                for (const EpgProgramRow& row : *chunk)
                    result.programs.append(epgProgramFromRow(row));
        }
    };
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("epg parse isolate exited before handshake"),
                               .pause = ExchangePause::ChunkWait};
    co_await runEpgParse(ParseArgs{std::move(bytes), std::move(url), std::move(contentEncoding), limits},
                         std::move(options), onResult);
    co_return result;
}

EpgFeedIngest::EpgFeedIngest(HttpClientPtr client) : EpgFeedIngest(std::move(client), Options{}) {}

EpgFeedIngest::EpgFeedIngest(HttpClientPtr client, Options options)
    : m_client(std::move(client)), m_options(options) {}

// Only remote loads need the client: after this they throw StateError, while local files can still
// be read.
void EpgFeedIngest::close() {
    m_client.reset();
}

// Returns either a feed or the reason there is none. Some failures still leave as exceptions, such
// as a closed loader or a local file over the limit, so a caller has to handle both; prepare does.
QCoro::Task<EpgFeedIngest::Load> EpgFeedIngest::load(QString location) {
    const int64_t maxBytes = m_options.limits.maxBytes;
    if (const std::optional<QString> path = localPathOf(location)) {
        auto read = [path = *path, maxBytes]() -> QByteArray {
            QFile file(path);
            // A missing or unreadable file gives empty bytes, the same as an empty file, and the
            // caller reports them all with one reason.
            if (!file.exists()) return {};
            if (file.size() > maxBytes) throw StateError(QStringLiteral("Guide file is too large"));
            if (!file.open(QIODevice::ReadOnly)) return {};
            // Asks for one byte more than allowed, because the file can grow after the size check
            // or report no true size. With a limit of 100, a result of 101 bytes proves the file
            // too large, while 100 bytes are accepted.
            QByteArray bytes = file.read(maxBytes + 1);
            if (bytes.size() > maxBytes) throw StateError(QStringLiteral("Guide file is too large"));
            return bytes;
        };
        QByteArray bytes = co_await zelvCompute(std::move(read), QStringLiteral("epg-read-file"));
        if (bytes.isEmpty()) co_return Load{std::nullopt, QStringLiteral("Guide file is missing or empty")};
        co_return Load{EpgLoadedFeed{std::move(bytes), std::nullopt}, {}};
    }
    if (!isRemoteUrl(location)) co_return Load{std::nullopt, QStringLiteral("Unsupported guide location")};
    if (!m_client) throw StateError(QStringLiteral("The guide loader is closed."));

    HttpRequest request = HttpRequest::get(
        QUrl(text::trim(location)),
        HttpHeaders{{QStringLiteral("Accept"), QStringLiteral("application/xml, text/xml, */*")},
                    {QStringLiteral("Accept-Encoding"), QStringLiteral("gzip")}});
    // The two silence limits cover waiting for the head and gaps in the body.
    request.headTimeout = m_options.headTimeout;
    request.bodySilenceTimeout = m_options.bodySilenceTimeout;
    // A trickle passes every silence check: the feed's whole download has a deadline and a floor rate.
    request.totalTimeout = m_options.feedDeadline;
    request.lowSpeedLimit = HttpRequest::LowSpeedLimit{m_options.floorBytesPerSecond, m_options.floorWindow};

    HttpResponse response;
    std::exception_ptr failure;
    try {
        response = co_await m_client->send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An expired deadline or floor rate is named first, then any other timeout; what remains
        // is logged and returned with its own text.
        if (const QString slow = slowness(failure); !slow.isEmpty()) co_return Load{std::nullopt, slow};
        if (isTimeout(failure)) co_return Load{std::nullopt, QStringLiteral("Guide download timed out")};
        const QString why = describe(failure);
        ZelvLog::w(kEpgTag, u"download failed url=" + location + u" (" + why + u")");
        co_return Load{std::nullopt, why};
    }
    if (response.statusCode > 399) {
        // Read to the end so the connection can serve the next request.
        try {
            if (response.body)
                while (co_await response.body->next()) {
                }
        } catch (...) {
        }
        // The status is the answer whatever happened while draining, which is why read errors
        // there are swallowed.
        co_return Load{std::nullopt, u"HTTP " + QString::number(response.statusCode)};
    }
    QByteArray bytes;
    // Only StateError and TimeoutException turn into a reason here. Other exceptions pass out of
    // load, unlike those from send above, which are all turned into reasons.
    try {
        if (response.body)
            bytes = co_await collectBytesYielding(bodyChunks(response.body), maxBytes,
                                                  QStringLiteral("Guide is too large"));
    } catch (const StateError&) {
        failure = std::current_exception();
    } catch (const TimeoutException&) {
        failure = std::current_exception();
    }
    if (failure) {
        if (const QString slow = slowness(failure); !slow.isEmpty()) co_return Load{std::nullopt, slow};
        if (isTimeout(failure)) co_return Load{std::nullopt, QStringLiteral("Guide download stalled")};
        co_return Load{std::nullopt, describe(failure)};
    }
    if (bytes.isEmpty()) co_return Load{std::nullopt, QStringLiteral("Guide is empty")};
    // The encoding travels with the bytes, which are still as the server sent them;
    // parseWithinLimits hands it to the decoder.
    co_return Load{EpgLoadedFeed{std::move(bytes), response.headers.value(u"content-encoding")}, {}};
}

QCoro::Task<std::optional<EpgLoadedFeed>> EpgFeedIngest::loadBytes(QString location) {
    Load loaded = co_await load(std::move(location));
    co_return std::move(loaded.feed);
}

// The limits are copied into the arguments, so the job on the worker doesn't touch this object.
// The lambda is mutable because it moves its captured bytes into the parser.
QCoro::Task<XmltvParse> EpgFeedIngest::parseForStore(QByteArray bytes, std::optional<QString> contentEncoding,
                                                     QString feedUrl) const {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("epg-ingest"));
    ParseArgs args{std::move(bytes), std::move(feedUrl), std::move(contentEncoding), m_options.limits,
                   /*forStore=*/true};
    // The failures the exchange's worker reports: a refusal as it is, any other as a failed parse.
    co_return co_await zelvCompute(
        [args = std::move(args)]() mutable -> XmltvParse {
            try {
                return parseWithinLimits(std::move(args));
            } catch (const EpgFeedRefusedError&) {
                throw;
            } catch (const std::exception& e) {
                throw StateError(u"epg parse failed: " + QString::fromUtf8(e.what()));
            }
        },
        QStringLiteral("epg-parse"));
}

// Runs one replacement in a fixed order: begin, programme slices, channels, finish. If a step
// after begin fails, the replacement is aborted and the first failure is rethrown. Returns the
// number of rows, or 0 when finish answers false.
QCoro::Task<int64_t> EpgFeedIngest::storeParsed(XmltvParse parse, EpgProgramDb* db, QString feedUrl) {
    // Channels alone would wipe the feed's programmes (as an empty playlist would a source's).
    if (parse.programs.isEmpty()) throw EpgFeedRefusedError(QStringLiteral("The guide has no programmes"));
    // In slices of the one list the writer shares, each written while the loop goes on.
    QList<EpgProgramRow> rows = std::move(parse.programs);
    const qsizetype count = rows.size();
    // The failure is kept for later because a coroutine can't await inside a catch block, and both
    // freeing the rows and abort have to be awaited.
    std::exception_ptr failure;
    int64_t stored = 0;
    std::shared_ptr<EpgFeedReplace> replace;
    try {
        replace = co_await db->beginFeedReplace(feedUrl);
        // The last slice takes what is left: with a slice of 1000, 2500 rows are written as 0 to
        // 999, 1000 to 1999 and 2000 to 2499.
        for (qsizetype i = 0; i < count; i += EpgProgramDb::kInsertSlice)
            co_await replace->addPrograms(rows, i,
                                          std::min(count - i, qsizetype(EpgProgramDb::kInsertSlice)));
        co_await replace->addChannels(std::move(parse.channelNames));
        if (co_await replace->finish(count)) stored = count;
    } catch (...) {
        failure = std::current_exception();
    }
    // The loop holds the last reference: a feed's hundreds of thousands of rows are freed on a
    // worker, not between two frames.
    co_await zelvCompute([rows = std::move(rows)]() mutable { rows = {}; }, QStringLiteral("epg-free"));
    // When beginFeedReplace itself failed there is no replacement to abort.
    if (failure && !replace) std::rethrow_exception(failure);
    if (failure) {
        // The old programmes stay.
        co_await replace->abort();
        std::rethrow_exception(failure);
    }
    co_return stored;
}

QCoro::Task<int64_t> EpgFeedIngest::ingestFeed(QByteArray bytes, std::optional<QString> contentEncoding,
                                               EpgProgramDb* db, QString feedUrl) {
    // The address is copied here because storing needs it again; the next call can take it by
    // move. A failure in either step leaves before the checkpoint is awaited.
    XmltvParse parse = co_await parseForStore(std::move(bytes), std::move(contentEncoding), feedUrl);
    const int64_t stored = co_await storeParsed(std::move(parse), db, std::move(feedUrl));
    co_await db->checkpointed();
    co_return stored;
}

// Keeps every failure in the result instead of throwing. The task runs ahead while another feed is
// being stored, and its error must wait for its own feed's turn.
QCoro::Task<EpgFeedIngest::Prepared> EpgFeedIngest::prepare(QString location) {
    Prepared out;
    try {
        Load loaded = co_await load(location);
        if (!loaded.feed) {
            out.reason = std::move(loaded.reason);
        } else {
            out.loaded = true;
            out.parse = co_await parseForStore(std::move(loaded.feed->bytes),
                                               std::move(loaded.feed->contentEncoding), location);
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Works one feed ahead: with feeds A, B and C, B is loaded and parsed while A is stored, and C
// while B is stored. Storing follows the list order and never overlaps. A failed feed is recorded
// and the loop goes on to the next one.
QCoro::Task<EpgGuideRunResult> EpgFeedIngest::ingestFeeds(QStringList feedUrls, EpgProgramDb* db) {
    EpgGuideRunResult run;
    std::optional<QCoro::Task<Prepared>> next;
    if (!feedUrls.isEmpty()) next.emplace(prepare(feedUrls.first()));
    for (qsizetype i = 0; i < feedUrls.size(); ++i) {
        const QString& url = feedUrls.at(i);
        Prepared prepared = co_await std::move(*next);
        next.reset();
        // Started before the current feed is stored, since a QCoro task begins at the call; moving
        // this below storeParsed would lose the overlap.
        if (i + 1 < feedUrls.size()) next.emplace(prepare(feedUrls.at(i + 1)));
        QString reason;
        try {
            if (prepared.error) std::rethrow_exception(prepared.error);
            if (!prepared.parse) {
                reason = prepared.reason;
            } else {
                run.programCount += co_await storeParsed(std::move(*prepared.parse), db, url);
                run.loadedUrls.append(url);
            }
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = QStringLiteral("unknown failure");
        }
        if (reason.isEmpty()) continue;
        // The scrubbed address goes into both the log and the returned failure, while loadedUrls
        // keeps addresses as they were given.
        const QString shown = LogRedactor::instance().scrub(url);
        ZelvLog::w(kEpgTag, u"feed kept its old programmes url=" + shown + u" (" + reason + u")");
        run.failedFeeds.append(EpgFeedFailure{shown, reason});
    }
    // Awaited once after all feeds, including when some failed or the list was empty.
    co_await db->checkpointed();
    co_return run;
}

} // namespace zelv
