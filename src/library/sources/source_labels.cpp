// Play URLs, advertising tags and source labels of items. Xtream credentials go back into a play
// URL only when it points at one of the source's own servers: a stored URL from another host (a
// healed item, an imported list) must never carry this account's password elsewhere.

#include "library/sources/sources_theme.h"

#include "foundation/async/zelv_compute.h"
#include "ingest/stalker/stalker_client.h"
#include "l10n/ui_copy_l10n.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/sources/source_sync_theme.h"
#include "models/iptv/xtream_url.h"
#include "models/trackers/tracker_list_shells.h"

#include <QUrl>

namespace zelv {

namespace {

// The further torrent index whose catalogues are matched besides nyaa.
const QString kExtraTorrentIndexHost = QStringLiteral("animetosho.org");

// Two URLs count as the same server when scheme, host and port all match. Path, query and user
// info are left out, so a stream path and a bare server address can compare equal.
struct Endpoint {
    QString scheme;
    QString host;
    int port = -1;
    bool operator==(const Endpoint&) const = default;
};

// Filling in the scheme's default port makes an https URL without a port equal to the same one
// written with :443. Scheme and host are lower-cased for the same reason. Text without a host, or
// with a scheme other than http or https, has no endpoint.
std::optional<Endpoint> endpointOf(const QString& text) {
    const QUrl url(text.trimmed());
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return std::nullopt;
    return Endpoint{scheme, url.host().toLower(), url.port(scheme == u"https" ? 443 : 80)};
}

// Compares the play URL with the source's main, extra and alternate server addresses; one match is
// enough. resolveXtreamStreamUrl relies on this answer before it puts credentials into a URL.
bool isOwnEndpoint(const IptvSource& source, const QString& playUrl) {
    const std::optional<Endpoint> target = endpointOf(playUrl);
    // This must come before the loop: two empty optionals compare equal, so an unreadable play URL
    // would otherwise match an unreadable server address.
    if (!target) return false;
    QStringList candidates = source.extraServerUrls();
    if (source.serverUrl()) candidates.prepend(*source.serverUrl());
    if (source.alternateServerUrl()) candidates.append(*source.alternateServerUrl());
    for (const QString& c : candidates) {
        if (endpointOf(c) == target) return true;
    }
    return false;
}

// The path is tested besides the whole text because a query may follow the file name:
// "a.torrent?k=1" does not end in .torrent, but its path does.
bool looksLikeTorrentPlayUrl(const QString& url) {
    const QString t = url.trimmed().toLower();
    if (t.startsWith(u"magnet:")) return true;
    const QString path = QUrl(t).path();
    return t.endsWith(u".torrent") || path.endsWith(u".torrent");
}

// An origin tied to no kind of source, such as torrent, gives nullopt. Callers then have no kind
// to match and skip their kind-based step.
std::optional<IptvSourceType> sourceTypeForOrigin(MediaOrigin origin) {
    switch (origin) {
    case MediaOrigin::customCatalog:
        return IptvSourceType::custom;
    case MediaOrigin::iptvM3u:
        return IptvSourceType::m3u;
    case MediaOrigin::iptvXtream:
        return IptvSourceType::xtream;
    case MediaOrigin::iptvStalker:
        return IptvSourceType::stalker;
    case MediaOrigin::jellyfin:
        return IptvSourceType::jellyfin;
    case MediaOrigin::emby:
        return IptvSourceType::emby;
    case MediaOrigin::plex:
        return IptvSourceType::plex;
    default:
        return std::nullopt;
    }
}

// A blank id counts as no id. Otherwise the blank stream ids of unrelated items would all meet
// under one key in the index.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& v) {
    if (!v) return std::nullopt;
    QString t = v->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// Catalogue keys (item, stream and series ids) of known sources to their one owner, "" when
// several sources have the key. Pure: runs on a worker over copies.
QHash<QString, QString> buildRecoveryIndex(const QList<MediaItem>& catalog, const QSet<QString>& known) {
    // The reserve allows for about two keys per item, which saves rehashing while a large
    // catalogue is read.
    QHash<QString, QString> index;
    index.reserve(catalog.size() * 2);
    // A key goes from absent to owned to ambiguous, and not back. If "42" is noted for A and then
    // for B, its owner becomes ""; a later note for A finds the empty owner and leaves it. Noting
    // one key twice for the same source changes nothing, so an item whose id equals its stream id
    // does no harm.
    auto note = [&index](const QString& key, const QString& owner) {
        auto it = index.find(key);
        if (it == index.end())
            index.insert(key, owner);
        else if (!it->isEmpty() && *it != owner)
            it->clear();
    };
    for (const MediaItem& c : catalog) {
        // Items of removed sources are passed over, so a source that is gone can neither own a key
        // nor make a current source's key ambiguous.
        if (!c.sourceId() || !known.contains(*c.sourceId())) continue;
        note(c.id(), *c.sourceId());
        if (auto v = trimmedNonEmpty(c.streamId())) note(*v, *c.sourceId());
        if (auto v = trimmedNonEmpty(c.seriesId())) note(*v, *c.sourceId());
    }
    return index;
}

} // namespace

// Gives other files, such as the orphan healing, the mapping that is local to this one.
std::optional<IptvSourceType> sourceTypeOfOrigin(MediaOrigin origin) {
    return sourceTypeForOrigin(origin);
}

// The stored URL comes back unchanged when the item has no source, the source is unknown or of
// another kind, or the URL points at a foreign server. The result alone does not tell a caller
// whether credentials were added.
QString SourcesTheme::resolveXtreamStreamUrl(const MediaItem& item) const {
    for (const IptvSource& s : m_sources) {
        if (!item.sourceId() || s.id() != *item.sourceId()) continue;
        if (s.type() != IptvSourceType::xtream || !isOwnEndpoint(s, item.playUrl())) return item.playUrl();
        return injectXtreamCredentials(item.playUrl(), s);
    }
    return item.playUrl();
}

// The item is taken by value and the source is held as a local because createLink suspends: the
// caller's item or the source list may change during the wait. Unlike the Xtream variant, a
// missing or wrong source throws here, since a link has to be asked for on behalf of a source.
QCoro::Task<QString> SourcesTheme::resolveStalkerStreamUrl(MediaItem item) {
    std::optional<IptvSource> source;
    if (item.sourceId()) source = sourceById(*item.sourceId());
    if (!source || source->type() != IptvSourceType::stalker)
        throw ZelvError(QStringLiteral("Stalker source not found for this item"));
    const bool live = item.kind() == MediaKind::live;
    // A live channel has no episode, so its number is withheld even if the item carries one.
    co_return co_await m_lib.sync().stalkerClient()->createLink(
        *source, item.playUrl(), live ? std::nullopt : item.episodeNumber(), live);
}

// The item's own tag wins over its source's. An item tag that is present but blank ends the search
// with nothing, so it switches off the source's tag for that item instead of falling back to it.
std::optional<QString> SourcesTheme::vastUrlFor(const MediaItem& item) const {
    std::optional<QString> candidate;
    if (item.vastUrl()) {
        candidate = item.vastUrl()->trimmed();
        if (candidate->isEmpty()) return std::nullopt;
    } else {
        const std::optional<QString> id = trimmedNonEmpty(item.sourceId());
        if (!id) return std::nullopt;
        const std::optional<IptvSource> source = sourceById(*id);
        if (!source) return std::nullopt;
        candidate = source->vastUrl();
    }
    if (!candidate) return std::nullopt;
    const QString text = candidate->trimmed();
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    // Item and source tags pass the same check: only an http or https URL with a host is handed
    // out, and anything else counts as no tag.
    if (!url.isValid() || url.host().trimmed().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return text;
}

// Rebuilds names and colours only when the list stamp has moved. Code that changes m_sources must
// therefore change m_sourcesListStamp too, or old names stay in use here.
void SourcesTheme::ensureSourceNameIndex() {
    if (m_sourceIndexStamp == m_sourcesListStamp) return;
    m_sourceNameById.clear();
    m_sourceColorById.clear();
    for (const IptvSource& s : m_sources) {
        m_sourceNameById.insert(s.id(), s.name());
        m_sourceColorById.insert(s.id(), s.color());
    }
    m_sourceIndexStamp = m_sourcesListStamp;
}

// Derives a label from the playlist location only. A local path has no host and gives nullopt, as
// does an unknown source, which lets the callers try their next fallback.
std::optional<QString> SourcesTheme::hostLabelForSourceId(const QString& sourceId) const {
    for (const IptvSource& s : m_sources) {
        if (s.id() != sourceId) continue;
        const QString location = s.playlistUrl().value_or(QString()).trimmed();
        if (location.isEmpty()) return std::nullopt;
        if (m_lib.sync().isAssetCatalogUrl(location)) return QStringLiteral("Demo — open media");
        const QUrl url(location);
        QString host = url.isValid() ? url.host().trimmed() : QString();
        if (host.isEmpty()) return std::nullopt;
        if (host.startsWith(u"www.", Qt::CaseInsensitive)) host = host.mid(4);
        return host;
    }
    return std::nullopt;
}

// A blank name or the stock name "Custom catalog" tells sources apart badly, so the host label
// takes its place. With no host either, the result is nullopt even though the source exists.
std::optional<QString> SourcesTheme::resolvedSourceDisplayName(const QString& sourceId) {
    ensureSourceNameIndex();
    const auto it = m_sourceNameById.constFind(sourceId);
    if (it != m_sourceNameById.constEnd()) {
        const QString name = it->trimmed();
        if (!name.isEmpty() && name != u"Custom catalog") return name;
    }
    return hostLabelForSourceId(sourceId);
}

// Disabled sources are included: they still own their items, and leaving them out would make those
// items look orphaned.
void SourcesTheme::refreshRecoveryKnownIds() const {
    if (m_recoveryKnownStamp == m_sourcesListStamp) return;
    m_recoveryKnownIds.clear();
    for (const IptvSource& s : m_sources)
        m_recoveryKnownIds.insert(s.id());
    m_recoveryKnownStamp = m_sourcesListStamp;
}

// True means that recoveredSourceIdFor may be called now, not that the index exists: for a small
// catalogue that call builds it on the spot. False means a build is under way or the library is
// disposed, and the caller must do without.
bool SourcesTheme::ensureRecoveryIndexOffLoop() {
    const std::pair<int64_t, int64_t> stamp{m_lib.catalogStamp(), m_sourcesListStamp};
    if (m_recoveryIndexStamp == stamp) return true;
    // A small catalogue costs less on the loop than a thread and a fallback label.
    if (m_lib.catalog().size() <= kRecoveryIndexLoopItems) return true;
    // One build per stamp is enough, however many labels ask meanwhile. A changed catalogue or
    // source list gives another stamp and starts its own build beside the old one.
    if (m_recoveryIndexBuilding == stamp || m_lib.isDisposed()) return false;
    refreshRecoveryKnownIds();
    // Set before the task starts, because the coroutine runs at once up to its first wait and
    // clears this mark itself when it is done.
    m_recoveryIndexBuilding = stamp;
    m_lib.taskScope().start(buildRecoveryIndexOffLoop(stamp, m_lib.catalog(), m_recoveryKnownIds));
    return false;
}

// Catalogue and ids are parameters by value, so the worker reads a snapshot while the loop goes on
// changing the library's own lists.
QCoro::Task<> SourcesTheme::buildRecoveryIndexOffLoop(std::pair<int64_t, int64_t> stamp,
                                                      QList<MediaItem> catalog, QSet<QString> known) {
    LivenessToken alive = m_lib.livenessToken();
    QHash<QString, QString> index =
        co_await zelvCompute([catalog = std::move(catalog),
                              known = std::move(known)] { return buildRecoveryIndex(catalog, known); },
                             QStringLiteral("source-label-index"));
    // The token comes first: after the wait the library may be gone, and then no member may be
    // touched.
    if (!alive || m_lib.isDisposed()) co_return;
    // Only the build's own mark is cleared. If stamp (7,3) finishes while (8,3) is being built,
    // the mark belongs to the newer build and stays.
    if (m_recoveryIndexBuilding == stamp) m_recoveryIndexBuilding.reset();
    // A newer catalogue or source list makes this one useless; the next label asks again.
    const std::pair<int64_t, int64_t> current{m_lib.catalogStamp(), m_sourcesListStamp};
    // Besides an outdated result, this drops one that came too late: recoveredSourceIdFor or
    // recoveryIndexOffLoop may have filled the index for the same stamp during the wait.
    if (stamp != current || m_recoveryIndexStamp == stamp) co_return;
    m_recoveryIndex = std::move(index);
    m_recoveryIndexStamp = stamp;
    // Labels answered with a fallback meanwhile are asked again.
    bumpSourceLabelsRevision();
    m_lib.notifyListeners();
}

// Answers with the index for the stamp at the time of the call, even if catalogue or sources have
// changed since. The caller has to check the owners against the current sources, as the healing
// does.
QCoro::Task<QHash<QString, QString>> SourcesTheme::recoveryIndexOffLoop() {
    refreshRecoveryKnownIds();
    const std::pair<int64_t, int64_t> stamp{m_lib.catalogStamp(), m_sourcesListStamp};
    if (m_recoveryIndexStamp == stamp) co_return std::as_const(m_recoveryIndex);
    LivenessToken alive = m_lib.livenessToken();
    QHash<QString, QString> index =
        co_await zelvCompute([catalog = m_lib.catalog(),
                              known = m_recoveryKnownIds] { return buildRecoveryIndex(catalog, known); },
                             QStringLiteral("source-label-index"));
    // Kept for the labels only while it still describes the catalogue and the list.
    if (alive && !m_lib.isDisposed() &&
        std::pair<int64_t, int64_t>{m_lib.catalogStamp(), m_sourcesListStamp} == stamp &&
        m_recoveryIndexStamp != stamp) {
        // Copied rather than moved, since the same index is returned below.
        m_recoveryIndex = index;
        m_recoveryIndexStamp = stamp;
        bumpSourceLabelsRevision();
    }
    co_return index;
}

// Each key of the item that the index knows casts a vote, and all votes must agree. With stream id
// "12" owned by A and series id "7" owned by B the result is nullopt. An item whose source still
// exists keeps it without a vote.
std::optional<QString> SourcesTheme::recoveredSourceIdFor(const MediaItem& item) const {
    refreshRecoveryKnownIds();
    if (item.sourceId() && m_recoveryKnownIds.contains(*item.sourceId())) return item.sourceId();
    auto keysOf = [](const MediaItem& m) {
        QStringList keys{m.id()};
        if (auto v = trimmedNonEmpty(m.streamId())) keys.append(*v);
        if (auto v = trimmedNonEmpty(m.seriesId())) keys.append(*v);
        return keys;
    };
    // Built once per catalogue and source list: a label lookup must not walk the catalogue. A
    // caller that needs the answer now builds it here; labels build it off the loop.
    const std::pair<int64_t, int64_t> stamp{m_lib.catalogStamp(), m_sourcesListStamp};
    // Although the method is const, it may walk the whole catalogue here and fill the shared
    // index. Labels avoid that cost by asking ensureRecoveryIndexOffLoop first.
    if (m_recoveryIndexStamp != stamp) {
        m_recoveryIndex = buildRecoveryIndex(m_lib.catalog(), m_recoveryKnownIds);
        m_recoveryIndexStamp = stamp;
    }
    std::optional<QString> vote;
    for (const QString& k : keysOf(item)) {
        const auto it = m_recoveryIndex.constFind(k);
        // A key the index lacks has no say, whereas an ambiguous one ends the vote even after
        // another key has named a source.
        if (it == m_recoveryIndex.constEnd()) continue;
        if (it->isEmpty()) return std::nullopt; // ambiguous
        if (!vote)
            vote = *it;
        else if (*vote != *it)
            return std::nullopt;
    }
    return vote;
}

// The kind alone identifies a source only if exactly one enabled source has it. With two enabled
// playlists the answer is nullopt; disabling one makes the other the answer.
std::optional<QString> SourcesTheme::soleSourceIdForOrigin(MediaOrigin origin) const {
    const std::optional<IptvSourceType> type = sourceTypeForOrigin(origin);
    if (!type) return std::nullopt;
    std::optional<QString> found;
    for (const IptvSource& s : m_sources) {
        if (!s.enabled() || s.type() != *type) continue;
        if (found) return std::nullopt;
        found = s.id();
    }
    return found;
}

// A series often has no URL of its own, so the episode to resume stands in for it. Both missing
// gives an empty string, which the guess below rejects.
QString SourcesTheme::playUrlForSourceLabel(const MediaItem& item,
                                            const std::optional<MediaItem>& resumeEpisode) const {
    const QString own = item.playUrl().trimmed();
    if (!own.isEmpty()) return own;
    if (item.kind() == MediaKind::series && resumeEpisode) return resumeEpisode->playUrl().trimmed();
    return QString();
}

// The weakest clue to an owner: the URL must be a torrent that mentions a known index, and exactly
// one enabled custom source must match. The source need not be for the same index as the URL,
// which is why a second match gives nullopt.
std::optional<QString> SourcesTheme::guessCustomCatalogSourceIdFromPlayUrl(const QString& playUrl) const {
    const QString url = playUrl.trimmed();
    if (url.isEmpty() || !looksLikeTorrentPlayUrl(url)) return std::nullopt;
    const QString lower = url.toLower();
    if (!lower.contains(u"nyaa") && !lower.contains(u"animetosho") && !lower.contains(u"anidex"))
        return std::nullopt;
    std::optional<QString> found;
    for (const IptvSource& s : m_sources) {
        if (!s.enabled() || s.type() != IptvSourceType::custom) continue;
        const QString location = s.playlistUrl().value_or(QString()).toLower();
        if (!s.name().toLower().contains(u"nyaa") && !location.contains(u"nyaa") &&
            !location.contains(kExtraTorrentIndexHost))
            continue;
        if (found) return std::nullopt;
        found = s.id();
    }
    return found;
}

// The history is searched for a resume episode only when the series has no URL itself, because
// only then is the episode's URL used.
QString SourcesTheme::sourceLabelFor(const MediaItem& item) {
    const bool asksResume = item.kind() == MediaKind::series && item.playUrl().trimmed().isEmpty();
    return sourceLabelFor(item, asksResume ? m_lib.history().resumeEpisodeForSeries(item) : std::nullopt);
}

QString SourcesTheme::sourceLabelFor(const MediaItem& item, const std::optional<MediaItem>& resumeEpisode) {
    // A tracker title no source holds yet: the tracker stands as its source.
    if (isTrackerListShell(item)) return trackerShellSourceLabel(item);
    ensureSourceNameIndex();
    // From here the clues go from certain to weak: own source, recovery index, only source of the
    // kind, play URL, then a generic name. A source found without a display name does not end the
    // search; the next clue is tried.
    if (item.sourceId()) {
        if (auto name = resolvedSourceDisplayName(*item.sourceId())) return *name;
    }
    // Until the recovery index is ready (it is built off the loop) the label falls back; the
    // revision bump when it is ready asks for the labels again.
    if (ensureRecoveryIndexOffLoop()) {
        if (auto id = recoveredSourceIdFor(item)) {
            if (auto name = resolvedSourceDisplayName(*id)) return *name;
        }
    }
    if (auto id = soleSourceIdForOrigin(item.origin())) {
        if (auto name = resolvedSourceDisplayName(*id)) return *name;
    }
    const QString url = playUrlForSourceLabel(item, resumeEpisode);
    if (auto id = guessCustomCatalogSourceIdFromPlayUrl(url)) {
        if (auto name = resolvedSourceDisplayName(*id)) return *name;
    }
    // A torrent URL outranks the stated origin, so an item of another origin that plays a torrent
    // still gets the torrent label.
    if (item.origin() == MediaOrigin::torrent || looksLikeTorrentPlayUrl(url))
        return genericOriginLabel(m_lib.uiL10n(), int(MediaOrigin::torrent));
    return genericOriginLabel(m_lib.uiL10n(), int(item.origin()));
}

} // namespace zelv
