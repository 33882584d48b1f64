/*
 * Changes the stream of the open title by building a changed copy of the session's item and
 * passing it to the provider's open. The media-server path saves the chosen quality first, then
 * reopens inside a retune, a depth count in the shared PlaybackState. Editions are looked up in
 * the library's film families and opened directly. Both paths carry the place over as a fraction
 * of the duration, so it still fits a stream of another length.
 */
#include "library/playback/playback_quality.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_tracks.h"
#include "library/vod/catalog_locale.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

bool PlaybackQuality::canPickMediaServerQuality() const {
    const std::optional<MediaItem>& item = m_playback.item();
    return item && PlaybackProvider::isMediaServerPlayback(*item);
}

std::optional<MediaServerStreamQuality> PlaybackQuality::nextLowerMediaServerQuality() const {
    return lowerQuality(m_playback.mediaServerStreamQuality());
}

QCoro::Task<> PlaybackQuality::runQualityRetune(QCoro::Task<> action) {
    QPointer<PlaybackProvider> playback(&m_playback);
    PlaybackState& s = m_playback.state();
    // Only the outermost retune notifies: with one nested in another the depth goes 0, 1, 2, 1, 0,
    // and listeners hear the first and last steps.
    if (s.qualityRetuneDepth++ == 0) m_playback.notifyListeners();
    // The guard also runs when the action throws, so the depth cannot stay raised. It goes through
    // the QPointer because the provider may be destroyed while the action is awaited.
    const auto done = qScopeGuard([playback] {
        if (!playback) return;
        PlaybackState& state = playback->state();
        if (state.qualityRetuneDepth > 0) --state.qualityRetuneDepth;
        if (state.qualityRetuneDepth == 0 && !state.disposed) playback->notifyListeners();
    });
    co_await std::move(action);
}

QCoro::Task<> PlaybackQuality::reopenWithMediaServerQuality(MediaServerStreamQuality quality) {
    PlaybackState& s = m_playback.state();
    LibraryProvider* library = m_playback.library();
    if (!s.item || !library) co_return;
    QPointer<PlaybackProvider> playback(&m_playback);
    const int epoch = s.openEpoch;
    // A failed save stops the reopen.
    co_await library->saveMediaServerStreamQuality(quality);
    // The save suspends, so the provider is tested before s, which refers into it. A changed epoch
    // means the session moved on meanwhile, and reopening would override it.
    if (!playback || s.disposed || s.openEpoch != epoch || !s.item) co_return;
    MediaItem::CopyWith change;
    change.resolution = toName(quality);
    // The reopen resumes where this one stood.
    if (s.duration > milliseconds(0) && s.position > milliseconds(0))
        change.progress = double(s.position.count()) / double(s.duration.count());
    // The session's item stays until the open takes the new one: an open of the same item and
    // quality would only refresh the chrome while the engine counts as playing.
    const MediaItem item = s.item->copyWith(change);
    m_playback.clearSlowLoadHint();
    s.error.reset();
    m_playback.notifyListeners();
    ZelvLog::i(u"play"_s, u"reopening at the quality "_s + toName(quality));
    // Only a session that is docked and not expanded reopens small.
    const bool expand = s.expanded || !s.docked;
    co_await runQualityRetune(m_playback.open(item, expand, true));
}

QCoro::Task<> PlaybackQuality::tryLowerMediaServerQuality() {
    const std::optional<MediaServerStreamQuality> next = nextLowerMediaServerQuality();
    if (!next || !canPickMediaServerQuality()) co_return;
    co_await reopenWithMediaServerQuality(*next);
}

QList<MediaItem> PlaybackQuality::editionQualitySiblings() const {
    const std::optional<MediaItem>& item = m_playback.item();
    LibraryProvider* library = m_playback.library();
    if (!item || !library || item->isEpisode() || item->kind() == MediaKind::live) return {};
    return library->vod().families().vodFamilyLayoutFor(*item).qualityChoices(
        *item, library->vod().locale().preferredContentLangs());
}

QCoro::Task<> PlaybackQuality::openEditionKeepingPosition(MediaItem edition) {
    const PlaybackState& s = m_playback.state();
    m_playback.tracks().markLanguagePrefsDirtyForReload();
    MediaItem target = edition;
    if (s.duration > milliseconds(0) && s.position > milliseconds(2000)) {
        // The clamp keeps the fraction inside the provider's resume window (0.02 to 0.95, both
        // exclusive): 1 minute of 100 gives 0.01 and becomes 0.03, 99 minutes becomes 0.94.
        const double fraction =
            std::clamp(double(s.position.count()) / double(s.duration.count()), 0.03, 0.94);
        target = edition.copyWith({.progress = fraction});
    }
    co_await m_playback.open(std::move(target), true);
}

} // namespace zelv
