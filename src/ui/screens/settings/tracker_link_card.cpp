#include "ui/screens/settings/tracker_link_card.h"

#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "services/app_services/external_browser.h"
#include "ui/screens/settings/tracker_card_parts.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

TrackerAccount accountOf(TrackerLoginService service) {
    switch (service) {
    case TrackerLoginService::trakt:
        return TrackerAccount::trakt;
    case TrackerLoginService::simkl:
        return TrackerAccount::simkl;
    case TrackerLoginService::betaseries:
        return TrackerAccount::betaseries;
    }
    return TrackerAccount::trakt;
}

} // namespace

TrackerLinkCard::TrackerLinkCard(QObject* parent) : QObject(parent) {}

TrackerLinkCard::~TrackerLinkCard() {
    // A wait still running stops at its next poll and saves nothing.
    *m_cancelled = true;
    m_scope.dispose();
}

QString TrackerLinkCard::serviceName() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return QStringLiteral("trakt");
    case TrackerLoginService::simkl:
        return QStringLiteral("simkl");
    case TrackerLoginService::betaseries:
        return QStringLiteral("betaseries");
    }
    return {};
}

void TrackerLinkCard::setServiceName(const QString& name) {
    const TrackerLoginService service = name == u"simkl"        ? TrackerLoginService::simkl
                                        : name == u"betaseries" ? TrackerLoginService::betaseries
                                                                : TrackerLoginService::trakt;
    if (service == m_service) return;
    m_service = service;
    Q_EMIT changed();
}

QString TrackerLinkCard::title() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return QStringLiteral("Trakt");
    case TrackerLoginService::simkl:
        return QStringLiteral("SIMKL");
    case TrackerLoginService::betaseries:
        return QStringLiteral("BetaSeries");
    }
    return {};
}

QString TrackerLinkCard::blurb() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return l10n().traktMetadataOptionalBlurb();
    case TrackerLoginService::simkl:
        return l10n().simklMetadataSyncBlurb();
    case TrackerLoginService::betaseries:
        return l10n().betaseriesMetadataOptionalBlurb();
    }
    return {};
}

QString TrackerLinkCard::defaultPage(TrackerLoginService service) {
    switch (service) {
    case TrackerLoginService::trakt:
        return QStringLiteral("https://trakt.tv/activate");
    case TrackerLoginService::simkl:
        return QStringLiteral("https://simkl.com/pin");
    case TrackerLoginService::betaseries:
        return QStringLiteral("https://www.betaseries.com/device");
    }
    return {};
}

QString TrackerLinkCard::pageAddress() const {
    return m_code.verificationUrl.trimmed().isEmpty() ? defaultPage(m_service) : m_code.verificationUrl;
}

QString TrackerLinkCard::requestingText() const {
    return m_service == TrackerLoginService::simkl ? l10n().requestingPin() : l10n().requestingDeviceCode();
}

QString TrackerLinkCard::enterCodeText() const {
    switch (m_service) {
    case TrackerLoginService::trakt:
        return l10n().enterCodeOnTrakt();
    case TrackerLoginService::simkl:
        return l10n().enterPinOnSimkl();
    case TrackerLoginService::betaseries:
        return l10n().enterCodeOnBetaseries();
    }
    return {};
}

QString TrackerLinkCard::cancelledText() const {
    return m_service == TrackerLoginService::simkl ? l10n().pinCancelled() : l10n().cancelled();
}

void TrackerLinkCard::connectAccount() {
    if (m_busy) return;
    // A fresh flag: a wait of an earlier, cancelled sign-in keeps its own.
    m_cancelled = std::make_shared<bool>(false);
    m_busy = true;
    m_code = {};
    m_status = requestingText();
    Q_EMIT changed();
    m_scope.start(link());
}

QCoro::Task<> TrackerLinkCard::link() {
    const LivenessToken alive = m_scope.token();
    const std::shared_ptr<bool> cancelled = m_cancelled;
    QString failure;
    try {
        co_await TrackerDeviceLogin::current().link(
            m_service,
            [this, alive, cancelled](TrackerDeviceCode code) {
                if (!alive || *cancelled) return;
                m_code = std::move(code);
                m_status = enterCodeText();
                Q_EMIT changed();
            },
            [cancelled] { return *cancelled; });
    } catch (...) {
        failure = errorText(std::current_exception());
        if (failure.isEmpty()) failure = QStringLiteral("Sign-in failed");
    }
    if (!alive || *cancelled) co_return;
    m_busy = false;
    if (failure.isEmpty()) {
        m_code = {};
        m_status = l10n().connected();
    } else {
        // The code stays shown until the next Connect.
        m_status = failure.contains(u"cancelled", Qt::CaseInsensitive) ? cancelledText() : failure;
    }
    Q_EMIT changed();
}

void TrackerLinkCard::cancel() {
    if (!m_busy) return;
    *m_cancelled = true;
    m_busy = false;
    m_status = cancelledText();
    Q_EMIT changed();
}

void TrackerLinkCard::copyCode() {
    if (m_code.userCode.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(m_code.userCode);
    AppMessenger::instance().showMessage(m_service == TrackerLoginService::simkl ? l10n().pinCopied()
                                                                                 : l10n().codeCopied());
}

bool TrackerLinkCard::openPage() {
    return ExternalBrowser::open(pageAddress());
}

void TrackerLinkCard::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_libraryConnection);
    m_library = library;
    if (library)
        m_libraryConnection = connect(library, &ChangeNotifier::changed, this, &TrackerLinkCard::changed);
    Q_EMIT changed();
}

bool TrackerLinkCard::linked() const {
    return m_library && TrackerAccounts::isLinked(*m_library, accountOf(m_service));
}

bool TrackerLinkCard::statusOk() const {
    return trackerStatusMark(m_library, accountOf(m_service)).ok;
}

QString TrackerLinkCard::statusLabel() const {
    return trackerStatusMark(m_library, accountOf(m_service)).label;
}

bool TrackerLinkCard::syncing() const {
    return m_syncRunning || (m_library && TrackerAccounts::isSyncing(*m_library, accountOf(m_service)));
}

QString TrackerLinkCard::syncLabel() const {
    return trackerSyncLabel(syncing());
}

void TrackerLinkCard::syncNow() {
    if (!m_library || syncing() || !linked()) return;
    m_syncRunning = true;
    m_status = l10n().syncing();
    Q_EMIT changed();
    m_scope.start(runSync());
}

QCoro::Task<> TrackerLinkCard::runSync() {
    const LivenessToken alive = m_scope.token();
    const std::optional<QString> text = co_await trackerSyncNow(m_library, accountOf(m_service));
    if (!alive) co_return;
    m_syncRunning = false;
    if (text) m_status = *text;
    Q_EMIT changed();
}

} // namespace zelv
