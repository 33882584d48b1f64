/*
 * Backs the remote control shown during a cast. The getters read the cast receiver while a cast is
 * active and the local session otherwise; changes from the cast service and from playback are both
 * passed on as changed(), so bindings read them again. Seeking and play/pause go through the
 * playback transport on this object's m_scope, while leave() uses the session's scope, since its
 * work outlasts the screen. start() installs a pop guard that routes a back request into leave();
 * leave() and the destructor take it down.
 */
#include "ui/screens/cast/cast_remote_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "l10n/ui_copy_l10n.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "models/playback/player_clock.h"
#include "services/cast/cast_service.h"
#include "ui/widgets/cast/cast_device_sheet_state.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <algorithm>
#include <cmath>

namespace zelv {

using std::chrono::milliseconds;

namespace {

void logFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(QStringLiteral("cast"), QStringLiteral("cast remote action failed"),
                   QString::fromUtf8(e.what()));
    }
}

} // namespace

QString CastRemoteState::clock(milliseconds d) {
    return formatPlayerClock(std::chrono::duration_cast<Duration>(d), false);
}

milliseconds CastRemoteState::shownPosition(std::optional<double> scrub, milliseconds duration,
                                            milliseconds position) {
    // A drag in progress wins over the real position. Example: a scrub of 0.25 in a title of
    // 3,600,000 ms shows 900,000 ms. The upper bound is kept at zero or more, because clamp needs
    // its bounds in order.
    if (!scrub) return position;
    const auto shown = static_cast<int64_t>(std::llround(*scrub * double(duration.count())));
    return milliseconds(std::clamp<int64_t>(shown, 0, std::max<int64_t>(0, duration.count())));
}

double CastRemoteState::sliderValueFor(milliseconds shown, milliseconds duration) {
    // An unknown length gives 0 rather than a division by zero. With a length, 900,000 of
    // 3,600,000 ms gives 0.25, the reverse of shownPosition().
    if (duration.count() <= 0) return 0;
    return std::clamp(double(shown.count()) / double(duration.count()), 0.0, 1.0);
}

milliseconds CastRemoteState::seekTargetFor(double fraction, milliseconds duration) {
    // The fraction is not limited here; releaseScrub() clamps it to 0..1 beforehand.
    return milliseconds(std::llround(fraction * double(duration.count())));
}

CastRemoteState::CastRemoteState(QObject* parent) : QObject(parent) {}

CastRemoteState::~CastRemoteState() {
    // The guard's callback captures this object, so it must not stay registered with the router.
    if (RouterPort* router = RouterPort::current()) router->clearPopGuard(this);
    // m_listening is a plain pointer to a service reached through the library, so it is followed
    // only while m_library is still set.
    if (m_listening && m_library) m_listening->removeListener(this);
}

LibraryProvider* CastRemoteState::library() const {
    return m_library.data();
}

PlaybackProvider* CastRemoteState::playback() const {
    return m_playback.data();
}

void CastRemoteState::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // The old service has to be left before m_library is replaced, because service() looks the
    // cast service up through m_library.
    if (m_listening && m_library) m_listening->removeListener(this);
    m_listening = nullptr;
    m_library = library;
    if (CastService* cast = service()) {
        m_listening = cast;
        cast->setListener(this, [this] { Q_EMIT changed(); });
    }
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void CastRemoteState::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    // Both connections to the former session are cut first; otherwise its position updates would
    // go on triggering changed() here.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_playback = playback;
    if (playback) {
        m_connections << connect(playback, &PlaybackProvider::sessionChanged, this,
                                 &CastRemoteState::changed);
        m_connections << connect(playback, &PlaybackProvider::positionChanged, this,
                                 &CastRemoteState::changed);
    }
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

CastService* CastRemoteState::service() const {
    return m_library ? &m_library->castService() : nullptr;
}

QString CastRemoteState::castingToText() const {
    const CastService* cast = service();
    return uiLocalization().catalogue().castingTo(cast ? cast->deviceName().value_or(QString()) : QString());
}

QString CastRemoteState::title() const {
    return CastDeviceSheetState::castTitle(m_library, m_playback);
}

QString CastRemoteState::subtitle() const {
    if (!m_playback || !m_playback->item()) return {};
    return localizePersistedSubtitle(uiLocalization().catalogue(), m_playback->item()->subtitle())
        .value_or(QString())
        .trimmed();
}

QString CastRemoteState::artUrl() const {
    return CastDeviceSheetState::castArtUrl(m_playback);
}

bool CastRemoteState::live() const {
    return m_playback && m_playback->item() && m_playback->item()->kind() == MediaKind::live;
}

// While casting the receiver's values, else the local session's.
bool CastRemoteState::playing() const {
    const CastService* cast = service();
    if (cast && cast->castingActive()) return cast->receiverPlaying();
    return m_playback && m_playback->playing();
}

bool CastRemoteState::buffering() const {
    const CastService* cast = service();
    if (cast && cast->castingActive()) return cast->receiverBuffering();
    return m_playback && m_playback->buffering();
}

milliseconds CastRemoteState::position() const {
    const CastService* cast = service();
    if (cast && cast->castingActive()) return cast->receiverPosition();
    return m_playback ? m_playback->position() : milliseconds(0);
}

milliseconds CastRemoteState::duration() const {
    const CastService* cast = service();
    // A receiver length of zero counts as not known, and the local session's length is used
    // instead. That keeps the slider usable while the receiver has yet to report one.
    if (cast && cast->castingActive() && cast->receiverDuration().count() > 0)
        return cast->receiverDuration();
    return m_playback ? m_playback->duration() : milliseconds(0);
}

bool CastRemoteState::volumeShown() const {
    const CastService* cast = service();
    return cast && cast->activeProtocol() == CastProtocol::chromecast;
}

double CastRemoteState::sliderValue() const {
    // The slider goes through the same shownPosition() as the text, so both follow the finger
    // during a drag.
    return sliderValueFor(shownPosition(m_scrub, duration(), position()), duration());
}

QString CastRemoteState::positionText() const {
    return clock(shownPosition(m_scrub, duration(), position()));
}

bool CastRemoteState::ended() const {
    const CastService* cast = service();
    // True as soon as one condition for a remote is missing: the service, an active cast, the
    // session or a current item.
    return !cast || !cast->castingActive() || !m_playback || !m_playback->hasCurrentItem();
}

void CastRemoteState::start() {
    // Only Google Cast receivers report a volume, and none is offered on this host. A back
    // request docks the player and leaves while the cast goes on.
    if (RouterPort* router = RouterPort::current()) router->setPopGuard(this, [this] { leave(false); });
}

void CastRemoteState::scrub(double fraction) {
    if (!scrubEnabled()) return;
    // Dragging only stores the fraction for display; nothing is sent to the receiver until
    // releaseScrub().
    m_scrub = std::clamp(fraction, 0.0, 1.0);
    Q_EMIT changed();
}

void CastRemoteState::releaseScrub(double fraction) {
    if (!scrubEnabled()) return;
    // The stored fraction is dropped so that the getters return to the reported position. The
    // target is computed from the argument, not from the last scrub() call.
    m_scrub.reset();
    seekTo(seekTargetFor(std::clamp(fraction, 0.0, 1.0), duration()));
    Q_EMIT changed();
}

void CastRemoteState::seekTo(milliseconds target) {
    if (m_playback) m_scope.start(m_playback->transport().seekTo(target), logFailure);
}

void CastRemoteState::rewind() {
    // Steps count from the reported position, not from a drag in progress, and a live item ignores
    // them.
    if (!live()) seekTo(position() - milliseconds(10000));
}

void CastRemoteState::forward() {
    if (!live()) seekTo(position() + milliseconds(10000));
}

void CastRemoteState::togglePlayPause() {
    if (m_playback) m_scope.start(m_playback->transport().togglePlayPause(), logFailure);
}

void CastRemoteState::leave(bool stopCast) {
    if (m_leaving) return;
    // Set before changed() is emitted, so that a checkLeave() or a second leave() reached from
    // that signal returns at once instead of navigating twice.
    m_leaving = true;
    Q_EMIT changed();
    if (m_playback) {
        // On the session's scope: the screen is gone before the receiver has been told.
        TaskScope& scope = m_playback->transport().scope();
        scope.start(m_playback->minimize(), logFailure);
        // Ending the cast is optional: the back guard and checkLeave() pass false, so there the
        // player is only minimized.
        if (CastService* cast = service(); cast && stopCast) scope.start(cast->stop(), logFailure);
    }
    RouterPort* router = RouterPort::current();
    if (!router) return;
    // Removed before pop(), since the guard's callback leads back into leave(). With no page
    // beneath this one, the home page is opened instead.
    router->clearPopGuard(this);
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/home"));
}

void CastRemoteState::checkLeave() {
    if (!m_leaving && ended()) leave(false);
}

} // namespace zelv
