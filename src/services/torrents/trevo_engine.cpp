/*
 * Opens the torrent engine as a shared library, starts it and talks to the HTTP server it runs on
 * 127.0.0.1. TrevoNative calls the C functions, TrevoClient sends the HTTP requests, and
 * TrevoEngine joins the two as the one engine of the process, which TrevoEngineHost offers to the
 * rest of the program. A start has to succeed before there is a client. Every successful start or
 * proxy change answers a port, and the client is then pointed at that port with a newly read
 * token.
 */
#include "services/torrents/trevo_engine.h"

#include "foundation/network/curl_http_client.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace zelv {

namespace {

using StartFn = int32_t (*)(const char*, const char*);
using ProxyFn = int32_t (*)(const char*);
using TextFn = const char* (*)();
using PortFn = int32_t (*)();
using StopFn = void (*)();

// Local answers are small JSON objects.
constexpr int64_t kMaxAnswerBytes = 16 * 1024 * 1024;

// Empty means that no path was installed and the library beside the application is used.
QString& installedPath() {
    static QString path;
    return path;
}

std::unique_ptr<TrevoEngine>& processEngine() {
    static std::unique_ptr<TrevoEngine> engine;
    return engine;
}

// A C copy of a text, freed by its owner as soon as the call returns.
struct CText {
    explicit CText(const QString& text) {
        // The terminating zero is copied too, which QByteArray keeps after its data: "abc" takes
        // four bytes.
        const QByteArray utf8 = text.toUtf8();
        data = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
        if (!data) throw std::bad_alloc();
        std::memcpy(data, utf8.constData(), size_t(utf8.size()) + 1);
    }
    ~CText() { std::free(data); }
    // A copy would hold the same pointer, and the buffer would be freed twice.
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    char* data = nullptr;
};

// Takes its own copy of the text at once and doesn't free the library's pointer. Null becomes an
// absent value.
std::optional<QString> copied(const char* text) {
    if (!text) return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace

struct TrevoNative::Functions {
    StartFn start = nullptr;
    StopFn stop = nullptr;
    PortFn port = nullptr;
    ProxyFn setSocksProxy = nullptr;
    TextFn lastError = nullptr;
    TextFn apiToken = nullptr;
};

QString TrevoNative::libraryPath() {
    if (!installedPath().isEmpty()) return installedPath();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libtrevo_engine.so");
}

// Read when the library is opened, so it has to be set before the first start; an engine already
// loaded is not affected.
void TrevoNative::installLibraryPath(const QString& path) {
    installedPath() = path;
}

std::unique_ptr<TrevoNative> TrevoNative::load() {
    const QByteArray path = libraryPath().toLocal8Bit();
    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails with a message now
    // and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the lookup for
    // libraries loaded later.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Fetched straight after the failure, since a later dl call may replace the message. It
        // can be null, and then the path is shown.
        const char* why = dlerror();
        throw ZelvError(QStringLiteral("The torrent engine can't be opened: %1")
                            .arg(why ? QString::fromLocal8Bit(why) : QString::fromLocal8Bit(path)));
    }
    return std::unique_ptr<TrevoNative>(new TrevoNative(handle));
}

// Every function is required: the first one missing makes the construction fail with its name.
TrevoNative::TrevoNative(void* handle) : m_handle(handle), m_fn(std::make_unique<Functions>()) {
    auto bind = [&](const char* name) {
        void* fn = dlsym(m_handle, name);
        if (!fn) {
            // Closed here because the destructor doesn't run for an object whose constructor
            // throws.
            dlclose(m_handle);
            m_handle = nullptr;
            throw ZelvError(QStringLiteral("The torrent engine lacks %1").arg(QString::fromLatin1(name)));
        }
        return fn;
    };
    m_fn->start = reinterpret_cast<StartFn>(bind("trevo_engine_start"));
    m_fn->stop = reinterpret_cast<StopFn>(bind("trevo_engine_stop"));
    m_fn->port = reinterpret_cast<PortFn>(bind("trevo_engine_port"));
    m_fn->setSocksProxy = reinterpret_cast<ProxyFn>(bind("trevo_engine_set_socks_proxy"));
    m_fn->lastError = reinterpret_cast<TextFn>(bind("trevo_engine_last_error"));
    m_fn->apiToken = reinterpret_cast<TextFn>(bind("trevo_engine_api_token"));
}

// The library stays loaded for the process: the engine's threads run in it.
TrevoNative::~TrevoNative() = default;

// An absent proxy and an empty one both reach the engine as a null pointer. The text copies live
// until the call has returned. The answer is the port, and TrevoEngine::start takes 0 or less as a
// failure.
int TrevoNative::start(const QString& outputDir, const std::optional<QString>& socksUrl) const {
    CText dir(outputDir);
    std::unique_ptr<CText> socks;
    if (socksUrl && !socksUrl->isEmpty()) socks = std::make_unique<CText>(*socksUrl);
    return m_fn->start(dir.data, socks ? socks->data : nullptr);
}

// Also answers a port, because the proxy change may move the engine's server; the caller must
// rebind the client to it.
int TrevoNative::setSocksProxy(const std::optional<QString>& socksUrl) const {
    std::unique_ptr<CText> socks;
    if (socksUrl && !socksUrl->isEmpty()) socks = std::make_unique<CText>(*socksUrl);
    return m_fn->setSocksProxy(socks ? socks->data : nullptr);
}

std::optional<QString> TrevoNative::lastError() const {
    return copied(m_fn->lastError());
}

std::optional<QString> TrevoNative::apiToken() const {
    return copied(m_fn->apiToken());
}

TrevoClient::TrevoClient(int port, QString token) {
    CurlHttpClientConfig config;
    config.connectTimeout = std::chrono::seconds(15);
    // The polls, a second or less apart, keep reusing their connections.
    config.maxIdleConnection = std::chrono::seconds(180);
    // Straight to 127.0.0.1: never through the user's proxy.
    config.proxy = std::nullopt;
    m_http = std::make_shared<CurlHttpClient>(config);
    rebind(port, std::move(token));
}

// Affects later requests only. Stream addresses handed out before are plain texts and keep the old
// port and token.
void TrevoClient::rebind(int port, QString token) {
    m_baseUrl = QStringLiteral("http://127.0.0.1:") + QString::number(port);
    m_token = std::move(token);
}

// Sends one request with the token and gives back a document whose root is an object, so callers
// can use toObject() without a check. A status outside 200 to 299 throws TrevoApiException with
// the path and the engine's text.
QCoro::Task<JsonDocument> TrevoClient::call(QString method, QString path,
                                            QList<std::pair<QString, QString>> query, QByteArray body,
                                            QString contentType) {
    // The address and, further down, the token are read before the request is awaited, so a rebind
    // in the meantime doesn't touch a request under way.
    QString target = m_baseUrl + path;
    for (qsizetype i = 0; i < query.size(); ++i) {
        // Only the values are percent-encoded; names and paths are used as they are and must
        // already be valid in a URL.
        target += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) + query[i].first + QLatin1Char('=') +
                  QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    }
    const QUrl url(target, QUrl::StrictMode);
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    request.followRedirects = false;
    request.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
    request.headers.set(QStringLiteral("X-Trevo-Token"), m_token);
    request.credentialHeaders.append(QStringLiteral("X-Trevo-Token"));
    if (!contentType.isEmpty()) request.headers.set(QStringLiteral("content-type"), contentType);
    request.context = request.context.withLabel(QStringLiteral("torrent engine"));
    const HttpFullResponse response = co_await sendAndRead(m_http, request, kMaxAnswerBytes);
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(response.body);
    // Checked before the status, so an error answer with broken text is reported as bad text and
    // not with its status code.
    if (decode.hasError())
        throw ZelvError(QStringLiteral("The torrent engine answered text that is not UTF-8"));
    if (response.head.statusCode < 200 || response.head.statusCode > 299)
        throw TrevoApiException(response.head.statusCode, path, text);
    // Some commands may succeed with an empty body, which is turned into an empty object and not
    // treated as broken JSON.
    if (response.body.isEmpty()) co_return JsonDocument::parse("{}");
    QString error;
    auto doc = JsonDocument::tryParse(response.body.toStdString(), &error);
    if (!doc) throw JsonFormatError(QStringLiteral("The torrent engine's answer is not JSON: %1").arg(error));
    // An array or a bare value also becomes an empty object, so the parsers of the answers find no
    // fields instead of the wrong type.
    if (!doc->root().isObject()) co_return JsonDocument::parse("{}");
    co_return std::move(*doc);
}

// The magnet link itself is the request body, and is_url tells the engine to read it as a link.
// addTorrentBytes posts the torrent's bytes to the same path without that flag.
QCoro::Task<TrevoTorrent> TrevoClient::addMagnet(QString magnet, std::optional<QString> outputFolder) {
    QList<std::pair<QString, QString>> query{{QStringLiteral("overwrite"), QStringLiteral("true")}};
    if (outputFolder && !outputFolder->isEmpty())
        query.append({QStringLiteral("output_folder"), *outputFolder});
    query.append({QStringLiteral("is_url"), QStringLiteral("true")});
    const JsonDocument doc =
        co_await call(QStringLiteral("POST"), QStringLiteral("/torrents"), query, magnet.toUtf8(), {});
    co_return TrevoTorrent::fromAddJson(doc.root().toObject());
}

QCoro::Task<TrevoTorrent> TrevoClient::addTorrentBytes(QByteArray bytes,
                                                       std::optional<QString> outputFolder) {
    QList<std::pair<QString, QString>> query{{QStringLiteral("overwrite"), QStringLiteral("true")}};
    if (outputFolder && !outputFolder->isEmpty())
        query.append({QStringLiteral("output_folder"), *outputFolder});
    const JsonDocument doc =
        co_await call(QStringLiteral("POST"), QStringLiteral("/torrents"), query, bytes, {});
    co_return TrevoTorrent::fromAddJson(doc.root().toObject());
}

QCoro::Task<TrevoTorrent> TrevoClient::details(int64_t id) {
    const JsonDocument doc =
        co_await call(QStringLiteral("GET"), QStringLiteral("/torrents/%1").arg(id), {}, {}, {});
    co_return TrevoTorrent::fromDetailsJson(doc.root().toObject());
}

QCoro::Task<TrevoStats> TrevoClient::stats(int64_t id) {
    const JsonDocument doc =
        co_await call(QStringLiteral("GET"), QStringLiteral("/torrents/%1/stats/v1").arg(id), {}, {}, {});
    co_return TrevoStats::fromJson(doc.root().toObject());
}

QCoro::Task<void> TrevoClient::updateOnlyFiles(int64_t id, QList<int> files) {
    // Written by hand since it holds only integers: files 0 and 2 give {"only_files":[0,2]}, and
    // no files give an empty array.
    QByteArray body = "{\"only_files\":[";
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (i > 0) body += ',';
        body += QByteArray::number(files[i]);
    }
    body += "]}";
    co_await call(QStringLiteral("POST"), QStringLiteral("/torrents/%1/update_only_files").arg(id), {}, body,
                  QStringLiteral("application/json; charset=utf-8"));
}

QCoro::Task<void> TrevoClient::remove(int64_t id, bool deleteData) {
    const QString path = deleteData ? QStringLiteral("/torrents/%1/delete").arg(id)
                                    : QStringLiteral("/torrents/%1/forget").arg(id);
    co_await call(QStringLiteral("POST"), path, {}, {}, {});
}

// The token is part of the address, so whoever opens it needs no extra header. The address stops
// fitting once the engine moves to another port or token.
QString TrevoClient::streamUrl(int64_t id, int fileIndex) const {
    return m_baseUrl + QStringLiteral("/torrents/%1/stream/%2?token=%3").arg(id).arg(fileIndex).arg(m_token);
}

// Answers whatever status comes back, an error status included, where call() would throw. The
// token header is not set because the address carries the token.
QCoro::Task<int> TrevoClient::probeStream(QString url) {
    HttpRequest request;
    request.method = QStringLiteral("HEAD");
    request.url = QUrl(url, QUrl::StrictMode);
    request.followRedirects = false;
    request.headers.set(QStringLiteral("range"), QStringLiteral("bytes=0-1"));
    request.totalTimeout = std::chrono::seconds(4);
    request.context = request.context.withLabel(QStringLiteral("torrent stream"));
    const HttpFullResponse response = co_await sendAndRead(m_http, request, kMaxAnswerBytes);
    co_return response.head.statusCode;
}

// The native part is moved into place first because the token is read through it. The engine must
// already be running on the given port; a missing token becomes an empty text.
TrevoEngine::TrevoEngine(std::unique_ptr<TrevoNative> native, int port) : m_native(std::move(native)) {
    m_client = std::make_unique<TrevoClient>(port, m_native->apiToken().value_or(QString()));
}

TrevoEngine* TrevoEngine::instance() {
    return processEngine().get();
}

// The first start loads the library; later ones call the start function of the same loaded library
// again.
QCoro::Task<TrevoEngine*> TrevoEngine::start(QString outputDir, std::optional<QString> socksUrl) {
    auto& engine = processEngine();
    if (!engine) {
        auto native = TrevoNative::load();
        const int port = native->start(outputDir, socksUrl);
        // The new engine is stored only after it has answered a port. A failed first start
        // therefore leaves instance() null, and the next try begins by loading again.
        if (port <= 0)
            throw ZelvError(native->lastError().value_or(QStringLiteral("trevo_engine_start failed")));
        engine.reset(new TrevoEngine(std::move(native), port));
        co_return engine.get();
    }
    const int port = engine->m_native->start(outputDir, socksUrl);
    // The stored engine and its client stay as they were when a restart fails.
    if (port <= 0)
        throw ZelvError(engine->m_native->lastError().value_or(QStringLiteral("trevo_engine_start failed")));
    // The client is pointed elsewhere, not replaced, so pointers got from TrevoEngineHost stay
    // valid across restarts.
    engine->m_client->rebind(port, engine->m_native->apiToken().value_or(QString()));
    co_return engine.get();
}

// When the engine refuses the proxy, the client keeps its port and token. Otherwise it has to
// follow to the port answered, or its next request could go to the old one.
bool TrevoEngine::setSocksProxy(const std::optional<QString>& socksUrl) {
    const int port = m_native->setSocksProxy(socksUrl);
    if (port < 1) return false;
    m_client->rebind(port, m_native->apiToken().value_or(QString()));
    return true;
}

// The returned client belongs to the process-wide engine; callers only borrow it.
QCoro::Task<TorrentEngineApi*> TrevoEngineHost::start(QString outputDir, std::optional<QString> socksUrl) {
    TrevoEngine* engine = co_await TrevoEngine::start(outputDir, socksUrl);
    co_return &engine->client();
}

TorrentEngineApi* TrevoEngineHost::api() {
    TrevoEngine* engine = TrevoEngine::instance();
    return engine ? &engine->client() : nullptr;
}

// Before a start this answers false and remembers nothing, so a proxy wanted from the beginning
// has to be passed to start().
bool TrevoEngineHost::setSocksProxy(const std::optional<QString>& socksUrl) {
    TrevoEngine* engine = TrevoEngine::instance();
    return engine && engine->setSocksProxy(socksUrl);
}

// Nothing to tell without a stored engine: the reason of a failed first start is found only in the
// exception it threw.
std::optional<QString> TrevoEngineHost::lastError() const {
    TrevoEngine* engine = TrevoEngine::instance();
    return engine ? engine->lastError() : std::nullopt;
}

} // namespace zelv
