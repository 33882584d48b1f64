// Adding sources: the location probes, the logins, the duplicate-aware store step and the soft
// sync that waits for the home reveal. Nothing is stored when a probe or login fails; a failed
// save puts the previous list back, so nothing is half-added and no sync starts.

#include "library/sources/media_server_artwork.h"
#include "library/sources/sources_theme.h"

#include "base/log_hook.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/network_errors.h"
#include "ingest/iptv/source_content_sniff.h"
#include "ingest/m3u/local_source_path.h"
#include "ingest/m3u/m3u_parser.h"
#include "ingest/rules/source_colors.h"
#include "ingest/stalker/stalker_client.h"
#include "ingest/xtream/xtream_client.h"
#include "ingest/xtream/xtream_url_detect.h"
#include "library/core/library_provider.h"
#include "library/sources/source_sync_theme.h"
#include "library/trackers/trackers_theme.h"
#include "models/address_credentials.h"
#include "models/iptv/stalker_mac.h"
#include "models/iptv/sync_reasons.h"
#include "storage/stores/library_store.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <limits>

namespace zelv {

namespace {

// Must stay equal to the span of the Range header in probeRemoteUrl: bytes 0-4095 are 4096 bytes.
constexpr int kProbeBytes = 4096;
constexpr int64_t kMaxLocalEpgBytes = int64_t(32) * 1024 * 1024;

// Turns a blank form field into an absent one, so a record never holds an optional of only spaces:
// "  " gives nullopt, " abc " gives "abc".
std::optional<QString> blankAbsent(const std::optional<QString>& v) {
    if (!v) return std::nullopt;
    QString t = v->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// A head cut at 4096 bytes can end inside a multi-byte character. That leaves a replacement
// character at the end, which the content checks tolerate, instead of failing the probe.
QString decodeLossy(const QByteArray& bytes) {
    return QString::fromUtf8(bytes); // malformed sequences become U+FFFD
}

// The first bytes of a local file; the messages name the kind of file.
QByteArray peekLocalFile(const QString& path, const QString& notFound, const QString& empty) {
    if (!QFileInfo::exists(path)) throw ZelvError(notFound);
    QFile file(path);
    // A file that exists but can't be opened gets the same message as a missing one.
    if (!file.open(QIODevice::ReadOnly)) throw ZelvError(notFound);
    QByteArray bytes = file.read(kProbeBytes);
    // QFile::read returns an empty array on a read error as well, so a failed read is also
    // reported as an empty file.
    if (bytes.isEmpty()) throw ZelvError(empty);
    return bytes;
}

// "identity" means the body is sent as it is, so it counts as no encoding. Callers use the result
// to decide whether a Content-Length can be compared with the bytes they read.
bool hasContentEncoding(const HttpHeaders& headers) {
    const QString encoding = headers.value(u"content-encoding").value_or(QString()).trimmed().toLower();
    return !encoding.isEmpty() && encoding != u"identity";
}

// The whole length a probe's answer declares: the total of its Content-Range, else (for a
// body sent as it is) its Content-Length. None when it declares neither.
std::optional<int64_t> declaredLength(const ProbeAnswer& answer) {
    if (const std::optional<QString> range = answer.headers.value(u"content-range")) {
        const qsizetype slash = range->lastIndexOf(u'/');
        bool ok = false;
        const qlonglong total = slash >= 0 ? range->mid(slash + 1).trimmed().toLongLong(&ok) : 0;
        if (ok && total >= 0) return total;
    }
    // The Content-Length of a 206 covers only the part sent, and that of an encoded body counts
    // compressed bytes. Neither is the length of the playlist, so neither may stand in for it.
    if (answer.statusCode == 206 || hasContentEncoding(answer.headers)) return std::nullopt;
    bool ok = false;
    const qlonglong n = answer.headers.value(u"content-length").value_or(QString()).trimmed().toLongLong(&ok);
    if (ok && n >= 0) return n;
    return std::nullopt;
}

// The part of the body a ranged answer carries: its Content-Range's first and last byte.
std::optional<int64_t> rangeLength(const ProbeAnswer& answer) {
    const std::optional<QString> range = answer.headers.value(u"content-range");
    if (!range) return std::nullopt;
    const QString spec = range->trimmed().section(u' ', 1).section(u'/', 0, 0);
    const qsizetype dash = spec.indexOf(u'-');
    if (dash <= 0) return std::nullopt;
    bool a = false, b = false;
    const qlonglong first = spec.left(dash).toLongLong(&a);
    const qlonglong last = spec.mid(dash + 1).toLongLong(&b);
    if (!a || !b || last < first) return std::nullopt;
    // Both ends of a byte range are inclusive, hence the one added.
    return last - first + 1;
}

// What the probe can see of a playlist's size, refused before a source is made: a declared
// length over the cap, a head that inflates past it, or one whose inflation over the whole
// declared length would.
void refuseOversizedPlaylist(const ProbeAnswer& answer, int64_t cap) {
    const ZelvError tooLarge(QStringLiteral("Playlist is too large"));
    // Holds for plain and encoded bodies alike. It also catches the int64 maximum that
    // probeRemoteUrl reports when the client gives up on a body as too large.
    if (answer.bodyBytesRead > cap) throw tooLarge;
    const std::optional<int64_t> declared = declaredLength(answer);
    // Without an encoding the declared length is the playlist's own size and is compared directly.
    // A length equal to the cap passes, and an undeclared one is left to the download's own cap.
    if (!hasContentEncoding(answer.headers)) {
        if (declared && *declared > cap) throw tooLarge;
        return;
    }
    // For an encoded answer the declared total counts compressed bytes, so it is scaled by the
    // ratio seen in the head. With 4096 bytes sent, 40960 read and 1000000 declared, the estimate
    // is 10000000. A head that did not grow gives no ratio to scale by and passes.
    const std::optional<int64_t> sent = rangeLength(answer);
    if (declared && sent && *sent > 0 && answer.bodyBytesRead > *sent) {
        // The declared length comes from the server and can be as large as an int64, so the
        // product is formed in floating point, where it can't overflow. Multiplying first also
        // avoids an integer division that would drop the fraction of the ratio.
        const long double estimate = (long double)answer.bodyBytesRead * (long double)*declared / *sent;
        if (estimate > (long double)cap) throw tooLarge;
    }
}

// The flag is true only for a playlist export address that did answer with a playlist. Where the
// address is Xtream and no usable playlist came back, it is false.
SourceKindMismatchException xtreamM3uMismatch(bool softSuggest) {
    return SourceKindMismatchException(SourceContentExpectation::m3uPlaylist, SourceContentKind::xtreamCodes,
                                       softSuggest);
}

// Starts the record for every add. The id is fresh each time, but it is not final:
// upsertSourceByDedupe replaces it and createdAt when the source turns out to exist already.
IptvSource::Fields newRecord(IptvSourceType type, const QString& name, const QString& defaultName,
                             const Clock& clock) {
    IptvSource::Fields f;
    f.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    f.type = type;
    const QString trimmed = name.trimmed();
    f.name = trimmed.isEmpty() ? defaultName : trimmed;
    f.createdAt = clock.now();
    return f;
}

} // namespace

// Each add calls this before its first request, so the user isn't sent through a login that can't
// be stored. The upsert calls it again because the state may change while the probe waits. A save
// writes the whole list, which can't stand for stored sources that were never read.
void SourcesTheme::requireReadableSources() const {
    if (m_sourcesUnreadable)
        throw ZelvError(QStringLiteral("The stored sources could not be read, so they can't be changed now"));
}

// Expects the new list to be installed in m_sources already, with the list to go back to passed
// in. The failure is rethrown after the restore, so the caller's later steps, such as the sync,
// don't run.
QCoro::Task<> SourcesTheme::saveSourcesOrRestore(QList<IptvSource> previous) {
    // This copy shares its buffer with m_sources. While it is held, any edit of m_sources has to
    // detach to another buffer, so equal data pointers after the wait prove that the list is still
    // the one installed here.
    const QList<IptvSource> installed = m_sources;
    try {
        co_await m_lib.store().saveSources(installed);
    } catch (...) {
        // Only undo our own change: a list installed meanwhile by someone else stays.
        if (m_sources.constData() == installed.constData()) {
            // Restores memory only; listeners are told next because they may have read the unsaved
            // list while the save was waiting.
            setSources(std::move(previous));
            m_lib.notifyListeners();
        }
        throw;
    }
}

// ---- probes ----

bool SourcesTheme::peekLooksLikeM3uPlaylist(const QString& text) {
    // Applies the same tests as assertM3uContent but answers instead of throwing, so
    // probeM3uPlaylist can weigh the address as well. Keep the two in step. The looser marker
    // tests apply only when the sniffer reached no verdict, so text recognised as another kind is
    // refused even if it contains #EXTINF.
    const SourceContentKind kind = sniffSourceContent(text);
    if (kind == SourceContentKind::iptvM3u) return true;
    if (kind != SourceContentKind::unknown) return false;
    return text.toUpper().contains(u"#EXTINF") || looksLikeBasicM3uPlaylist(text);
}

void SourcesTheme::assertM3uContent(const QString& text) {
    const SourceContentKind kind = sniffSourceContent(text);
    if (kind == SourceContentKind::iptvM3u) return;
    if (kind == SourceContentKind::unknown &&
        (text.contains(u"#EXTINF", Qt::CaseInsensitive) || looksLikeBasicM3uPlaylist(text)))
        return;
    // Carries the kind that was found, so the form can say what the address holds instead of a
    // playlist.
    throw SourceKindMismatchException(SourceContentExpectation::m3uPlaylist, kind);
}

void SourcesTheme::assertCatalogContent(const QString& text) {
    const SourceContentKind kind = sniffSourceContent(text);
    if (kind == SourceContentKind::jsonCatalog) return;
    if (kind == SourceContentKind::unknown) {
        // At most the first 4096 bytes are at hand, so the JSON can't be checked as a whole. An
        // opening brace or bracket is enough here, and the full read in addCustomCatalogSource
        // comes later.
        const QString t = text.trimmed();
        if (t.startsWith(u'{') || t.startsWith(u'[')) return;
    }
    throw SourceKindMismatchException(SourceContentExpectation::jsonCatalog, kind);
}

void SourcesTheme::assertEpgContent(const QByteArray& bytes, const QString& location) {
    // 1F 8B opens every gzip stream. Compressed bytes are no text to sniff, so this test and the
    // name test come before the decoding.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0x1F && uchar(bytes[1]) == 0x8B) return;
    if (location.toLower().endsWith(u".gz")) return;
    const SourceContentKind kind = sniffSourceContent(decodeLossy(bytes));
    // An unknown kind passes here, unlike in the playlist check: only content recognised as
    // something else is refused.
    if (kind == SourceContentKind::xmlEpg || kind == SourceContentKind::unknown) return;
    throw SourceKindMismatchException(SourceContentExpectation::xmltvEpg, kind);
}

// Shared by the playlist, catalog and guide probes. It returns at most 4096 bytes of content plus
// a count of all bytes read, and leaves the verdict on both to its caller. Refused statuses and
// failed transfers throw.
QCoro::Task<ProbeAnswer> SourcesTheme::probeRemoteUrl(QString url, HttpHeaders headers) {
    // The credentials of an address being added are masked in every log line from its first request.
    for (const QString& value : addressCredentialValues(url))
        LogRedactor::instance().registerSecret(value);
    HttpHeaders all;
    all.set(QStringLiteral("Range"), QStringLiteral("bytes=0-4095"));
    all.set(QStringLiteral("Accept"), QStringLiteral("*/*"));
    all.set(QStringLiteral("Icy-MetaData"), QStringLiteral("1"));
    for (const auto& [name, value] : headers.fields())
        all.set(name, value);
    HttpRequest request = HttpRequest::get(QUrl(url.trimmed()), std::move(all));
    request.headTimeout = std::chrono::milliseconds(20000);
    request.bodySilenceTimeout = std::chrono::milliseconds(15000);
    request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("source-probe"));
    // The request stays with this client even if the library replaces its own during the wait.
    const HttpClientPtr http = m_lib.iptvHttp();
    HttpResponse response;
    try {
        response = co_await http->send(std::move(request));
    } catch (const TimeoutException&) {
        throw ZelvError(QStringLiteral("URL timed out"));
    } catch (const ZelvError&) {
        throw;
    } catch (const std::exception& e) {
        throw ZelvError(QStringLiteral("Could not reach URL: ") + errorText(e));
    }
    const int status = response.statusCode;
    const std::shared_ptr<HttpBodyStream> body = response.body;
    // A 416 is not thrown here, although it is an error status: the range asked for may simply not
    // fit what the server has. Its body goes on to the caller's empty and content checks.
    if (status == 401 || status == 403 || (status >= 400 && status != 416)) {
        if (body) body->cancel();
        if (status == 401 || status == 403)
            throw ZelvError(QStringLiteral("Catalog auth failed (%1) — check the access token").arg(status));
        throw ZelvError(QStringLiteral("URL returned %1").arg(status));
    }
    QByteArray bytes;
    int64_t read = 0;
    if (body) {
        // A head sent with a content encoding is inflated to its end, counted and not kept: what
        // it inflates to tells the size of the whole (a gzip bomb passes the cap here).
        const bool encoded = hasContentEncoding(response.headers);
        // The extra byte lets the count exceed the cap, which is what refuseOversizedPlaylist
        // tests; a stop at exactly the cap would look acceptable. A plain body needs only the
        // bytes that are kept.
        const int64_t readLimit = encoded ? m_playlistLimits.maxBytes + 1 : kProbeBytes;
        try {
            while (read < readLimit) {
                std::optional<QByteArray> chunk = co_await body->next();
                if (!chunk) break;
                // Counting and keeping part ways here. Two chunks of 3000 bytes give a count of
                // 6000, while the second adds only 1096 bytes and the kept head stops at 4096.
                read += chunk->size();
                if (bytes.size() < kProbeBytes) bytes.append(chunk->left(kProbeBytes - bytes.size()));
            }
        } catch (const TimeoutException&) {
            body->cancel();
            throw ZelvError(QStringLiteral("URL timed out"));
        } catch (const ResponseTooLargeException&) {
            // The head inflates past what the client holds for a paused reader: a bomb.
            body->cancel();
            // Larger than any cap below it, so refuseOversizedPlaylist refuses the answer. The
            // catalog and guide probes don't read the count and judge only the bytes kept.
            read = std::numeric_limits<int64_t>::max();
        } catch (...) {
            // An encoded head ends where the range asked for ends, mid-stream: what it inflated
            // to so far is what the probe wanted.
            body->cancel();
            if (!encoded || read == 0) throw;
        }
        // A server may ignore the Range header and send the whole file; cancelling ends that
        // transfer once the head is in.
        body->cancel();
    }
    ProbeAnswer answer;
    answer.bodyBytesRead = read;
    answer.bytes = bytes.left(kProbeBytes);
    answer.headers = response.headers;
    answer.statusCode = status;
    co_return answer;
}

// Decides from both the address and the content. Real playlist content wins, even at an address
// shaped like an Xtream API. The address matters when the content is missing or unclear, or when a
// playlist export could be added as an Xtream login instead. Returning normally means accepted;
// every refusal throws.
QCoro::Task<> SourcesTheme::probeM3uPlaylist(QString location, bool acceptExport) {
    const QString trimmed = location.trimmed();
    const std::optional<DetectedXtreamUrl> xtream = tryDetectXtreamUrl(trimmed);
    if (std::optional<QString> path = LocalSourcePath::tryLocalFilePath(trimmed)) {
        const QByteArray bytes = peekLocalFile(*path, QStringLiteral("Playlist file not found"),
                                               QStringLiteral("Playlist file is empty"));
        // The peek read only the head, so the size of the whole file is taken from the file
        // system. The cap is the one the later download applies.
        if (QFileInfo(*path).size() > m_playlistLimits.maxBytes)
            throw ZelvError(QStringLiteral("Playlist is too large"));
        assertM3uContent(M3uParser::decodePlaylistBytes(bytes));
        co_return;
    }
    if (!LocalSourcePath::isRemoteUrl(trimmed))
        throw ZelvError(QStringLiteral("Enter a valid playlist URL or local .m3u file path"));
    // True for an Xtream address other than a playlist export. Such an address is not expected to
    // serve a playlist, so its failures are reported as a wrong source kind.
    const bool apiShape = xtream && xtream->shape != XtreamUrlShape::playlistExport;
    QString text;
    // The size refusal and the decoding are inside the try too, so for an API-shaped address they
    // also end as an Xtream mismatch and not under their own message.
    try {
        const ProbeAnswer answer = co_await probeRemoteUrl(trimmed);
        refuseOversizedPlaylist(answer, m_playlistLimits.maxBytes);
        text = M3uParser::decodePlaylistBytes(answer.bytes);
    } catch (...) {
        // An Xtream API address that does not answer is still an Xtream server, not a playlist.
        if (apiShape) throw xtreamM3uMismatch(false);
        // For other addresses the probe's own message, such as a timeout or a status, reaches the
        // form unchanged.
        throw;
    }
    if (text.trimmed().isEmpty()) {
        if (apiShape) throw xtreamM3uMismatch(false);
        throw ZelvError(QStringLiteral("Playlist URL returned an empty response"));
    }
    if (peekLooksLikeM3uPlaylist(text)) {
        // A working playlist export is held back once with the soft flag set. Calling again with
        // acceptExport true takes it as a plain playlist.
        if (xtream && xtream->shape == XtreamUrlShape::playlistExport && !acceptExport)
            throw xtreamM3uMismatch(true);
        co_return;
    }
    const SourceContentKind kind = sniffSourceContent(text);
    if (kind == SourceContentKind::xtreamCodes) throw xtreamM3uMismatch(false);
    // Either the content is clearly of another kind or the address gives no hint of an API.
    // assertM3uContent repeats the tests that just failed, so it throws the mismatch that names
    // the sniffed kind.
    if (kind == SourceContentKind::jsonCatalog || kind == SourceContentKind::hlsPlaylist ||
        kind == SourceContentKind::xmlEpg || !xtream || xtream->shape == XtreamUrlShape::playlistExport) {
        assertM3uContent(text);
        co_return;
    }
    // What is left is an API-shaped address whose answer fits none of the kinds above, so the
    // address decides.
    throw xtreamM3uMismatch(false);
}

QCoro::Task<> SourcesTheme::probeCatalogLocation(QString location, std::optional<QString> token) {
    const QString trimmed = location.trimmed();
    // An asset location is accepted on its scheme alone, with no read.
    if (trimmed.toLower().startsWith(u"asset://")) co_return;
    if (std::optional<QString> path = LocalSourcePath::tryLocalFilePath(trimmed)) {
        const QByteArray bytes = peekLocalFile(*path, QStringLiteral("Catalog file not found"),
                                               QStringLiteral("Catalog file is empty"));
        assertCatalogContent(decodeLossy(bytes));
        co_return;
    }
    const QUrl url(trimmed);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw ZelvError(QStringLiteral("Enter a valid catalog URL or local .json file path"));
    HttpHeaders auth;
    // A blank token sends no Authorization header at all, so an open catalog isn't asked with an
    // empty bearer value.
    if (token && !token->trimmed().isEmpty())
        auth.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token->trimmed());
    const ProbeAnswer answer = co_await probeRemoteUrl(trimmed, std::move(auth));
    if (answer.bytes.isEmpty()) throw ZelvError(QStringLiteral("Catalog URL returned an empty response"));
    assertCatalogContent(decodeLossy(answer.bytes));
}

QCoro::Task<> SourcesTheme::probeEpgLocation(QString location) {
    const QString trimmed = location.trimmed();
    if (std::optional<QString> path = LocalSourcePath::tryLocalFilePath(trimmed)) {
        const QFileInfo info(*path);
        if (!info.exists()) throw ZelvError(QStringLiteral("EPG file not found"));
        // Size tests come before the peek, so an oversized guide is refused without being opened.
        // Exactly 32 MiB still passes.
        if (info.size() == 0) throw ZelvError(QStringLiteral("EPG file is empty"));
        if (info.size() > kMaxLocalEpgBytes) throw ZelvError(QStringLiteral("EPG file is too large"));
        const QByteArray bytes =
            peekLocalFile(*path, QStringLiteral("EPG file not found"), QStringLiteral("EPG file is empty"));
        assertEpgContent(bytes, *path);
        co_return;
    }
    if (!LocalSourcePath::isRemoteUrl(trimmed))
        throw ZelvError(QStringLiteral("Enter a valid EPG / XMLTV URL or local file path"));
    // A compressed guide is taken on its name: its first bytes say nothing readable.
    if (trimmed.toLower().endsWith(u".gz")) co_return;
    // An address like "guide.xml.gz?day=1" doesn't end in ".gz" and so is probed; if gzip bytes
    // come back, assertEpgContent accepts them by their first two.
    const ProbeAnswer answer = co_await probeRemoteUrl(trimmed);
    if (answer.bytes.isEmpty()) throw ZelvError(QStringLiteral("EPG URL returned an empty response"));
    assertEpgContent(answer.bytes, trimmed);
}

// ---- adds ----

QCoro::Task<QString> SourcesTheme::xtreamLoginBase(IptvSource source) {
    // Read before the source is moved into the login call, since it is the fallback when the login
    // reports no resolved address.
    const QString given = source.serverUrl().value_or(QString()).trimmed();
    const XtreamAuthResult answer = co_await m_lib.sync().xtreamClient()->authenticate(std::move(source));
    const QString resolved = answer.resolvedServerUrl.trimmed();
    co_return resolved.isEmpty() ? given : resolved;
}

QCoro::Task<IptvSource> SourcesTheme::addXtreamSource(QString serverUrl,
                                                      std::optional<QString> alternateServerUrl, QString name,
                                                      QString username, QString password,
                                                      SourceAddOptions options) {
    // Same order as the other adds: check that the list may change, build the record, prove it
    // against the server, then store it. Anything thrown before the upsert leaves m_sources
    // untouched.
    requireReadableSources();
    IptvSource::Fields f =
        newRecord(IptvSourceType::xtream, name, QStringLiteral("Xtream Source"), m_lib.clock());
    f.serverUrl = serverUrl.trimmed();
    f.alternateServerUrl = blankAbsent(alternateServerUrl);
    f.username = username.trimmed();
    // Stored exactly as typed, unlike the username, because spaces can be part of a password.
    f.password = password;
    f.epgEnabled = options.epgEnabled;
    f.epgSourceId = blankAbsent(options.epgSourceId);
    f.epgUrl = blankAbsent(options.epgUrl);
    f.vodEnabled = options.vodEnabled;
    // The login gets a copy, since the fields are still needed afterwards. Its resolved address
    // replaces the typed one before the upsert, so the duplicate check sees the record as it will
    // be stored.
    f.serverUrl = co_await xtreamLoginBase(IptvSource(f));
    co_return co_await upsertSourceByDedupe(IptvSource(std::move(f)), kSyncReasonAddXtream);
}

QCoro::Task<IptvSource> SourcesTheme::addM3uSource(QString name, QString playlistUrl,
                                                   SourceAddOptions options) {
    requireReadableSources();
    const QString location = playlistUrl.trimmed();
    // The trimmed location is both probed and stored, so the address checked is the one later
    // downloaded.
    co_await probeM3uPlaylist(location, options.acceptXtreamPlaylistExport);
    IptvSource::Fields f = newRecord(IptvSourceType::m3u, name, QStringLiteral("M3U Source"), m_lib.clock());
    f.playlistUrl = location;
    f.epgEnabled = options.epgEnabled;
    f.epgSourceId = blankAbsent(options.epgSourceId);
    f.epgUrl = blankAbsent(options.epgUrl);
    co_return co_await upsertSourceByDedupe(IptvSource(std::move(f)), kSyncReasonAddM3u);
}

QCoro::Task<IptvSource> SourcesTheme::addStalkerSource(QString mac, QString name, QString portalUrl,
                                                       std::optional<QString> password,
                                                       SourceAddOptions options) {
    requireReadableSources();
    // Normalised once, so the login and the stored record use the same form of the MAC.
    const QString normalized = normalizeMac(mac);
    IptvSource::Fields f =
        newRecord(IptvSourceType::stalker, name, QStringLiteral("Stalker Source"), m_lib.clock());
    f.serverUrl = portalUrl.trimmed();
    // A Stalker source has no user name of its own; the MAC takes that field.
    f.username = normalized;
    f.password = blankAbsent(password);
    f.epgEnabled = options.epgEnabled;
    f.epgSourceId = blankAbsent(options.epgSourceId);
    f.epgUrl = blankAbsent(options.epgUrl);
    // Only success matters here: the result is dropped, and a refused login throws before anything
    // is stored.
    co_await m_lib.sync().stalkerClient()->authenticate(IptvSource(f));
    co_return co_await upsertSourceByDedupe(IptvSource(std::move(f)), kSyncReasonAddStalker);
}

QCoro::Task<IptvSource> SourcesTheme::addCustomCatalogSource(QString location, QString name,
                                                             std::optional<QString> authToken) {
    requireReadableSources();
    const QString trimmed = location.trimmed();
    const std::optional<QString> token = blankAbsent(authToken);
    co_await probeCatalogLocation(trimmed, token);
    IptvSource::Fields f =
        newRecord(IptvSourceType::custom, name, QStringLiteral("Custom catalog"), m_lib.clock());
    f.playlistUrl = trimmed;
    // The access token of a custom catalog lives in the password field.
    f.password = token;
    // Read once here, so that the gate's refusal reaches the form before anything is stored.
    co_await m_lib.sync().readCustomCatalogBeforeAdd(f.id, trimmed, token);
    try {
        co_return co_await upsertSourceByDedupe(IptvSource(std::move(f)), kSyncReasonAddCustom);
    } catch (...) {
        // With the add failed, no sync will follow to use what the read above left behind, so it
        // is dropped before the error goes on.
        m_lib.sync().dropCatalogReadBeforeAdd();
        throw;
    }
}

QCoro::Task<IptvSource> SourcesTheme::addXmltvSource(QString location, QString name) {
    requireReadableSources();
    const QString trimmed = location.trimmed();
    if (trimmed.isEmpty()) throw ZelvError(QStringLiteral("Enter an EPG / XMLTV URL or local file"));
    co_await probeEpgLocation(trimmed);
    IptvSource::Fields f =
        newRecord(IptvSourceType::xmltv, name, QStringLiteral("EPG / XMLTV"), m_lib.clock());
    // A guide source keeps its address in epgUrl and leaves playlistUrl unset.
    f.epgUrl = trimmed;
    co_return co_await upsertSourceByDedupe(IptvSource(std::move(f)), kSyncReasonAddXmltv);
}

QCoro::Task<IptvSource> SourcesTheme::addMediaServerSource(QString name, QString password, QString serverUrl,
                                                           IptvSourceType type,
                                                           MediaServerAddOptions options) {
    requireReadableSources();
    MediaServerClient& client = clientFor(type);
    IptvSource::Fields f = newRecord(type, name, toName(type), m_lib.clock());
    f.serverUrl = serverUrl.trimmed();
    f.alternateServerUrl = blankAbsent(options.alternateServerUrl);
    f.extraServerUrls = options.extraServerUrls;
    if (options.username) f.username = options.username->trimmed();
    f.password = password;
    f.plexAccountToken = options.plexAccountToken;
    f.epgEnabled = options.epgEnabled;
    f.epgSourceId = blankAbsent(options.epgSourceId);
    f.epgUrl = blankAbsent(options.epgUrl);
    std::optional<QString> preferred;
    // Plex names this installation by it; Jellyfin and Emby derive their device ids from it.
    client.setClientIdentifier(co_await plexClientIdentifier());
    if (type == IptvSourceType::plex) preferred = co_await m_lib.store().loadPlexActiveUrl(f.id);
    const MediaServerSession session = co_await client.authenticate(IptvSource(f), preferred);
    // The name reported by the server replaces the typed one; the typed or default name stays only
    // when the server reports none.
    if (!session.serverName.trimmed().isEmpty()) f.name = session.serverName.trimmed();
    const IptvSource stored =
        co_await upsertSourceByDedupe(IptvSource(std::move(f)), kSyncReasonAddMediaServer);
    // Keyed by the stored id, not the one made above: for a server that was already in the list
    // the upsert keeps the old id. That is why the session is filed only after the upsert.
    m_mediaServerSessions.insert(stored.id(), session);
    rememberArtworkHeaders(m_lib, stored, session);
    if (type == IptvSourceType::plex && session.baseUrl && !session.baseUrl->isEmpty()) {
        // The address that worked is remembered twice, in the client for this run and in the store
        // for later ones.
        client.rememberResolvedBase(stored.id(), *session.baseUrl);
        co_await m_lib.store().savePlexActiveUrl(stored.id(), *session.baseUrl);
    }
    // Its token may be the account's: the watchlist is read now rather than at the next start.
    if (type == IptvSourceType::plex) m_lib.taskScope().start(m_lib.trackers().syncPlexWatchlist(true));
    co_return stored;
}

// Adds the source, or updates the one with the same dedupe key in place. The new list is installed
// in memory first and saved second; listeners and the sync follow only after a successful save.
// The record returned may carry another id than the one passed in, so callers must go on with the
// result.
QCoro::Task<IptvSource> SourcesTheme::upsertSourceByDedupe(IptvSource source, QString reason) {
    requireReadableSources();
    // Kept for the rollback and for the comparison of flags below. Editing list detaches it, so
    // this copy still holds the old records.
    const QList<IptvSource> previous = m_sources;
    QList<IptvSource> list = previous;
    const QString key = source.dedupeKey();
    int match = -1;
    // A source without a key can't be compared, so it is added as new even if an equal one exists.
    if (!key.isEmpty()) {
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].dedupeKey() == key) {
                match = i;
                break;
            }
        }
    }
    IptvSource stored = source;
    if (match < 0) {
        if (!source.color() || source.color()->trimmed().isEmpty()) {
            QStringList inUse;
            for (const IptvSource& s : list)
                if (s.color()) inUse.append(*s.color());
            IptvSource::Changes c;
            // Called before the append, so the size passed is the number of sources already there.
            c.color = nextDefaultSourceColor(inUse, list.size());
            stored = source.copyWith(c);
        }
        list.append(stored);
        // Its id is new: it has no secure entries to delete, so a source without secrets
        // never asks the keyring.
        m_lib.store().noteNewSource(stored.id());
    } else {
        const IptvSource& old = list[match];
        IptvSource::Changes c;
        // The id stays, so whatever is filed under it still belongs to this source after it is
        // added again.
        c.id = old.id();
        c.createdAt = old.createdAt();
        // A record fresh from a form has no counts or sync times. Without this, adding a source of
        // 1200 channels again would show 0 until its next sync.
        if (source.channelCount() < 1) c.channelCount = old.channelCount();
        if (source.vodCount() < 1) c.vodCount = old.vodCount();
        if (!source.lastSyncedAt()) c.lastSyncedAt = old.lastSyncedAt();
        if (!source.lastVodSyncedAt()) c.lastVodSyncedAt = old.lastVodSyncedAt();
        if (!source.color() && old.color()) c.color = old.color();
        if (!source.vastUrl() && old.vastUrl()) c.vastUrl = old.vastUrl();
        stored = source.copyWith(c);
        // From here on the reference named old reads the updated record. The log line below is
        // still right because both have the same id.
        list[match] = stored;
        logI(u"source", QStringLiteral("upsert existing id=%1 key=%2 reason=%3").arg(old.id(), key, reason));
    }
    setSources(std::move(list));
    // A new source, or one that comes back with other enabled flags, changes the source set.
    if (match < 0 || previous[match].enabled() != stored.enabled() ||
        previous[match].vodEnabled() != stored.vodEnabled())
        bumpSourcesRevision();
    // On failure this restores the previous list and throws, so nothing below runs.
    co_await saveSourcesOrRestore(previous);
    m_lib.notifyListeners();
    m_lib.noteSyncableChange(true);
    m_lib.logSourcesFeatureSummary(reason);
    kickSoftSyncAfterHomeReady(stored.id(), reason);
    co_return stored;
}

// ---- the soft sync after an add ----

void SourcesTheme::startSync(const QString& sourceId, const QString& reason) {
    // Returns without waiting for the sync. A failure is only logged: the source is stored by then
    // and stays in the list.
    m_lib.taskScope().start(
        m_lib.sync().requestSourceSync(sourceId, false, false, reason), [sourceId](std::exception_ptr e) {
            logW(u"source", QStringLiteral("soft sync failed id=%1: %2").arg(sourceId, errorText(e)));
        });
}

void SourcesTheme::kickSoftSyncAfterHomeReady(const QString& sourceId, const QString& reason) {
    if (m_lib.isDisposed()) return;
    // With the home screen already revealed there is nothing to wait for, and the queue is
    // bypassed.
    if (m_lib.homeRevealSettled()) {
        startSync(sourceId, reason);
        return;
    }
    // The queue holds an id once, so a source added twice before the reveal gets one sync from it.
    if (!m_deferredAddSoftSyncIds.contains(sourceId)) m_deferredAddSoftSyncIds.append(sourceId);
    logI(u"source", QStringLiteral("defer soft-sync until home reveal id=%1 pending=%2 reason=%3")
                        .arg(sourceId)
                        .arg(m_deferredAddSoftSyncIds.size())
                        .arg(reason));
    // One waiting flush serves all adds: it takes the queue only after its wait, so an id appended
    // meanwhile is included.
    if (m_deferredAddSoftSyncFlushing) return;
    // Set before the coroutine is called, because it runs at once up to its first real wait. If
    // the reveal is settled by then it clears the flag itself, and setting it afterwards would
    // block later flushes.
    m_deferredAddSoftSyncFlushing = true;
    m_lib.taskScope().start(flushDeferredAddSoftSync());
}

QCoro::Task<> SourcesTheme::flushDeferredAddSoftSync() {
    // Taken before the wait, while the library is certainly there. Afterwards the token is tested
    // first, so neither m_lib nor a member is touched once the library is gone.
    LivenessToken alive = m_lib.livenessToken();
    co_await m_lib.waitUntilHomeRevealSettled();
    if (!alive || m_lib.isDisposed()) co_return;
    // Takes the queue and empties it in one step, so ids that arrive from now on are not mixed
    // into the list being walked.
    const QStringList ids = std::exchange(m_deferredAddSoftSyncIds, {});
    logI(u"source", QStringLiteral("flush deferred soft-sync count=%1").arg(ids.size()));
    // Cleared before the loop, so an add that has to be deferred from here on can start a flush of
    // its own.
    m_deferredAddSoftSyncFlushing = false;
    for (const QString& id : ids) {
        // Tested on each turn, since starting a sync runs other code that may lead to the library
        // being closed.
        if (m_lib.isDisposed()) co_return;
        // A source removed while it waited has nothing to sync.
        if (!sourceById(id)) continue;
        startSync(id, kSyncReasonAddDeferred);
    }
    // Picks up ids queued while the loop ran. They go through the normal entry, which starts them
    // now or defers them again.
    const QStringList again = std::exchange(m_deferredAddSoftSyncIds, {});
    for (const QString& id : again)
        kickSoftSyncAfterHomeReady(id, kSyncReasonAddDeferred);
}

} // namespace zelv
