// The live session: the quality fallback across a channel family, the quality switch, the
// media servers' live sessions, and zapping through the overlay's channel list.

#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/rules/live_zap.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "models/iptv/channel_quality.h"

#include <QScopeGuard>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kPlayTag = u"play";

// Names a copy in the log: its trimmed stream id, or the item id when that is blank.
QString variantKey(const MediaItem& item) {
    const QString stream = item.streamId().value_or(QString()).trimmed();
    return stream.isEmpty() ? item.id() : stream;
}

} // namespace

// Both ids go into the set, so a lookup by either one finds the copy. The set can therefore
// outgrow the family: two failed copies with distinct stream and item ids give four entries,
// logged as tried=4/3 in a family of three.
void PlaybackDvr::markLiveVariantTried(const MediaItem& item) {
    PlaybackState& s = state();
    const QString stream = item.streamId().value_or(QString()).trimmed();
    if (!stream.isEmpty()) s.triedLiveVariants.insert(stream);
    s.triedLiveVariants.insert(item.id());
}

// Opens the untried copies of the failed channel's family in ranked order until one plays. True
// means a copy plays; false means none is left, or that something else took the session over in
// the meantime.
QCoro::Task<bool> PlaybackDvr::tryNextLiveQualitySibling(bool expand, MediaItem failed) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    if (!library || s.liveQualityFallbackActive || failed.kind() != MediaKind::live || s.timeshiftStart)
        co_return false;
    markLiveVariantTried(failed);
    const LivenessToken alive = m_scope.token();
    int epoch = s.openEpoch;
    QList<MediaItem> variants;
    try {
        variants = co_await library->live().families().qualityVariantsForAsync(failed);
    } catch (const std::exception& e) {
        ZelvLog::w(kPlayTag, u"live quality variants failed"_s, QString::fromUtf8(e.what()));
        co_return false;
    }
    // The list counts the failed copy as well, so fewer than two entries leave nothing to switch
    // to.
    if (!alive || s.disposed || s.openEpoch != epoch || variants.size() < 2) co_return false;
    std::sort(variants.begin(), variants.end(), [](const MediaItem& a, const MediaItem& b) {
        return ChannelQuality::compareVariants(a, b) < 0;
    });
    // While this is set, a failing open below does not start a fallback of its own. It ends with
    // s.error set, and this loop reads that and moves on.
    s.liveQualityFallbackActive = true;
    const auto idle = qScopeGuard([&, alive] {
        if (alive) s.liveQualityFallbackActive = false;
    });
    for (;;) {
        // The loop ends because each copy that fails is marked as tried before the next pass.
        const std::optional<MediaItem> next = ChannelQuality::nextVariantAfter(variants, s.triedLiveVariants);
        if (!next) co_return false;
        ZelvLog::w(kPlayTag, u"live quality fallback from="_s + variantKey(failed) + u" to="_s +
                                 variantKey(*next) + u" tried="_s +
                                 QString::number(s.triedLiveVariants.size()) + u'/' +
                                 QString::number(variants.size()));
        // Must come before the open, which resolves a live item to the session's choice and could
        // otherwise return to another copy.
        co_await library->live().families().setSessionLiveQuality(*next);
        if (!alive || s.disposed || s.openEpoch != epoch) co_return false;
        s.error.reset();
        bool threw = false;
        try {
            co_await m_playback.open(*next, expand, true);
        } catch (const std::exception& e) {
            threw = true;
            if (alive)
                ZelvLog::w(kPlayTag, u"live quality fallback open failed"_s, QString::fromUtf8(e.what()));
        }
        if (!alive || s.disposed) co_return false;
        // The variant's own open took the next epoch; anything further is someone else's.
        if (s.openEpoch != epoch + 1 || !s.item || s.item->id() != next->id()) co_return false;
        // With the failed open at epoch 5, the first sibling runs as 6 and the second as 7. The
        // value is also kept in m_fallbackEpoch, by which fallBackFromFailedLiveOpen recognises
        // the fallback's last open.
        epoch = s.openEpoch;
        m_fallbackEpoch = epoch;
        // open() usually reports a failure through s.error rather than by throwing, so both are
        // checked.
        if (!threw && (!s.error || s.error->isEmpty())) co_return true;
        markLiveVariantTried(*next);
    }
}

QCoro::Task<> PlaybackDvr::switchLiveQuality(MediaItem variant) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    if (!library || variant.kind() != MediaKind::live) co_return;
    const LivenessToken alive = m_scope.token();
    // Taken before the open, which resets the time shift this moment is derived from. At the live
    // edge there is nothing to return to.
    const std::optional<DateTime> returnPoint =
        isAtLiveEdge() ? std::nullopt : std::optional<DateTime>(playbackWallClock());
    co_await library->live().families().setSessionLiveQuality(variant);
    if (!alive || s.disposed) co_return;
    const int before = s.openEpoch;
    const bool expand = s.expanded ? true : !m_playback.isMinimized();
    // A counter rather than a flag, since quality switches can overlap.
    ++s.qualityRetuneDepth;
    m_playback.notifyListeners();
    const auto retuned = qScopeGuard([&, alive] {
        // cancelInFlightOpen may have set the depth to zero while this switch was waiting, so the
        // test keeps it from going negative.
        if (alive && s.qualityRetuneDepth > 0) --s.qualityRetuneDepth;
    });
    co_await m_playback.open(variant, expand, true);
    if (!alive || s.disposed) co_return;
    // The return seek follows only an open of its own that finished current.
    if (!returnPoint || s.openEpoch != before + 1 || !s.item || s.item->id() != variant.id() || s.error)
        co_return;
    // Opening an HLS live address requests a jump to the live edge, which would undo the return to
    // the viewer's moment. The request is withdrawn before seeking.
    s.pendingLiveEdgeSeek = false;
    ++s.liveEdgeSeekGeneration;
    if (canLiveDvr()) co_await seekLiveDvrTo(*returnPoint);
}

void PlaybackDvr::startPlexLiveKeepalive(const MediaItem& item, const QString& playUrl) {
    PlaybackState& s = state();
    // Runs before the origin check, so opening a non-Plex item also drops the previous timer and
    // path. With false, nothing is sent to the server.
    endMediaServerLiveSession(false);
    if (item.origin() != MediaOrigin::plex ||
        (item.kind() != MediaKind::live && item.kind() != MediaKind::catchup))
        return;
    // The session path sits percent-encoded in the address's own query:
    // path=%2Flivetv%2Fsessions%2Fabc yields /livetv/sessions/abc. An address without such a path
    // gets no keepalive.
    const QString path = QUrlQuery(QUrl(playUrl)).queryItemValue(u"path"_s, QUrl::FullyDecoded).trimmed();
    if (path.isEmpty() || !path.contains(u"/livetv/sessions/"_s)) return;
    s.plexLiveSessionPath = path;
    s.plexLiveKeepaliveTimer = m_playback.timers().newTimer([this] { m_scope.start(pingPlexKeepalive()); });
    s.plexLiveKeepaliveTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(kPlexKeepalive),
                                    true);
    // The first ping goes out at once instead of one timer interval later.
    if (LibraryProvider* library = m_playback.library())
        m_scope.start(library->live().pingPlexLiveSession(item, false, path), [](std::exception_ptr) {});
}

QCoro::Task<> PlaybackDvr::pingPlexKeepalive() {
    const PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    // The live channel comes first, because during a time shift s.item is the clip and not the
    // channel.
    const std::optional<MediaItem> item = liveChannel() ? liveChannel() : s.item;
    if (!library || !item || !s.plexLiveSessionPath) co_return;
    co_await library->live().pingPlexLiveSession(*item, !m_playback.engine().enginePlaying(),
                                                 *s.plexLiveSessionPath);
}

void PlaybackDvr::endMediaServerLiveSession(bool close) {
    PlaybackState& s = state();
    s.plexLiveKeepaliveTimer.reset();
    // Taking the path out also clears it, so a second call sends no further closing ping. The item
    // is still needed below, which is why stop() calls this before resetting it.
    const std::optional<QString> path = std::exchange(s.plexLiveSessionPath, std::nullopt);
    LibraryProvider* library = m_playback.library();
    const std::optional<MediaItem> item = liveChannel() ? liveChannel() : s.item;
    if (!close || !item || !library) return;
    const MediaOrigin origin = item->origin();
    if (origin == MediaOrigin::plex && path)
        m_scope.start(library->live().pingPlexLiveSession(*item, false, *path, true),
                      [](std::exception_ptr) {});
    if (origin == MediaOrigin::jellyfin || origin == MediaOrigin::emby || origin == MediaOrigin::plex)
        m_scope.start(library->live().closeMediaServerLiveSession(*item), [](std::exception_ptr) {});
}

void PlaybackDvr::setLiveZapList(QList<MediaItem> channels) {
    state().liveZapList = std::move(channels);
}

const QList<MediaItem>& PlaybackDvr::liveZapList() const {
    return state().liveZapList;
}

QCoro::Task<bool> PlaybackDvr::zapLiveByIndex(int position) {
    // A copy, so replacing the zap list while the open waits does not affect this call.
    const QList<MediaItem> list = state().liveZapList;
    // Positions count from 1: 1 picks the first entry, while 0 or a number past the end is
    // refused. The true returned later says that an entry was found and its open has ended, not
    // that it plays.
    if (position < 1 || position > list.size()) co_return false;
    // The open resolves the family's copy to play (the session's choice, then the preferred one).
    co_await m_playback.open(list.at(position - 1), false);
    co_return true;
}

QCoro::Task<bool> PlaybackDvr::zapLiveByNumber(int64_t number) {
    const QList<MediaItem> list = state().liveZapList;
    const std::optional<MediaItem> entry = resolveLiveZapNumber(list, number);
    if (!entry) co_return false;
    co_await m_playback.open(*entry, false);
    co_return true;
}

} // namespace zelv
