/*
 * Keeps a pairing server alive for one TV page and turns its state and events into text the page
 * binds to. start() launches the coroutine run(), which creates the server, awaits its start and
 * then connects its signals. Arrivals come in through onAdded or onImported and meet in
 * landSources, which may arm the timer that ends in continueNow(). Most getters ask the server at
 * each call, so changed() has to follow whatever alters their answers. Once close() has set
 * m_closed, handlers and resumed coroutines stop before touching the page.
 */
#include "ui/screens/tv/tv_pairing_view.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/tv_platform.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/pairing/pairing_host.h"
#include "library/pairing/source_pairing_server.h"
#include "library/profiles/profile_provider.h"
#include "services/pairing/pairing_certificate.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"TvPairing"_s;
constexpr std::chrono::milliseconds kAutoContinue{700};

QString message(const QString& key, const QVariantList& args = {}) {
    return uiLocalization().message(key, args);
}

} // namespace

TvPairingView::TvPairingView(QObject* parent) : QObject(parent) {}

TvPairingView::~TvPairingView() {
    close();
}

void TvPairingView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    m_library = library;
    Q_EMIT changed();
}

QObject* TvPairingView::host() const {
    return m_host;
}

void TvPairingView::setHost(QObject* host) {
    // An object of another type casts to null, which start() then treats like a missing host.
    m_host = qobject_cast<PairingHost*>(host);
    Q_EMIT changed();
}

bool TvPairingView::emulator() const {
    // The platform's answer may be unset and then counts as no, leaving the server's own network
    // check to decide.
    return TvPlatform::isEmulator().value_or(false) || (m_server && m_server->isEmulatorNetwork());
}

QString TvPairingView::qrPayload() const {
    return m_server ? m_server->qrPayloadUri().value_or(QString()) : QString();
}

QString TvPairingView::pin() const {
    return m_server ? m_server->pin() : QString();
}

QString TvPairingView::hostPort() const {
    if (!m_server) return {};
    const std::optional<QString> host = m_server->effectiveHost();
    return host ? u"%1:%2"_s.arg(*host).arg(m_server->port()) : QString();
}

QString TvPairingView::keyFingerprint() const {
    // Until the server listens this stays empty, even though m_server is already set while its
    // start is awaited.
    return m_server && m_server->isListening() ? PairingCertificate::displayForm(m_server->fingerprint())
                                               : QString();
}

QString TvPairingView::homeUri() const {
    return m_server ? m_server->pairingHomeUri().value_or(QString()) : QString();
}

QString TvPairingView::pairingUri() const {
    return m_server ? m_server->pairingUri().value_or(QString()) : QString();
}

QString TvPairingView::adbCommand() const {
    return m_server ? m_server->adbForwardCommand().value_or(QString()) : QString();
}

void TvPairingView::start() {
    // m_started is never cleared, so a view makes one attempt at most, even after a failure.
    if (m_started || m_closed) return;
    m_started = true;
    if (!m_library || !m_host) {
        m_starting = false;
        m_error = message(u"devicePairHostStartFailed"_s, {u"no library"_s});
        Q_EMIT changed();
        return;
    }
    LivenessToken alive = m_scope.token();
    m_scope.start(run(), [this, alive](std::exception_ptr error) {
        const QString text = errorText(error);
        ZelvLog::w(kTag, u"pairing server did not start"_s, text);
        // alive is tested first because m_closed is a member and may be read only while the view
        // exists; the log above uses no member.
        if (!alive || m_closed) return;
        // The failed server holds no socket; it is not kept.
        m_server.reset();
        m_starting = false;
        m_error = message(u"devicePairHostStartFailed"_s, {text});
        Q_EMIT changed();
    });
}

QCoro::Task<> TvPairingView::run() {
    LivenessToken alive = m_scope.token();
    // The local pointer keeps the server alive across the co_await, during which close() may reset
    // m_server.
    std::shared_ptr<SourcePairingServer> server = m_host->createServer(*m_library);
    // Set before the wait so that close() can reach and stop a server that is still starting.
    m_server = server;
    co_await server->start();
    if (!alive || m_closed) {
        // close() may have called stop() before the start had finished, so it is stopped again
        // here, where the start is known to be over.
        server->stop();
        co_return;
    }
    connect(m_server.get(), &SourcePairingServer::sourceAdded, this, &TvPairingView::onAdded);
    connect(m_server.get(), &SourcePairingServer::sourcesImported, this, &TvPairingView::onImported);
    connect(m_server.get(), &SourcePairingServer::codesChanged, this, &TvPairingView::changed);
    m_starting = false;
    // The server keeps running in this case; only the error text is set, and the page leaves its
    // starting state as usual.
    if (!m_server->lanAddress() && !m_server->effectiveHost()) m_error = message(u"devicePairNoLanIp"_s);
    Q_EMIT changed();
}

void TvPairingView::onAdded(const SourcePairingAdded& added) {
    if (m_closed) return;
    landSources(message(u"devicePairHostAdded"_s, {added.name}), false);
}

bool TvPairingView::syncConfigured() const {
    return m_host && m_host->profiles().syncSettings().isConfigured();
}

void TvPairingView::onImported(const SourcePairingImported& imported) {
    if (m_closed) return;
    if (imported.profileName) {
        // An import that names a profile never offers sync set-up, whatever its sync part says.
        landSources(message(u"devicePairHostAddedProfile"_s, {*imported.profileName}), false);
        return;
    }
    // Read now: the server has applied any sync settings that came along.
    const bool offer = imported.sync ? imported.sync->needsFolder : !syncConfigured();
    // For example, an import without sync settings on a device where sync is not configured gives
    // offer = true, so landSources starts no timer and the page waits for the user.
    landSources(message(u"devicePairHostImported"_s, {imported.count}), offer);
}

void TvPairingView::landSources(const QString& text, bool offerSyncSetup) {
    m_status = text;
    m_landed = true;
    m_offerSyncSetup = offerSyncSetup;
    Q_EMIT changed();
    if ((m_library && m_library->onboardingCompleted()) || offerSyncSetup) return;
    // A second arrival replaces the timer: with two of them 300 ms apart on a first run, the page
    // continues 700 ms after the second.
    m_autoContinue = UiClock::instance().newTimer([this] {
        if (!m_closed && m_landed) continueNow();
    });
    m_autoContinue->start(kAutoContinue, false);
}

void TvPairingView::newCode() {
    if (!m_server || m_closed) return;
    m_server->rotateToken();
    m_status = message(u"devicePairNewCode"_s);
    Q_EMIT changed();
}

void TvPairingView::copyUrl() {
    // The first non-empty text wins; when all three are empty, neither the clipboard nor the
    // status changes.
    for (const QString& text : {homeUri(), qrPayload(), pairingUri()}) {
        if (text.isEmpty()) continue;
        copy(text);
        return;
    }
}

void TvPairingView::copy(const QString& text) {
    if (m_closed) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    m_status = u"Copied"_s;
    Q_EMIT changed();
}

void TvPairingView::continueNow() {
    // Dropped before finished() is emitted, so a call made by hand is not followed by a second one
    // from the timer.
    m_autoContinue.reset();
    if (m_closed) return;
    Q_EMIT finished();
}

bool TvPairingView::firstRun() const {
    return m_library && !m_library->onboardingCompleted();
}

void TvPairingView::close() {
    if (m_closed) return;
    // Set first, so that anything triggered by the steps below already sees a closed page. It also
    // makes the destructor's call do nothing after an explicit close.
    m_closed = true;
    m_autoContinue.reset();
    m_scope.dispose();
    if (m_server) {
        // Disconnected before stop(), so signals sent while stopping do not reach this view.
        disconnect(m_server.get(), nullptr, this, nullptr);
        m_server->stop();
        m_server.reset();
    }
}

} // namespace zelv
