/*
 * Drives the full player page from arrival to departure. start() takes the video surface and the
 * router's pop guard, then queues arrive(), which opens or expands the session or passes it on to
 * another page. The ways out, leave(), minimizeAndLeave(), stopThenLeave() and handOff(), all end
 * in leaveFullPlayerRoute(). They share m_handedOff, which says that the session's fate is settled
 * and the page must no longer stop it, and m_routeLeft, which lets the route be left only once.
 * Coroutines check a liveness token after waiting, before they touch the page again.
 */
#include "ui/screens/player/player_screen_state.h"

#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/tv_platform.h"
#include "ingest/playback/drm_detect.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/pip_service.h"
#include "library/playback/playback_audio_only.h"
#include "library/playback/playback_cast.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "ui/screens/player/mini_player_bar_state.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/ui_localization.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"player"_s;

// Rethrows the stored exception to get at its type. The message is scrubbed before it is logged,
// and a null pointer logs nothing.
void logFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, u"player screen step failed"_s,
                   LogRedactor::instance().scrub(QString::fromUtf8(e.what())));
    } catch (...) {
        ZelvLog::w(kTag, u"player screen step failed"_s);
    }
}

// The focused control lets go before the page leaves, so no key lands on a page that goes.
void unfocus() {
    // The focus window may be missing or not a Quick window; the cast then gives null and nothing
    // happens.
    if (auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow()))
        if (QQuickItem* focused = window->activeFocusItem()) focused->setFocus(false);
}

bool isLiveKind(const MediaItem& item) {
    return item.kind() == MediaKind::live || item.kind() == MediaKind::catchup;
}

} // namespace

std::optional<QString> playerLeaveHomeFallback(const QString& path) {
    if (path == u"/player"_s) return u"/home"_s;
    return std::nullopt;
}

PlayerScreenState::PlayerScreenState(QObject* parent) : QObject(parent) {}

PlayerScreenState::~PlayerScreenState() {
    PlaybackProvider* playback = m_playback;
    // m_handedOff keeps a session that was docked or passed to another page from being stopped
    // when this page is destroyed.
    if (playback && !m_handedOff && playback->hasCurrentItem() && !playback->isMinimized() &&
        !playback->isInPip()) {
        // Left by the router (replaced, popped from outside): what showed in full stops. Not
        // awaited; its failures belong to the playback state.
        m_scope.start(playback->stop(), logFailure);
    }
    if (RouterPort* r = router()) r->clearPopGuard(this);
    m_scope.dispose();
    if (playback) playback->releaseVideoSurface();
}

void PlayerScreenState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    disconnect(m_connection);
    m_playback = playback;
    if (playback)
        m_connection =
            connect(playback, &PlaybackProvider::sessionChanged, this, &PlayerScreenState::changed);
    Q_EMIT playbackChanged();
    Q_EMIT changed();
    // The provider may be set after start(), in which case the claim that start() could not make
    // is made here.
    if (m_started) claimOnce();
}

RouterPort* PlayerScreenState::router() const {
    return m_router ? m_router : RouterPort::current();
}

void PlayerScreenState::claimOnce() {
    // Reached from start() and from setPlayback(), in either order, so the flag keeps it to one
    // claim per page. A page that has handed its session over takes no surface.
    if (!m_playback || m_handedOff || m_surfaceClaimed) return;
    m_surfaceClaimed = true;
    m_playback->applyIncomingPlayerChrome();
    m_playback->claimVideoSurface();
}

void PlayerScreenState::start() {
    if (m_started) return;
    m_started = true;
    // An item that is already set wins over the one the router carries.
    if (!m_item)
        if (RouterPort* r = router()) m_item = r->currentItem();
    if (RouterPort* r = router()) {
        // The guard turns a pop request into backRequested(), leaving the decision to the page.
        // The weak pointer covers a call after the page is gone.
        const QPointer<PlayerScreenState> self(this);
        r->setPopGuard(this, [self] {
            if (self) Q_EMIT self->backRequested();
        });
    }
    claimOnce();
    // After the first frame of the page.
    QMetaObject::invokeMethod(
        this, [this] { m_scope.start(arrive(), logFailure); }, Qt::QueuedConnection);
}

// The page can be destroyed during any wait below. The token, the weak provider pointer and the
// copied item live in the coroutine itself, so they can still be used after it resumes.
QCoro::Task<> PlayerScreenState::arrive() {
    const LivenessToken alive = m_scope.token();
    // Runs on success and on failure alike. If m_opening stayed set after a failed open,
    // showHandoff() would hold back a docked session for good.
    const auto finish = [this, alive] {
        if (!alive) return;
        m_opening = false;
        Q_EMIT changed();
    };
    QPointer<PlaybackProvider> playback = m_playback;
    if (!playback || !m_item) {
        finish();
        co_return;
    }
    const MediaItem item = *m_item;
    // On the television a live channel (or a catch-up of the live one) is watched in the live
    // overlay: hand it there instead of playing it here.
    if (TvPlatform::isTvShell() &&
        (item.kind() == MediaKind::live || (item.kind() == MediaKind::catchup && playback->liveChannel()))) {
        // Set before the first wait, so that a page destroyed meanwhile does not stop the session
        // the overlay is about to show.
        m_handedOff = true;
        Q_EMIT changed();
        try {
            // A missing session, or one on another item without a live channel, gets the live item
            // opened. A catch-up opens nothing here, and a session that already fits is only
            // expanded.
            if (!playback->hasCurrentItem() ||
                (!playback->sessionMatches(item) && !playback->liveChannel())) {
                if (item.kind() == MediaKind::live) {
                    MediaItem channel = item;
                    if (LibraryProvider* library = playback->library())
                        channel = co_await library->live().families().resolveLiveChannelAsync(item);
                    // Resolving the channel may have taken a while, so the provider is checked
                    // again.
                    if (playback) co_await playback->open(channel, true);
                }
            } else if (!playback->isExpanded()) {
                co_await playback->expand();
            }
        } catch (...) {
            // The failure goes on to logFailure(), and the route change below is skipped.
            finish();
            throw;
        }
        finish();
        if (alive)
            if (RouterPort* r = router()) r->go(QStringLiteral("/tv/watch"));
        co_return;
    }
    try {
        // A session already on this item is not opened again, so coming back from the mini player
        // keeps it running and only expands it.
        if (!playback->hasCurrentItem() || !playback->sessionMatches(item)) {
            co_await playback->open(item, true);
        } else if (!playback->isExpanded() || playback->isMinimized()) {
            co_await playback->expand();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // While a cast runs the cast remote stands in the player's place.
    if (alive && playback && playback->casting().isCasting()) {
        // Set before the route changes, as replacing this page destroys its state object, which
        // would otherwise stop the cast session.
        m_handedOff = true;
        Q_EMIT changed();
        // Started in the transport's scope and not in m_scope, because the page's own scope is
        // disposed of when the remote takes its place.
        playback->transport().scope().start(playback->minimize(), logFailure);
        if (RouterPort* r = router()) pushCastRemote(*r);
    }
}

bool PlayerScreenState::showHandoff() const {
    // While the page is still opening, a minimized session is no reason to leave, unless it has
    // been handed off already.
    return m_playback && m_playback->isMinimized() && (m_handedOff || !m_opening);
}

// Tells the ways out that the session is not fit for docking: an error or an unfinished opening is
// stopped on leaving. It also decides whether escape is taken.
bool PlayerScreenState::unsettled() const {
    if (!m_playback) return false;
    const PlaybackState& s = m_playback->state();
    // A file the engine has not loaded yet is still opening, whatever the open's own flag says.
    return s.error.has_value() || s.opening || s.awaitingInitialPlayback || s.resolvingTorrent ||
           (s.item.has_value() && !s.fileLoaded);
}

bool PlayerScreenState::hasError() const {
    return m_playback && m_playback->error().has_value();
}

QString PlayerScreenState::errorText() const {
    if (!hasError()) return {};
    return LogRedactor::instance().scrub(*m_playback->error());
}

bool PlayerScreenState::errorIsDrm() const {
    // The check reads the raw message, not the scrubbed one from errorText(), so scrubbing cannot
    // hide the words it looks for.
    return hasError() && isProtectedErrorMessage(*m_playback->error());
}

bool PlayerScreenState::loadingShown() const {
    return m_playback && m_playback->isLoading() && !m_playback->error();
}

QString PlayerScreenState::loadingLabel() const {
    if (m_playback && m_playback->state().resolvingTorrent && !m_playback->error())
        return uiLocalization().message(u"resolvingEllipsis"_s);
    return uiLocalization().message(u"loadingEllipsis"_s);
}

QString PlayerScreenState::loadingArtwork() const {
    if (!m_playback) return {};
    const std::optional<MediaItem> item =
        m_playback->liveChannel() ? m_playback->liveChannel() : m_playback->item();
    if (!item) return {};
    // Video items get no artwork while loading; only live, catch-up and audio-only ones do.
    if (!isLiveKind(*item) && !isAudioOnly(*m_playback) && !item->isAudioOnly()) return {};
    // Trimmed first, so a blank thumbnail falls through to the artwork as a missing one does.
    const QString thumb = item->thumbnailUrl().value_or(QString()).trimmed();
    if (!thumb.isEmpty()) return thumb;
    return item->artUrl().value_or(QString()).trimmed();
}

MediaItem PlayerScreenState::shownItem() const {
    // What the session plays goes before what the route asked for, so the title follows the
    // session once it has an item.
    if (m_playback && m_playback->item()) return *m_playback->item();
    return m_item.value_or(MediaItem());
}

QString PlayerScreenState::title() const {
    return shownItem().title();
}

bool PlayerScreenState::live() const {
    return isLiveKind(shownItem());
}

bool PlayerScreenState::inPip() const {
    return m_playback && m_playback->isInPip();
}

bool PlayerScreenState::desktopMini() const {
    // inPip() is false without a provider, which covers the dereference after it.
    return inPip() && m_playback->pipService().usesDesktopMini();
}

void PlayerScreenState::leavePlayer() {
    m_scope.start(leave(), logFailure);
}

void PlayerScreenState::minimize() {
    m_scope.start(minimizeAndLeave(), logFailure);
}

void PlayerScreenState::stopAndLeave() {
    m_scope.start(stopThenLeave(), logFailure);
}

void PlayerScreenState::retry() {
    if (m_playback) m_scope.start(m_playback->retry(), logFailure);
}

bool PlayerScreenState::escapePressed() {
    // False means nothing was done here, so the caller can give the key another meaning.
    if (!unsettled()) return false;
    leavePlayer();
    return true;
}

QCoro::Task<> PlayerScreenState::leave() {
    if (!m_playback) {
        leaveFullPlayerRoute();
        co_return;
    }
    if (desktopMini()) {
        // Back in the mini window brings the playback into the full player again.
        if (m_handedOff)
            leaveFullPlayerRoute();
        else
            co_await m_playback->expand();
        co_return;
    }
    // A settled session is docked where the shell allows it. What is left, an unsettled session or
    // a film on the television, falls through to the stop at the end.
    if (!unsettled()) {
        // The television shell docks live channels only.
        if (!TvPlatform::isTvShell() || isLiveKind(shownItem())) {
            co_await minimizeAndLeave();
            co_return;
        }
    }
    co_await stopThenLeave();
}

QCoro::Task<> PlayerScreenState::minimizeAndLeave() {
    // Asked again because minimize() comes here without passing through leave().
    if (unsettled()) {
        co_await stopThenLeave();
        co_return;
    }
    const LivenessToken alive = m_scope.token();
    if (!m_handedOff && m_playback) {
        // Set before the wait, so a second request during it does not minimize again but goes
        // straight to leaving the route.
        m_handedOff = true;
        Q_EMIT changed();
        unfocus();
        co_await m_playback->minimize();
        // The page may be gone by now, and its members with it.
        if (!alive) co_return;
    }
    leaveFullPlayerRoute();
}

QCoro::Task<> PlayerScreenState::stopThenLeave() {
    // Once the session is handed off, a late stop request only leaves the route and does not end a
    // playback that lives on elsewhere.
    if (m_handedOff || !m_playback) {
        leaveFullPlayerRoute();
        co_return;
    }
    const LivenessToken alive = m_scope.token();
    m_handedOff = true;
    Q_EMIT changed();
    unfocus();
    co_await m_playback->stop();
    if (!alive) co_return;
    leaveFullPlayerRoute();
}

void PlayerScreenState::handOff() {
    if (!showHandoff()) return;
    // The session is minimized and already dealt with, so only the route is left to go.
    if (m_handedOff) {
        leaveFullPlayerRoute();
        return;
    }
    // A docked playback that still opens or loads leaves on a later change.
    if (m_playback->opening() || m_playback->isLoading()) return;
    m_handedOff = true;
    Q_EMIT changed();
    leaveFullPlayerRoute();
}

void PlayerScreenState::orientationReported(bool landscape) {
    if (UiEnvironment::instance().desktopUi() || !m_playback) return;
    // An unset value equals neither true nor false, so the first report always gets past this
    // line.
    if (m_lastLandscape == landscape) return;
    const bool first = !m_lastLandscape.has_value();
    // Stored before the checks below, so a turn made while minimized or in picture-in-picture is
    // used up and not acted on later.
    m_lastLandscape = landscape;
    if (m_playback->isMinimized() || m_playback->isInPip() || !m_playback->isExpanded()) return;
    // A first portrait report changes nothing, and a first landscape one turns cinema mode on
    // unless it is on already. After that the mode follows each turn.
    if (first && !landscape) return;
    if (first && m_playback->cinemaMode()) return;
    m_scope.start(m_playback->transport().setCinemaMode(landscape), logFailure);
}

void PlayerScreenState::leaveFullPlayerRoute() {
    RouterPort* r = router();
    // Once its route is gone the page is gone: a late hand-off or leave pops nothing more.
    if (!r || m_routeLeft) return;
    m_routeLeft = true;
    // With the guard cleared before the pop, the pop cannot come back as backRequested().
    r->clearPopGuard(this);
    if (r->canPop()) r->pop();
    // The path is read after the pop. If "/player" was the only route, nothing could be popped and
    // the path still says "/player", so the router goes to "/home"; any other page underneath
    // stays.
    if (const auto fallback = playerLeaveHomeFallback(r->currentPath())) r->go(*fallback);
}

} // namespace zelv
