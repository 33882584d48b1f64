/*
 * Turns the state of a playback session into cached values for a docked bar, and signals only when
 * one of them differs. Session changes run refreshBar() and refreshStrip(), position changes run
 * refreshStrip() alone; both read the provider, let MiniPlayerRules decide and compare the result
 * with the cache. Commands go the other way, as tasks started in m_scope. The two free functions
 * at the end pick the page for the way back and prepare the session before the route is pushed.
 */
#include "ui/screens/player/mini_player_bar_state.h"

#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/playback/playback_audio_only.h"
#include "library/playback/playback_cast.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "ui/screens/player/mini_player_rules.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

MiniPlayerBarState::MiniPlayerBarState(QObject* parent) : QObject(parent) {}

MiniPlayerBarState::~MiniPlayerBarState() = default;

PlaybackProvider* MiniPlayerBarState::playback() const {
    return m_playback.data();
}

bool MiniPlayerBarState::casting() const {
    return m_playback && m_playback->casting().isCasting();
}

LibraryProvider* MiniPlayerBarState::library() const {
    return m_library.data();
}

void MiniPlayerBarState::setPlayback(PlaybackProvider* playback) {
    // The same provider again leaves before any wiring, so its signals are never connected twice.
    if (m_playback == playback) return;
    // The handles of the former provider are dropped one by one; otherwise its ticks would go on
    // refreshing a bar that already reads from another provider.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_playback = playback;
    if (playback) {
        m_connections << connect(playback, &PlaybackProvider::sessionChanged, this, [this] {
            refreshBar();
            refreshStrip();
        });
        m_connections << connect(playback, &PlaybackProvider::positionChanged, this,
                                 &MiniPlayerBarState::refreshStrip);
    }
    // Both run for a null provider too: their locals then keep the defaults, which clears the bar
    // and sets the strip back to 0.
    refreshBar();
    refreshStrip();
    Q_EMIT playbackChanged();
}

void MiniPlayerBarState::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // Nothing is connected to the library, so titles taken from it are read again only here and on
    // a session change. The strip takes nothing from it and is left alone.
    m_library = library;
    refreshBar();
    Q_EMIT playbackChanged();
}

void MiniPlayerBarState::refreshBar() {
    PlaybackProvider* p = m_playback;
    // When this is false the whole block below is skipped, so every cached value falls back to
    // empty or false together and no label of the last item lingers.
    const bool present = p && p->hasCurrentItem() && !p->isInPip();
    bool minimized = false, playing = false, hostsVideo = false, live = false;
    QString title, subtitle, art, logo, key;
    if (present) {
        minimized = p->isMinimized();
        playing = p->playing();
        hostsVideo =
            MiniPlayerRules::shouldHostVideo(casting(), p->engineRevision(), p->fullSurface(), minimized);
        // A live channel stands in for the item in kind and labels, while the artwork below still
        // comes from the item. Dereferencing the item relies on the hasCurrentItem() check above.
        const MediaItem shown = p->liveChannel() ? *p->liveChannel() : *p->item();
        live = shown.kind() == MediaKind::live || p->liveChannel().has_value();
        MiniPlayerLabelInputs inputs;
        // A stream without pictures reads as radio when nothing better is known.
        inputs.audioOnly = isAudioOnly(*p);
        if (const auto program = p->dvr().currentProgram()) inputs.programTitle = program->title();
        if (m_library) {
            if (shown.kind() == MediaKind::live || shown.kind() == MediaKind::catchup)
                inputs.liveTitle = m_library->epg().catchup().liveOrCatchupDisplayTitle(shown);
            // Without a known series the title stays unset, and labels() then tries to read the
            // series name out of the item's subtitle.
            if (shown.isEpisode())
                if (const auto shell = m_library->details().navigation().seriesShellForEpisode(shown))
                    inputs.seriesTitle = shell->title();
        } else {
            // Only live and catch-up labels use this value, so setting it for other kinds does no
            // harm.
            inputs.liveTitle = shown.title();
        }
        const MiniPlayerLabels labels = MiniPlayerRules::labels(uiLocalization().catalogue(), shown, inputs);
        title = labels.title;
        subtitle = labels.subtitle;
        // The backdrop wins over the poster, and an item with neither gives an empty string. Only
        // a missing value falls through: a backdrop that is present but empty is kept.
        art = p->item()->backdropUrl().value_or(p->item()->posterUrl().value_or(QString()));
        logo = (p->liveChannel() ? p->liveChannel()->thumbnailUrl() : p->item()->thumbnailUrl())
                   .value_or(QString());
        // Item "42" without a channel gives "mini-pp-42--true" while playing and
        // "mini-pp-42--false" when paused. The empty channel id leaves the two dashes next to each
        // other.
        key = QStringLiteral("mini-pp-") + p->itemId() + u'-' +
              (p->liveChannel() ? p->liveChannel()->id() : QString()) + u'-' +
              (playing ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // A value added to the bar must be compared here as well as copied below, or a change in it
    // alone would raise no signal.
    const bool same = present == m_present && minimized == m_minimized && playing == m_playing &&
                      hostsVideo == m_hostsVideo && live == m_live && title == m_title &&
                      subtitle == m_subtitle && art == m_artUrl && logo == m_logoUrl && key == m_playPauseKey;
    if (same) return;
    m_present = present;
    m_minimized = minimized;
    m_playing = playing;
    m_hostsVideo = hostsVideo;
    m_live = live;
    m_title = title;
    m_subtitle = subtitle;
    m_artUrl = art;
    m_logoUrl = logo;
    m_playPauseKey = key;
    // Emitted after the last assignment, so a handler that reads several properties sees one
    // consistent set.
    Q_EMIT barChanged();
}

void MiniPlayerBarState::refreshStrip() {
    MiniPlayerStrip strip;
    // Without a current item the default strip stands: fraction 0 and not behind live.
    if (PlaybackProvider* p = m_playback; p && p->hasCurrentItem()) {
        const PlaybackDvr& dvr = p->dvr();
        strip = MiniPlayerRules::strip(dvr.isAtLiveEdge(), dvr.canLiveDvr(), dvr.liveDvrProgress(),
                                       p->positionMs(), p->durationMs());
    }
    // The exact comparison is enough, as equal inputs give equal fractions; a tick that moves
    // nothing ends here.
    if (strip.fraction == m_fraction && strip.behindLive == m_behindLive) return;
    m_fraction = strip.fraction;
    m_behindLive = strip.behindLive;
    Q_EMIT stripChanged();
}

void MiniPlayerBarState::togglePlayPause() {
    if (m_playback) m_scope.start(m_playback->transport().togglePlayPause());
}

void MiniPlayerBarState::stop() {
    if (m_playback) m_scope.start(m_playback->stop());
}

void MiniPlayerBarState::restore() {
    if (m_playback && RouterPort::current())
        pushMiniPlayerRestore(*RouterPort::current(), *m_playback, casting());
}

void pushCastRemote(RouterPort& router) {
    const QString path = router.currentPath();
    // Checked first, so asking twice does not stack a second remote on the first.
    if (path == QLatin1String("/cast")) return;
    // Back from the cast remote returns to the page under the player, not to the player; the
    // player's own back (which may stop the playback) is not asked.
    if (path == QLatin1String("/player"))
        router.replaceTop(QStringLiteral("/cast"));
    else
        router.push(QStringLiteral("/cast"));
}

void pushMiniPlayerRestore(RouterPort& router, PlaybackProvider& playback, bool casting) {
    // With no item this is false, and the item is read only after that check.
    const bool liveItem = playback.item() && playback.item()->kind() == MediaKind::live;
    switch (MiniPlayerRules::restoreTarget(playback.hasCurrentItem(), casting,
                                           UiEnvironment::instance().tvShell(), liveItem,
                                           playback.liveChannel().has_value())) {
    case MiniPlayerRestore::nothing:
        return;
    case MiniPlayerRestore::castRemote:
        pushCastRemote(router);
        return;
    case MiniPlayerRestore::tvWatch:
        // The chrome and the surface are settled before the push, so the page opens on a session
        // that is already prepared. The cast remote branch does neither.
        playback.applyIncomingPlayerChrome();
        playback.claimVideoSurface();
        router.push(QStringLiteral("/tv/watch"));
        return;
    case MiniPlayerRestore::player:
        playback.applyIncomingPlayerChrome();
        playback.claimVideoSurface();
        // The item travels with the route as JSON. restoreTarget() answers player only when there
        // is a current item, which is what allows the dereference.
        router.push(QStringLiteral("/player"), QString::fromStdString(playback.item()->toJson()));
        return;
    }
}

} // namespace zelv
