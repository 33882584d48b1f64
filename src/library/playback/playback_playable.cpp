/*
 * Turns a media item into an address the engine can open, together with its headers, tracks and
 * external renditions. preparePlayable() drives the work: playableUrlFor() picks the address by
 * where the item comes from, then DRM checks run, and an HLS plan may replace the address and add
 * tracks. Failures leave as exceptions, while refusalFor() returns its objection as text. The path
 * policy is shared state: resolving a user's local file adds it to the policy that refusalFor()
 * consults later.
 */
#include "library/playback/playback_playable.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/zelv_host.h"
#include "ingest/m3u/local_source_path.h"
#include "ingest/playback/drm_detect.h"
#include "ingest/playback/drm_manifest_probe.h"
#include "ingest/playback/hls_playback_plan.h"
#include "library/core/library_provider.h"
#include "library/playback/engine/player_engine.h"
#include "library/playback/hls_quality_session.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "models/torrents/torrent_links.h"
#include "services/downloads/download_manager.h"
#include "services/torrents/torrent_stream_service.h"

#include <QDir>
#include <QUrl>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

bool isMediaServerOrigin(MediaOrigin origin) {
    return origin == MediaOrigin::jellyfin || origin == MediaOrigin::emby || origin == MediaOrigin::plex;
}

// A local path the user put there: a file they picked, or an entry of a playlist file they opened.
bool isUserLocalPath(LibraryProvider* library, const MediaItem& item) {
    // The item's own origin or kind settles it without a library. Otherwise the source it belongs
    // to must have been loaded from a local playlist path.
    if (item.origin() == MediaOrigin::localFile || item.kind() == MediaKind::local) return true;
    if (!library || !item.sourceId()) return false;
    const std::optional<IptvSource> source = library->sources().sourceById(*item.sourceId());
    return source && source->playlistUrl() && LocalSourcePath::tryLocalFilePath(*source->playlistUrl());
}

QString localPathOf(const QString& address) {
    if (address.startsWith(u"file:", Qt::CaseInsensitive)) return QUrl(address).toLocalFile();
    return address;
}

} // namespace

// The trailing space matters: "Torrent 12" is generic, "Torrential Rain" is not. Only the magnet
// test ignores case.
bool isGenericTorrentTitle(const QString& title) {
    return title == u"Torrent" || title.startsWith(u"Torrent ") || title.toLower().startsWith(u"magnet");
}

QString shownPlayerError(const QString& failure) {
    return LogRedactor::instance().scrub(surfacePlayerError(failure));
}

PlaybackPlayable::PlaybackPlayable(PlaybackProvider& playback) : m_playback(playback) {
    const LibraryProvider* library = playback.library();
    // Without a library or a profile folder the policy is given no downloads folder.
    if (library && !library->profileFolder().isEmpty())
        m_policy.setDownloadsFolder(library->profileFolder() + QStringLiteral("/downloads"));
}

HeaderMap PlaybackPlayable::headersForPlayUrl(const QString& address, const HeaderMap& headers) {
    // The zelv:: qualifier reaches the free function. Unqualified, the name would find this member
    // and recurse without end.
    return zelv::headersForPlayUrl(address, headers);
}

QList<QPair<QString, QString>> PlaybackPlayable::requestHeadersFor(const QString& address,
                                                                   const HeaderMap& headers) {
    QList<QPair<QString, QString>> out;
    for (const auto& [name, value] : headersForPlayUrl(address, headers))
        out.append({name, value});
    return out;
}

MediaRequest PlaybackPlayable::mediaRequestFor(const QString& address, const HeaderMap& headers,
                                               std::optional<std::chrono::milliseconds> start) {
    MediaRequest request;
    request.url = address;
    request.start = start;
    for (const auto& [name, value] : headersForPlayUrl(address, headers)) {
        // Header names are case-insensitive, so "user-agent" also lands in the separate field and
        // not in the header list.
        if (name.compare(u"User-Agent", Qt::CaseInsensitive) == 0)
            request.userAgent = value;
        else
            request.headers.append({name, value});
    }
    return request;
}

void PlaybackPlayable::setResolvingTorrent(bool resolving) {
    PlaybackState& state = m_playback.state();
    // Listeners hear only real changes, so repeating the current value is silent.
    if (state.resolvingTorrent == resolving) return;
    state.resolvingTorrent = resolving;
    m_playback.notifyListeners();
}

// The order of the cases decides: a downloaded copy wins over every online route, and torrents are
// split off before the origin is examined. Both other routes stop the active torrent stream, since
// the item about to play no longer needs it. The item is taken by value because the coroutine uses
// it after suspending.
QCoro::Task<PreparedPlayable> PlaybackPlayable::playableUrlFor(MediaItem item) {
    LibraryProvider* library = m_playback.library();
    if (library) {
        if (const std::optional<QString> offline = library->downloadManager().offlinePlayPathFor(item)) {
            library->torrentStreamService().stopActive();
            co_return PreparedPlayable{item, *offline};
        }
    }
    const bool torrent = item.origin() == MediaOrigin::torrent || looksLikeTorrentPlayUrl(item.playUrl());
    if (torrent) co_return co_await resolveTorrent(item);
    if (library) library->torrentStreamService().stopActive();

    const bool hasServerId = item.serverItemId().has_value();
    // Items from a media server always go on to the server lookup below. For other origins, a
    // server id with an empty play URL goes there too, while the same id with a play URL is opened
    // directly.
    if (!isMediaServerOrigin(item.origin()) && (!hasServerId || !item.playUrl().isEmpty())) {
        if (library && item.origin() == MediaOrigin::iptvStalker) {
            const QString url = co_await library->sources().resolveStalkerStreamUrl(item);
            co_return PreparedPlayable{item, url};
        }
        if (library && item.origin() == MediaOrigin::iptvXtream)
            co_return PreparedPlayable{item, library->sources().resolveXtreamStreamUrl(item)};
        if (isUserLocalPath(library, item)) {
            const QString path = localPathOf(item.playUrl());
            // Only an absolute path is registered with the policy. A relative one, or a web
            // address from a local playlist, is still returned but gains no permission here.
            if (QDir::isAbsolutePath(path)) m_policy.allowLocalFile(path);
        }
        co_return PreparedPlayable{item, item.playUrl()};
    }
    // An id of only spaces counts as missing, so it fails here before any request is made.
    if (!hasServerId || item.serverItemId()->trimmed().isEmpty()) throw ZelvError(kMissingServerItemId);
    if (!library) throw ZelvError(kNoServerStream);
    const std::optional<QString> url = co_await library->sources().resolveServerStreamUrl(item);
    if (!url || url->isEmpty()) throw ZelvError(kNoServerStream);
    co_return PreparedPlayable{item, *url};
}

QCoro::Task<PreparedPlayable> PlaybackPlayable::resolveTorrent(MediaItem item) {
    if (ZelvHost::isSmartTvOs()) throw ZelvError(kTorrentsUnsupported);
    LibraryProvider* library = m_playback.library();
    if (!library) throw ZelvError(UnavailableTorrentStreamService::kUnavailableMessage);
    setResolvingTorrent(true);
    TorrentPlayback playback;
    // The flag must drop on failure as well, or the player would go on showing that it is
    // resolving. The exception is then passed on unchanged.
    try {
        playback = co_await library->torrentStreamService().resolveToStream(
            item.playUrl(), item.episodeNumber(), item.torrentFile(), item.seasonNumber());
    } catch (...) {
        setResolvingTorrent(false);
        throw;
    }
    setResolvingTorrent(false);
    MediaItem named = item;
    // A title the item already carries is kept. Only a placeholder is replaced with the title and
    // file name found while resolving.
    if (isGenericTorrentTitle(item.title())) {
        MediaItem::CopyWith changes;
        changes.title = playback.title;
        changes.subtitle = playback.fileName;
        named = item.copyWith(changes);
    }
    co_return PreparedPlayable{named, playback.streamUrl};
}

// Resolving comes first because the probes need the final address. The header check needs no
// request, so it runs before the manifest probes, and a protected item throws before any HLS state
// is changed.
QCoro::Task<PreparedPlayable> PlaybackPlayable::preparePlayable(MediaItem item) {
    PreparedPlayable prepared = co_await playableUrlFor(item);
    if (headersIndicateDrm(prepared.item.httpHeaders())) throw UnsupportedDrmException(prepared.playUrl);
    const HeaderMap probeHeaders = headersForPlayUrl(prepared.playUrl, prepared.item.httpHeaders());
    if (m_playback.library() && looksLikeDashUrl(prepared.playUrl)) {
        // The probe goes the engine's way: direct.
        const DrmManifestProbe probe(m_playback.library()->directHttpClient());
        co_await probe.throwIfProtected(prepared.playUrl,
                                        probeHeaders.isEmpty() ? std::nullopt : std::optional(probeHeaders));
    }
    // A Stalker link is a one-time token: reading it here would spend it.
    std::optional<HlsPlaybackPlan> plan;
    if (m_playback.library() && prepared.item.origin() != MediaOrigin::iptvStalker) {
        const HlsPlanProbe probe(m_playback.library()->directHttpClient());
        plan = co_await probe.resolvePlaybackPlan(
            prepared.playUrl, probeHeaders.isEmpty() ? std::nullopt : std::optional(probeHeaders));
    }
    HlsQualitySession& hls = m_playback.hls();
    if (!plan) {
        // Without a plan the quality session of the previous item has to go, or it would outlive
        // the stream it describes.
        hls.clearHlsQualitySession();
        co_return prepared;
    }
    hls.applyHlsPlaybackPlan(*plan);
    const QString address = hls.openUrlFor(*plan);
    // Stream addresses can carry credentials, so both pass through the redactor before they are
    // logged.
    ZelvLog::i(QStringLiteral("player"), QStringLiteral("hls plan open=") +
                                             LogRedactor::instance().scrub(plan->openUrl) + u" master="_s +
                                             LogRedactor::instance().scrub(plan->masterUrl) + u" abr="_s +
                                             (plan->abr ? u"true"_s : u"false"_s) + u" demuxed="_s +
                                             (plan->demuxedAudio ? u"true"_s : u"false"_s) + u" n="_s +
                                             QString::number(plan->variants.size()) + u" ["_s +
                                             HlsQualitySwitch::describeVariants(plan->variants) + u"]"_s);
    MediaItem::CopyWith tracks;
    // The plan's tracks are merged with those the item already had, so neither set is simply
    // overwritten.
    tracks.audioTracks = HlsMaster::mergeAudioTracks(prepared.item.audioTracks(), plan->audioTracks);
    tracks.subtitles = HlsMaster::mergeSubtitleTracks(prepared.item.subtitles(), plan->subtitles);
    // From here the result carries the address chosen by the quality session, not the one that was
    // resolved above.
    PreparedPlayable out{prepared.item.copyWith(tracks), address};
    // A variant without audio of its own only plays once a rendition is there: added after the
    // file started, it comes too late for the engine, which ends a file with nothing to play.
    if (plan->demuxedAudio)
        for (const ExternalAudio& a : plan->audioTracks)
            if (!a.url().isEmpty())
                out.renditions.audio.append({a.url(), a.displayLabel(), a.language().value_or(QString())});
    // Subtitles are handed over whether or not the audio is separate. Entries without an address
    // are skipped, as there is nothing to load, and a missing language becomes an empty string.
    for (const ExternalSubtitle& sub : plan->subtitles)
        if (!sub.url().isEmpty())
            out.renditions.subtitles.append(
                {sub.url(), sub.displayLabel(), sub.language().value_or(QString())});
    co_return out;
}

MediaRequest PreparedPlayable::request(std::optional<std::chrono::milliseconds> start) const {
    // Headers are worked out for playUrl, which may differ from the item's own address after
    // resolving.
    return PlaybackPlayable::mediaRequestFor(playUrl, item.httpHeaders(), start);
}

std::optional<QString> PlaybackPlayable::refusalFor(const QString& address, const HeaderMap& headers) const {
    // The address is judged first, and its refusal hides any objection to the headers.
    if (std::optional<QString> refused = m_policy.refusal(address)) return refused;
    return headerRefusal(headers);
}

// Reverses the split made by mediaRequestFor(): the user agent goes back among the headers so that
// the header check sees it too.
std::optional<QString> PlaybackPlayable::refusalFor(const MediaRequest& request) const {
    HeaderMap headers;
    for (const auto& [name, value] : request.headers)
        headers.insert(name, value);
    if (!request.userAgent.isEmpty()) headers.insert(QStringLiteral("User-Agent"), request.userAgent);
    return refusalFor(request.url, headers);
}

} // namespace zelv
