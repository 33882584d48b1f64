/*
 * Turns the state of the library's cast service and of the playback provider into rows, flags and
 * texts for a sheet, and passes the user's choices back to them. The service calls refresh()
 * through a listener, which rebuilds the rows and signals. A choice ends in closeRequested(), and
 * the matching finish() carries out what follows and stops discovery. Long operations run as
 * coroutines in a task scope and check after waiting that their object still exists. After a
 * hand-off, a process-wide dialog object waits for a playback failure and keeps the texts to show.
 */
#include "ui/widgets/cast/cast_device_sheet_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/app_capabilities.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/playback/playback_cast.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "ui/screens/player/mini_player_bar_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <QJSEngine>
#include <QVariantMap>

namespace zelv {

using std::chrono::milliseconds;

namespace {

// Compared with the service's message character for character, so a change of wording on either
// side leaves the English text untranslated.
const QString kCannotCastEnglish = QStringLiteral("This content cannot be cast to this device");

// An exception_ptr can't be read directly; rethrowing it is the way to reach what().
void logFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(QStringLiteral("cast"), QStringLiteral("cast sheet action failed"),
                   QString::fromUtf8(e.what()));
    }
}

QString iconFor(CastProtocol protocol) {
    switch (protocol) {
    case CastProtocol::chromecast:
        return QStringLiteral("cast");
    case CastProtocol::dlna:
        return QStringLiteral("tv");
    case CastProtocol::airplay:
        return QStringLiteral("airplay");
    }
    return {};
}

} // namespace

// ---- the texts ----

QString CastDeviceSheetState::protocolLabel(const AppLocalizations& l10n, CastProtocol protocol) {
    switch (protocol) {
    case CastProtocol::chromecast:
        return l10n.googleCast();
    case CastProtocol::dlna:
        return l10n.dlna();
    case CastProtocol::airplay:
        return l10n.airPlay();
    }
    return {};
}

QString CastDeviceSheetState::loadModeLabel(const AppLocalizations& l10n, CastLoadMode mode) {
    switch (mode) {
    case CastLoadMode::direct:
        return l10n.castLoadModeDirect();
    case CastLoadMode::proxy:
        return l10n.castLoadModeProxy();
    case CastLoadMode::serverTranscode:
        return l10n.castLoadModeTranscode();
    }
    return {};
}

QString CastDeviceSheetState::castErrorLabel(const AppLocalizations& l10n, const QString& message) {
    return message == kCannotCastEnglish ? l10n.contentCannotBeCastToThisDevice() : message;
}

// A missing kind is treated like connect and gives an empty title, matching castFailureBody(),
// which also falls back to connect.
QString CastDeviceSheetState::castFailureTitle(const AppLocalizations& l10n,
                                               std::optional<CastFailureKind> kind) {
    return kind && *kind != CastFailureKind::connect ? l10n.contentCannotBeCastToThisDevice() : QString();
}

QString CastDeviceSheetState::castFailureBody(const AppLocalizations& l10n, const QString& message,
                                              std::optional<CastFailureKind> kind,
                                              const QList<CastLoadMode>& modes) {
    QString body;
    switch (kind.value_or(CastFailureKind::connect)) {
    case CastFailureKind::connect:
        // Returns before the modes are looked at: a connection failure shows its message alone,
        // even if modes were tried.
        return castErrorLabel(l10n, message);
    case CastFailureKind::codecVideo:
        body = l10n.castCannotPlayVideoCodec();
        break;
    case CastFailureKind::codecAudio:
        body = l10n.castCannotPlayAudioCodec();
        break;
    case CastFailureKind::fetch:
        body = l10n.castCannotFetchStream();
        break;
    case CastFailureKind::rejected:
        body = l10n.castReceiverRejected();
        break;
    }
    if (modes.isEmpty()) return body;
    QStringList labels;
    for (CastLoadMode mode : modes)
        labels << loadModeLabel(l10n, mode);
    // For a fetch failure after direct and proxy, this gives the fetch text, a blank line, and the
    // tried-modes sentence with both labels separated by a comma.
    return body + QStringLiteral("\n\n") + l10n.castTriedModes(labels.join(QStringLiteral(", ")));
}

QString CastDeviceSheetState::castTitle(LibraryProvider* library, PlaybackProvider* playback) {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    if (!playback || !playback->item()) return l10n.nowPlaying();
    const MediaItem& item = *playback->item();
    // Only live items go through the catch-up lookup, and it needs the library; without one the
    // item's own title is used.
    if (item.kind() == MediaKind::live && library)
        return library->epg().catchup().liveOrCatchupDisplayTitle(item);
    return item.title();
}

QString CastDeviceSheetState::castArtUrl(PlaybackProvider* playback) {
    if (!playback || !playback->item()) return {};
    const MediaItem& item = *playback->item();
    return item.artUrlFor(false).value_or(item.artUrl().value_or(QString()));
}

// ---- the sheet ----

CastDeviceSheetState::CastDeviceSheetState(QObject* parent) : QObject(parent) {}

CastDeviceSheetState::~CastDeviceSheetState() {
    // An open sheet still holds one start of discovery, which has to be given back here if
    // finish() never ran.
    if (m_open)
        if (CastService* cast = service()) cast->stopDiscovery();
    // m_listening is a raw pointer to a service reached through the library, so it is used only
    // while the QPointer shows that the library still exists.
    if (m_listening && m_library) m_listening->removeListener(this);
}

LibraryProvider* CastDeviceSheetState::library() const {
    return m_library.data();
}

PlaybackProvider* CastDeviceSheetState::playback() const {
    return m_playback.data();
}

void CastDeviceSheetState::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // Must come before m_library changes: service() goes through m_library, so later the stop
    // would reach the new library's service, which this sheet never started. The sheet counts as
    // closed afterwards and needs a new open().
    if (m_open)
        if (CastService* cast = service()) cast->stopDiscovery();
    m_open = false;
    if (m_listening && m_library) m_listening->removeListener(this);
    m_listening = nullptr;
    m_library = library;
    listen();
    Q_EMIT inputsChanged();
    refresh();
}

void CastDeviceSheetState::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    // Without this, the previous provider would go on triggering changed() on a sheet that no
    // longer shows it.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_playback = playback;
    if (playback)
        m_connections << connect(playback, &PlaybackProvider::sessionChanged, this,
                                 &CastDeviceSheetState::changed);
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void CastDeviceSheetState::listen() {
    CastService* cast = service();
    if (!cast) return;
    m_listening = cast;
    // The sheet's address is the key under which the listener is removed again in setLibrary() and
    // the destructor.
    cast->setListener(this, [this] { refresh(); });
}

void CastDeviceSheetState::refresh() {
    QVariantList rows = buildRows();
    // Replacing the list makes the view rebuild its rows, so an equal list is dropped. changed()
    // still goes out, because flags such as searching or playing may differ while the rows don't.
    if (rows != m_rows) {
        m_rows = std::move(rows);
        Q_EMIT rowsChanged();
    }
    Q_EMIT changed();
}

CastService* CastDeviceSheetState::service() const {
    return m_library ? &m_library->castService() : nullptr;
}

QVariantList CastDeviceSheetState::buildRows() const {
    QVariantList out;
    const CastService* cast = service();
    if (!cast) return out;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    // Without an active cast this stays empty and no row is marked as selected.
    const std::optional<CastTarget> active = cast->castingActive() ? cast->activeTarget() : std::nullopt;
    for (const CastTarget& device : cast->devices())
        out.append(QVariantMap{{QStringLiteral("name"), device.name},
                               {QStringLiteral("protocolLabel"), protocolLabel(l10n, device.protocol)},
                               {QStringLiteral("icon"), iconFor(device.protocol)},
                               {QStringLiteral("selected"), active && *active == device}});
    return out;
}

bool CastDeviceSheetState::searching() const {
    const CastService* cast = service();
    return cast && cast->discovering() && cast->devices().isEmpty();
}

bool CastDeviceSheetState::noneFound() const {
    const CastService* cast = service();
    // Having no service counts as none found. While discovery runs with an empty list, searching()
    // is true instead, so the two never hold together.
    return !googleCastEntry() && (!cast || (!cast->discovering() && cast->devices().isEmpty()));
}

bool CastDeviceSheetState::connected() const {
    const CastService* cast = service();
    return cast && cast->castingActive();
}

QString CastDeviceSheetState::castingToText() const {
    const CastService* cast = service();
    return uiLocalization().catalogue().castingTo(cast ? cast->deviceName().value_or(QString()) : QString());
}

QString CastDeviceSheetState::title() const {
    return castTitle(m_library, m_playback);
}

QString CastDeviceSheetState::artUrl() const {
    return castArtUrl(m_playback);
}

bool CastDeviceSheetState::live() const {
    return m_playback && m_playback->item() && m_playback->item()->kind() == MediaKind::live;
}

bool CastDeviceSheetState::playing() const {
    const CastService* cast = service();
    // During a cast the receiver's state is what counts; the local player is asked only when no
    // cast is active. buffering() follows the same rule.
    if (cast && cast->castingActive()) return cast->receiverPlaying();
    return m_playback && m_playback->playing();
}

bool CastDeviceSheetState::buffering() const {
    const CastService* cast = service();
    if (cast && cast->castingActive()) return cast->receiverBuffering();
    return m_playback && m_playback->buffering();
}

bool CastDeviceSheetState::volumeShown() const {
    const CastService* cast = service();
    return cast && cast->activeProtocol() == CastProtocol::chromecast;
}

bool CastDeviceSheetState::open() {
    CastService* cast = service();
    // Refusing a second open keeps one start of discovery to one stop in finish(), which the
    // service's counting relies on.
    if (!cast || m_open) return false;
    cast->startDiscovery();
    m_open = true;
    m_busy = false;
    m_error.reset();
    refresh();
    return true;
}

void CastDeviceSheetState::finish(const QString& result) {
    CastService* cast = service();
    if (!m_open || !cast) return;
    // Cleared before the result is acted on, so a repeated finish() returns early and can't stop
    // discovery twice.
    m_open = false;
    if (result == QStringLiteral("remote")) {
        handOffToRemote();
    } else if (result == QStringLiteral("preferred")) {
        // A preferred receiver may be missing or unnamed by now; then no message is shown. Pending
        // messages are cleared first so this one appears at once.
        const QString name = cast->preferredTarget() ? cast->preferredTarget()->name : QString();
        if (!name.isEmpty()) {
            AppMessenger::instance().clearNow();
            AppMessenger::instance().showMessage(uiLocalization().catalogue().castingTo(name));
        }
    } else if (result == QStringLiteral("connected") && cast->castingActive()) {
        // The cast is checked again above because it may have ended between closeRequested() and
        // this call; in that case only discovery is stopped.
        handOffToRemote();
        CastFailureDialog::instance().watch(m_library, live());
    }
    cast->stopDiscovery();
    Q_EMIT changed();
}

void CastDeviceSheetState::handOffToRemote() {
    if (!m_playback || !RouterPort::current()) return;
    // Started in the transport's scope rather than m_scope, so minimizing isn't tied to a sheet
    // that is just closing. The remote is pushed without waiting for it to finish.
    m_playback->transport().scope().start(m_playback->minimize(), logFailure);
    pushCastRemote(*RouterPort::current());
}

void CastDeviceSheetState::connectTo(int row) {
    CastService* cast = service();
    if (m_busy || !cast || !m_open) return;
    const QList<CastTarget> devices = cast->devices();
    // The row comes from the view, and the device list may have shrunk since it was drawn.
    if (row < 0 || row >= devices.size()) return;
    // Stays set when the sheet is asked to close, for a preferred receiver as for a successful
    // connect, so further taps are ignored until open() resets it. Only a failed connect clears it
    // here.
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    if (!m_playback || !m_playback->item()) {
        cast->setPreferredTarget(devices.at(row));
        Q_EMIT closeRequested(QStringLiteral("preferred"));
        return;
    }
    m_scope.start(connectTask(devices.at(row)), [this](std::exception_ptr error) {
        logFailure(error);
        m_busy = false;
        Q_EMIT changed();
    });
}

// The target is taken by value because the coroutine outlives the call that started it.
QCoro::Task<> CastDeviceSheetState::connectTask(CastTarget target) {
    const LivenessToken alive = m_scope.token();
    QPointer<PlaybackProvider> playback = m_playback;
    co_await playback->casting().castCurrent(target);
    // The token lives in the coroutine's own frame, so it can be tested even if the sheet was
    // destroyed during the wait. No member may be touched before this check.
    if (!alive) co_return;
    CastService* cast = service();
    // castCurrent() returns no result; success is read from the service, and so is the error
    // below.
    if (cast && cast->castingActive()) {
        Q_EMIT closeRequested(QStringLiteral("connected"));
        co_return;
    }
    m_busy = false;
    if (cast && cast->lastError())
        m_error = castFailureBody(uiLocalization().catalogue(), *cast->lastError(), cast->lastFailureKind(),
                                  cast->lastLoadModes());
    else
        m_error.reset();
    Q_EMIT changed();
}

void CastDeviceSheetState::stopCasting() {
    if (m_busy || !service()) return;
    m_scope.start(stopTask(), logFailure);
}

QCoro::Task<> CastDeviceSheetState::stopTask() {
    const LivenessToken alive = m_scope.token();
    co_await service()->stop();
    // alive is tested first, since m_open can't be read on a destroyed sheet. The empty result
    // makes finish() do nothing but stop discovery and signal.
    if (alive && m_open) Q_EMIT closeRequested(QString());
}

void CastDeviceSheetState::togglePlayPause() {
    if (m_busy || !m_playback) return;
    m_scope.start(m_playback->transport().togglePlayPause(), logFailure);
}

void CastDeviceSheetState::seekBy(milliseconds delta) {
    if (m_busy || !m_playback || live()) return;
    const CastService* cast = service();
    // During a cast the offset is applied to the receiver's position, not the local player's: with
    // the receiver at 65 s, rewind() seeks to 55 s wherever the local player stands.
    const milliseconds position =
        cast && cast->castingActive() ? cast->receiverPosition() : m_playback->position();
    m_scope.start(m_playback->transport().seekTo(position + delta), logFailure);
}

void CastDeviceSheetState::rewind() {
    seekBy(milliseconds(-10000));
}

void CastDeviceSheetState::forward() {
    seekBy(milliseconds(10000));
}

bool CastAvailability::castToDevice() const {
    return AppCapabilities::castToDevice();
}

// ---- the failure dialog ----

CastFailureDialog& CastFailureDialog::instance() {
    static CastFailureDialog* dialog = new CastFailureDialog(); // process lifetime
    return *dialog;
}

CastFailureDialog* CastFailureDialog::create(QQmlEngine*, QJSEngine*) {
    // Without C++ ownership the QML engine could delete the object on shutdown, while instance()
    // would still return it to C++ callers.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void CastFailureDialog::watch(LibraryProvider* library, bool live) {
    if (!library) return;
    m_scope.start(watchTask(library, live), logFailure);
}

QCoro::Task<> CastFailureDialog::watchTask(QPointer<LibraryProvider> library, bool live) {
    const std::optional<QString> message = co_await library->castService().waitForPlaybackOrError(live);
    // No message means there was no failure to report. The library is held by a QPointer because
    // it may be destroyed during the wait, and show() needs its service.
    if (!message || !library) co_return;
    show(library->castService(), *message);
}

void CastFailureDialog::show(CastService& service, const QString& message) {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    const QString label = CastDeviceSheetState::castErrorLabel(l10n, message);
    m_title = CastDeviceSheetState::castFailureTitle(l10n, service.lastFailureKind());
    // castFailureBody() translates the message again for a connect failure; that is harmless, as
    // text other than the English constant passes through as it is.
    m_body = CastDeviceSheetState::castFailureBody(l10n, label, service.lastFailureKind(),
                                                   service.lastLoadModes());
    Q_EMIT changed();
}

void CastFailureDialog::close() {
    // The body doubles as the open flag, so an empty one means closed already and no signal is
    // sent.
    if (m_body.isEmpty()) return;
    m_title.clear();
    m_body.clear();
    Q_EMIT changed();
}

} // namespace zelv
