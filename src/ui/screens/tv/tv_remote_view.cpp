/*
 * Runs the phone remote's server for one TV page and carries out the commands it receives. start()
 * creates and starts the server synchronously, then connects its commands and the language change.
 * onCommand passes searches to PhoneRemoteEntry at once, while channel numbers and URLs run as
 * coroutines in m_scope; the outcome is shown through setStatus, whose changed() makes the page
 * read its properties again. After close() no command or resumed coroutine touches the page.
 */
#include "ui/screens/tv/tv_remote_view.h"

#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/tv_platform.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/pairing/pairing_host.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "services/pairing/tv_remote_server.h"
#include "ui/screens/tv/phone_remote_entry.h"
#include "ui/screens/tv/tv_remote_ui_strings.h"
#include "ui/widgets/ui_localization.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"TvRemote"_s;

QString message(const QString& key, const QVariantList& args = {}) {
    return uiLocalization().message(key, args);
}

// Reads the catalogue at each call, so the same helper serves both the start and a later language
// change.
TvRemoteUiStrings currentStrings() {
    return tvRemoteUiStringsFor(uiLocalization().catalogue());
}

} // namespace

TvRemoteView::TvRemoteView(QObject* parent) : QObject(parent) {}

TvRemoteView::~TvRemoteView() {
    close();
}

void TvRemoteView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    m_library = library;
    Q_EMIT changed();
}

void TvRemoteView::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    m_playback = playback;
    Q_EMIT changed();
}

QObject* TvRemoteView::host() const {
    return m_host;
}

void TvRemoteView::setHost(QObject* host) {
    m_host = qobject_cast<PairingHost*>(host);
    Q_EMIT changed();
}

bool TvRemoteView::emulator() const {
    return TvPlatform::isEmulator().value_or(false) || (m_server && m_server->isEmulatorNetwork());
}

QString TvRemoteView::remoteUri() const {
    return m_server ? m_server->remoteUri().value_or(QString()) : QString();
}

QString TvRemoteView::adbCommand() const {
    return m_server ? m_server->adbForwardCommand().value_or(QString()) : QString();
}

void TvRemoteView::start() {
    if (m_started || m_closed) return;
    m_started = true;
    // Cleared up front because the start below does not suspend: by the next changed() it has
    // either succeeded or failed.
    m_starting = false;
    if (!m_host) {
        m_error = u"Could not start phone remote: no pairing host"_s;
        Q_EMIT changed();
        return;
    }
    // Held locally until start() returns, so after a failure m_server stays null and the getters
    // give empty texts.
    auto server = m_host->createRemoteServer(currentStrings());
    try {
        server->start();
    } catch (const std::exception& e) {
        // The failed server holds no socket; it is not kept.
        ZelvLog::w(kTag, u"remote server did not start"_s, errorText(e));
        m_error = u"Could not start phone remote: "_s + errorText(e);
        Q_EMIT changed();
        return;
    }
    m_server = std::move(server);
    connect(m_server.get(), &TvRemoteServer::command, this, &TvRemoteView::onCommand);
    // Pages the phone loads from now on speak the interface's new language.
    m_languageSub = connect(&uiLocalization(), &LocalizationScope::languageChanged, this, [this] {
        // Replaces the texts in the running server, so its address and code need not change.
        if (m_server) m_server->setUiStrings(currentStrings());
    });
    // The server is kept even without an address to show; only the error text is set.
    if (!m_server->lanAddress() && !m_server->effectiveHost())
        m_error = u"Could not find a LAN IP. Connect Ethernet/Wi\u2011Fi and try again."_s;
    Q_EMIT changed();
}

void TvRemoteView::onCommand(const TvRemoteCommand& command) {
    if (m_closed) return;
    switch (command.kind) {
    case TvRemoteCommandKind::search:
        PhoneRemoteEntry::instance().deliverSearch(command.value);
        setStatus(message(u"phoneRemoteSearchReceived"_s, {command.value}));
        return;
    case TvRemoteCommandKind::channel: {
        bool ok = false;
        // toInt also clears ok for a number too large for int. "12" tunes channel 12, while "0"
        // and "abc" return without a status.
        const int number = command.value.toInt(&ok);
        // The server sends only whole numbers from 1; anything else changes nothing.
        if (!ok || number < 1) return;
        // The error handler captures nothing, so it can run after the view is gone; a failed tune
        // is logged and the status stays as it was.
        m_scope.start(tune(number), [](std::exception_ptr error) {
            ZelvLog::w(kTag, u"tuning failed"_s, errorText(error));
        });
        return;
    }
    case TvRemoteCommandKind::pasteUrl:
        // No error handler is passed because addUrl catches standard exceptions itself and shows
        // them as status.
        m_scope.start(addUrl(command.value));
        return;
    }
}

QCoro::Task<> TvRemoteView::tune(int number) {
    LivenessToken alive = m_scope.token();
    bool played = false;
    // Without a playback provider played stays false, and the phone's request ends in the
    // "unavailable" message.
    if (m_playback) played = co_await m_playback->dvr().zapLiveByIndex(number);
    // The token is checked before m_closed, since the view may have been destroyed during the
    // wait.
    if (!alive || m_closed) co_return;
    setStatus(message(played ? u"phoneRemoteChannelTuned"_s : u"phoneRemoteChannelUnavailable"_s, {number}));
}

// The URL is taken by value: the coroutine outlives the command it came from, so a reference could
// dangle after the first suspension.
QCoro::Task<> TvRemoteView::addUrl(QString url) {
    LivenessToken alive = m_scope.token();
    QString failure;
    try {
        // Thrown inside the try so that a missing library takes the same path to the status as a
        // failed add.
        if (!m_library) throw StateError(u"no library"_s);
        co_await m_library->sources().addNetworkUrl(QString(), url);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!alive || m_closed) co_return;
    // A null string means success, so an error whose text is empty but not null still shows as a
    // failure.
    setStatus(failure.isNull() ? message(u"phoneRemoteUrlAdded"_s)
                               : message(u"phoneRemoteUrlFailed"_s, {failure}));
}

void TvRemoteView::setStatus(const QString& text) {
    m_status = text;
    Q_EMIT changed();
}

void TvRemoteView::newCode() {
    if (!m_server || m_closed) return;
    m_server->rotateToken();
    // No signal for changed codes is connected here; the changed() sent by setStatus is what makes
    // the page fetch the new address.
    setStatus(u"New code ready"_s);
}

void TvRemoteView::copy(const QString& text) {
    if (m_closed || text.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    setStatus(u"Copied"_s);
}

void TvRemoteView::close() {
    if (m_closed) return;
    m_closed = true;
    m_scope.dispose();
    // The localization object outlives the page, so the subscription is ended here and not left
    // until this object is destroyed.
    disconnect(m_languageSub);
    if (m_server) {
        // Cut before stop(), so no command arrives while the server shuts down.
        disconnect(m_server.get(), nullptr, this, nullptr);
        m_server->stop();
        m_server.reset();
    }
    // Reached once per view, including when the server never started, because the m_closed check
    // above stops repeated calls.
    PhoneRemoteEntry::instance().pageClosed();
}

} // namespace zelv
