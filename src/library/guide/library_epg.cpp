// The feeds of the merged guide, which of them are warm, the Xtream guide discovery, and the
// guide's share of the sources' work. Guide URLs reach logs and traces only redacted.

#include "library/guide/library_epg.h"

#include "library/guide/epg_guides.h"
#include "library/guide/epg_reminders.h"
#include "library/guide/epg_search.h"
#include "library/guide/library_catchup.h"
#include "models/iptv/sync_reasons.h"

#include "base/log_hook.h"
#include "base/text.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/network_errors.h"
#include "ingest/m3u/local_source_path.h"
#include "ingest/xtream/xtream_client.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/epg_reload_policy.h"
#include "models/live_epg_input.h"
#include "storage/epg/epg_feed_key.h"

#include <QFileInfo>

#include <utility>

namespace zelv {

LibraryEpg::LibraryEpg(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_guides(std::make_unique<EpgGuides>(ctx, lib)),
      m_catchup(std::make_unique<LibraryCatchup>(ctx, lib)),
      m_reminders(std::make_unique<EpgReminders>(ctx, lib)), m_search(std::make_unique<EpgSearch>(ctx, lib)) {
    m_lib.live().setProgrammeLookup(m_guides->lookupHandle());
}

LibraryEpg::~LibraryEpg() {
    // A reload still held by its debounce is answered now, as a disposed library's timer answers
    // it: its waiters find the library gone and stop, instead of waiting for good.
    if (m_reloadPromise) std::exchange(m_reloadPromise, std::nullopt)->complete();
}

// ---- feeds ----

std::optional<QString> LibraryEpg::resolvedEpgUrlFor(const IptvSource& source) const {
    if (source.type() == IptvSourceType::xmltv) {
        if (text::isBlank(source.epgUrl())) return std::nullopt;
        return source.epgUrl()->trimmed();
    }
    const QString attachedId = source.epgSourceId().value_or(QString()).trimmed();
    if (!attachedId.isEmpty()) {
        const std::optional<IptvSource> attached = m_lib.sources().sourceById(attachedId);
        if (attached && attached->enabled() && attached->type() == IptvSourceType::xmltv)
            return xmltvUrlForLiveSource(source, attached->epgUrl());
    }
    return xmltvUrlForLiveSource(source, std::nullopt);
}

bool LibraryEpg::contributesMergedXmltv(const IptvSource& source) const {
    return source.contributesMergedXmltv(resolvedEpgUrlFor(source));
}

QStringList LibraryEpg::collectMergedEpgUrls() const {
    QStringList out;
    QSet<QString> seen;
    auto add = [&](const QString& url) {
        if (url.isEmpty() || seen.contains(url)) return;
        seen.insert(url);
        out.append(url);
    };
    for (const IptvSource& source : m_lib.sources().sources()) {
        const std::optional<QString> resolved = resolvedEpgUrlFor(source);
        if (!source.contributesMergedXmltv(resolved)) continue;
        if (source.type() == IptvSourceType::xmltv) {
            add(source.epgUrl().value_or(QString()).trimmed());
            continue;
        }
        // A custom catalogue may contribute its own URL when nothing resolves.
        const QString text = resolved ? *resolved : source.epgUrl().value_or(QString());
        for (const QString& piece : text.split(u','))
            add(piece.trimmed());
    }
    return out;
}

bool LibraryEpg::feedFresh(int64_t appliedAtMs) const {
    return m_ctx.clock.now().micros() / 1000 - appliedAtMs < kWarmForMs;
}

bool LibraryEpg::epgFeedIsWarm(const QString& url) const {
    if (m_useEpgDb) {
        const auto it = m_epgDbFeeds.constFind(epgFeedKey(url));
        return it != m_epgDbFeeds.cend() && feedFresh(it.value());
    }
    const auto it = m_epgParsedFeeds.constFind(url);
    return it != m_epgParsedFeeds.cend() && feedFresh(it->parsedAtMs);
}

QSet<QString> LibraryEpg::epgWarmFeedUrls() const {
    QSet<QString> out;
    if (m_useEpgDb && !m_epgDbFeeds.isEmpty()) {
        // The database keys its feeds without credentials; the merged guide names them whole.
        QSet<QString> candidates = m_epgLoadedFeedUrls;
        for (const QString& url : collectMergedEpgUrls())
            candidates.insert(url);
        for (const QString& url : std::as_const(candidates))
            if (epgFeedIsWarm(url)) out.insert(url);
        return out;
    }
    for (const QString& url : m_epgLoadedFeedUrls) {
        const auto it = m_epgParsedFeeds.constFind(url);
        if (it != m_epgParsedFeeds.cend() && feedFresh(it->parsedAtMs)) out.insert(url);
    }
    return out;
}

bool LibraryEpg::epgHasAppliedPrograms() const {
    return m_useEpgDb ? m_epgDbProgramCount > 0 : !m_epgPrograms.isEmpty();
}

QSet<QString> LibraryEpg::epgDbFeedKeys() const {
    QSet<QString> out;
    for (auto it = m_epgDbFeeds.cbegin(); it != m_epgDbFeeds.cend(); ++it)
        out.insert(it.key());
    return out;
}

// A manual sync asks the server for every feed (F51); a playlist's soft sync reuses what was
// applied lately; an XMLTV source's sync or any other trigger loads again.
bool LibraryEpg::warmForLoad(const QString& url, const QString& reason) const {
    if (!reason.startsWith(kGuideTriggerSoftSyncPrefix) || !isPlaylistCatalogSyncReason(reason)) return false;
    return epgFeedIsWarm(url);
}

QString LibraryEpg::traceUrl(const QString& url) const {
    // Redacted before the cut, so a cut never leaves half a secret.
    const QString shown = LogRedactor::instance().scrub(url);
    return shown.size() > kTraceUrlChars ? shown.left(kTraceUrlChars) + QChar(0x2026) : shown;
}

// ---- Xtream guide discovery ----

QCoro::Task<std::optional<QString>> LibraryEpg::resolveXtreamEpgUrl(IptvSource source,
                                                                    std::optional<QString> fallback) {
    if (source.epgSourceId()) co_return source.epgUrl() ? source.epgUrl() : fallback;
    if (!text::isBlank(source.epgUrl())) co_return source.epgUrl()->trimmed();
    if (source.serverUrl().value_or(QString()).isEmpty()) co_return fallback;
    LivenessToken alive = m_lib.livenessToken();
    const QString id = source.id();
    const QStringList candidates = XtreamClient::epgCandidateUrls(source);
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString candidate = candidates.at(i);
        if (i > 0) {
            co_await pumpUi(QStringLiteral("epg-probe"));
            if (!alive || m_lib.isDisposed()) co_return fallback;
        }
        if (const auto trace = HwndSyncTrace::of(id))
            trace->mark(QStringLiteral("epg-probe-start"), u"url=" + traceUrl(candidate));
        bool reachable = false;
        try {
            reachable = co_await epgUrlLooksReachable(candidate);
        } catch (const std::exception&) {
            reachable = false;
        }
        if (!alive || m_lib.isDisposed()) co_return fallback;
        if (reachable) {
            if (const auto trace = HwndSyncTrace::of(id)) trace->mark(QStringLiteral("epg-probe-ok"));
            co_return candidate;
        }
    }
    if (const auto trace = HwndSyncTrace::of(id)) trace->mark(QStringLiteral("epg-probe-fallback"));
    co_return fallback;
}

// The status of a HEAD (or of a ranged GET, whose body is not read); none when it failed.
QCoro::Task<std::optional<int>> LibraryEpg::probeStatus(QString url, bool ranged) {
    HttpRequest request;
    request.method = ranged ? QStringLiteral("GET") : QStringLiteral("HEAD");
    request.url = QUrl(url, QUrl::StrictMode);
    if (!request.url.isValid() || request.url.host().isEmpty()) co_return std::nullopt;
    if (ranged) request.headers.set(QStringLiteral("Range"), QStringLiteral("bytes=0-1023"));
    request.headTimeout = kProbeTimeout;
    request.totalTimeout = kProbeTimeout;
    request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("epg-probe"));
    const HttpClientPtr http = m_lib.iptvHttp();
    if (!http) co_return std::nullopt;
    try {
        HttpResponse response = co_await http->send(std::move(request));
        // Only the status matters: the transfer stops here.
        if (response.body) response.body->cancel();
        co_return response.statusCode;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> LibraryEpg::epgUrlLooksReachable(QString url) {
    if (const std::optional<QString> path = LocalSourcePath::tryLocalFilePath(url))
        co_return QFileInfo::exists(*path);
    if (!LocalSourcePath::isRemoteUrl(url)) co_return false;
    const std::optional<int> head = co_await probeStatus(url, false);
    if (head && *head != 405 && *head != 501) co_return *head >= 1 && *head <= 399;
    const std::optional<int> get = co_await probeStatus(url, true);
    co_return get&&* get >= 1 && *get <= 399;
}

// ---- state ----

void LibraryEpg::bumpEpgRevision() {
    ++m_epgRevision;
    Q_EMIT epgChanged();
}

void LibraryEpg::setEpgReloadProgress(const QString& text) {
    const QSet<QString> waiting = m_lib.epgLoadingSourceIds();
    if (waiting.isEmpty()) {
        m_lib.setEpgReloadProgressLine(text);
        return;
    }
    for (const QString& id : waiting)
        m_lib.setSourceSyncStatus(id, text);
}

void LibraryEpg::publishGuideNames() {
    auto names = std::make_shared<GuideNames>();
    names->names = m_epgDisplayNames;
    names->aliases = m_epgAliasIndex;
    m_lib.live().families().setGuideNames(std::move(names));
}

// ---- caches and the sources' work ----

void LibraryEpg::dropGuideMemoryCaches() {
    m_epgHttpCache.clear();
    m_guides->dropMemoryCaches();
}

void LibraryEpg::clearEpgByChannel() {
    m_guides->clearEpgByChannel();
}

void LibraryEpg::forgetLiveMemos() {
    // The per-channel guides are keyed by the sources' channels.
    m_guides->clearEpgByChannel();
}

void LibraryEpg::stopSourceWork(const QString& sourceId) {
    // A held-back reload of a removed source never starts; a running burst serves the others,
    // and the reload that follows the removal drops its feeds.
    m_lib.pendingGuideAfterVod().remove(sourceId);
    m_lib.epgLoadingSourceIds().remove(sourceId);
}

void LibraryEpg::hydrateEpgReminders() {
    m_ctx.scope.start(m_reminders->hydrateEpgReminders());
}

} // namespace zelv
