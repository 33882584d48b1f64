/*
 * Turns the library's proxy settings into editable fields and back again. setLibrary() fills the
 * fields through load(), the setters and choosers change them in memory, and save() packs them
 * with currentSettings() and hands that copy to the coroutine runSave(). Both the success and the
 * error path end in finish(), which is where the busy flag is cleared. m_preset is derived from
 * the host on load and on host edits, but set directly by applyPreset() and chooseType().
 */
#include "ui/screens/settings/network_page_view.h"

#include "foundation/network/proxy_errors.h"
#include "foundation/network/proxy_probe.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "models/proxy_preset.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

// Asks for the catalogue at each call, so no reference to it is kept between calls.
const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// Gives no value for empty text, for anything that is not a whole decimal number, and for a number
// too large for int; callers then fall back to a default port.
std::optional<int> portNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// An id missing from the table yields 0, so the result can be used as a row index as long as the
// table is not empty.
int indexOf(ProxyPresetId id) {
    const QList<ProxyPreset>& all = ProxyPreset::all();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].id == id) return i;
    return 0;
}

} // namespace

NetworkPageView::NetworkPageView(QObject* parent) : QObject(parent) {}

NetworkPageView::~NetworkPageView() {
    // Ends the scope while all members still exist, since a running save refers to them.
    m_scope.dispose();
}

void NetworkPageView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    m_library = library;
    load();
    Q_EMIT changed();
}

// With no library the fields keep their last values. Nothing is signalled here; the caller emits
// changed() once everything is filled.
void NetworkPageView::load() {
    if (!m_library) return;
    const ProxySettings& s = m_library->proxySettings();
    m_enabled = s.enabled();
    m_type = s.type();
    m_host = s.host();
    // Held as text because the field is edited as text and may be empty or half typed in between;
    // portToSave() turns it back into a number.
    m_port = QString::number(s.port());
    m_user = s.username();
    m_password = s.password();
    // The index is the contract with setRoute() and currentSettings(): a switch moved here must
    // move there too, or one route's value is saved as another's.
    m_routes[0] = s.routeIptv();
    m_routes[1] = s.routeCatalogs();
    m_routes[2] = s.routeMetadata();
    m_routes[3] = s.routeMediaServers();
    m_routes[4] = s.routeTorrents();
    m_routes[5] = s.routeDownloads();
    m_routes[6] = s.allowDirectFallback();
    m_preset = indexOf(ProxyPreset::matchHost(m_host).id);
    // Dropping the page's own status lets status() fall through to the failure recorded by the
    // library.
    m_status.reset();
}

void NetworkPageView::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    Q_EMIT changed();
}

void NetworkPageView::setHost(const QString& host) {
    if (host == m_host) return;
    m_host = host;
    // Every edit of the host matches the presets again.
    m_preset = indexOf(ProxyPreset::matchHost(m_host).id);
    Q_EMIT changed();
}

void NetworkPageView::setPort(const QString& port) {
    if (port == m_port) return;
    m_port = port;
    Q_EMIT changed();
}

void NetworkPageView::setUser(const QString& user) {
    if (user == m_user) return;
    m_user = user;
    Q_EMIT changed();
}

void NetworkPageView::setPassword(const QString& password) {
    if (password == m_password) return;
    m_password = password;
    Q_EMIT changed();
}

// Row positions equal positions in ProxyPreset::all(), so an index from this list is valid for
// applyPreset() and accountPage(). hasAccount only says that a page exists; its address comes from
// accountPage().
QVariantList NetworkPageView::presets() const {
    QVariantList out;
    for (const ProxyPreset& p : ProxyPreset::all()) {
        const bool custom = p.id == ProxyPresetId::custom;
        out.append(QVariantMap{
            {QStringLiteral("label"), custom ? l10n().proxyPresetCustom() : p.label},
            {QStringLiteral("subtitle"),
             custom ? l10n().proxyPresetCustomHelp() : QString(l10n().proxyTypeSocks5() + u" · " + p.host)},
            {QStringLiteral("hasAccount"), p.credentialsUrl.has_value()}});
    }
    return out;
}

QString NetworkPageView::accountPage(int index) const {
    const QList<ProxyPreset>& all = ProxyPreset::all();
    if (index < 0 || index >= all.size()) return {};
    return all[index].credentialsUrl.value_or(QString());
}

// The custom preset has a hint only under SOCKS5. QList::value() returns a default-constructed
// preset for an index out of range instead of asserting.
QString NetworkPageView::credentialsHint() const {
    switch (ProxyPreset::all().value(m_preset).id) {
    case ProxyPresetId::custom:
        return m_type == ProxyType::socks5 ? l10n().proxyServiceCredentialsHint() : QString();
    case ProxyPresetId::nordVpn:
        return l10n().proxyPresetNordVpnCredentials();
    case ProxyPresetId::pia:
        return l10n().proxyPresetPiaCredentials();
    case ProxyPresetId::torGuard:
        return l10n().proxyPresetTorGuardCredentials();
    case ProxyPresetId::privateVpn:
        return l10n().proxyPresetPrivateVpnCredentials();
    }
    return {};
}

QString NetworkPageView::summary() const {
    if (!m_enabled) return l10n().off();
    const QString type = m_type == ProxyType::socks5 ? l10n().proxyTypeSocks5() : l10n().proxyTypeHttp();
    const QString host = m_host.trimmed();
    // A host of only blanks counts as unset, matching the trimming done when saving.
    return l10n().proxyEnabledSummary(type, host.isEmpty() ? l10n().setHost() : host);
}

QString NetworkPageView::hostHint() const {
    // value() returns a temporary; binding it to a const reference keeps it alive until the end of
    // the function.
    const ProxyPreset& p = ProxyPreset::all().value(m_preset);
    if (p.id != ProxyPresetId::custom) return p.host;
    return m_type == ProxyType::socks5 ? QStringLiteral("socks.example.com")
                                       : QStringLiteral("proxy.example.com");
}

QVariantList NetworkPageView::routes() const {
    QVariantList out;
    for (bool on : m_routes)
        out.append(on);
    return out;
}

// Overwrites type, host and port only for a provider preset; choosing custom keeps what was typed.
// The user, password and route switches stay in either case. The fields are written directly
// rather than through the setters, so changed() fires once, after all of them agree.
void NetworkPageView::applyPreset(int index) {
    const QList<ProxyPreset>& all = ProxyPreset::all();
    if (index < 0 || index >= all.size()) return;
    m_preset = index;
    const ProxyPreset& p = all[index];
    if (p.id != ProxyPresetId::custom) {
        m_type = ProxyType::socks5;
        m_host = p.host;
        m_port = QString::number(p.port);
    }
    Q_EMIT changed();
}

// Compares parsed numbers, not text, so " 8080 " counts as 8080. Switching to SOCKS5 turns "8080"
// into "1080", while "9050" comes back as typed.
QString NetworkPageView::portAfterTypeSwitch(ProxyType to, const QString& portText) {
    const std::optional<int> port = portNumber(portText);
    if (to == ProxyType::socks5 && (!port || *port == 8080)) return QStringLiteral("1080");
    if (to == ProxyType::http && (!port || *port == 1080)) return QStringLiteral("8080");
    return portText;
}

int NetworkPageView::portToSave(ProxyType type, const QString& portText) {
    return portNumber(portText).value_or(type == ProxyType::socks5 ? 1080 : 8080);
}

void NetworkPageView::chooseType(bool socks) {
    m_type = socks ? ProxyType::socks5 : ProxyType::http;
    m_preset = indexOf(ProxyPresetId::custom);
    // Must follow the assignment of m_type, which it takes as the target type. The host is left
    // alone even though the preset has become custom.
    m_port = portAfterTypeSwitch(m_type, m_port);
    Q_EMIT changed();
}

void NetworkPageView::setRoute(int index, bool on) {
    if (index < 0 || index >= 7 || m_routes[index] == on) return;
    m_routes[index] = on;
    Q_EMIT changed();
}

// Trims the host and user but not the password, where a blank at either end may be part of the
// secret.
ProxySettings NetworkPageView::currentSettings() const {
    return ProxySettings({.enabled = m_enabled,
                          .type = m_type,
                          .host = m_host.trimmed(),
                          .port = portToSave(m_type, m_port),
                          .username = m_user.trimmed(),
                          .password = m_password,
                          .routeIptv = m_routes[0],
                          .routeCatalogs = m_routes[1],
                          .routeMetadata = m_routes[2],
                          .routeMediaServers = m_routes[3],
                          .routeTorrents = m_routes[4],
                          .routeDownloads = m_routes[5],
                          .allowDirectFallback = m_routes[6]});
}

// An absent detail means there is no failure to show, whatever the other arguments hold. An
// authentication failure takes precedence and drops both host and detail from the text.
std::optional<QString> NetworkPageView::runtimeStatus(const std::optional<QString>& detail,
                                                      const std::optional<QString>& host, bool isAuth) {
    if (!detail) return std::nullopt;
    if (isAuth) return l10n().proxyTestAuthFailed();
    const QString h = host.value_or(QString()).trimmed();
    if (!h.isEmpty()) return l10n().proxyRuntimeFailed(h, *detail);
    return l10n().proxyTestFailed(*detail);
}

QString NetworkPageView::status() const {
    if (m_status) return *m_status;
    if (!m_library) return {};
    return runtimeStatus(m_library->proxyFailureDetail(), m_library->proxyFailureHost(),
                         m_library->proxyFailureIsAuth())
        .value_or(QString());
}

bool NetworkPageView::statusIsError() const {
    // m_statusIsError describes m_status and means nothing without it; any text that comes from
    // the library instead is a failure.
    return m_status ? m_statusIsError : !status().isEmpty();
}

void NetworkPageView::save() {
    if (m_busy || !m_library) return;
    // Set, along with the status, before runSave() is called: a QCoro task runs at once up to its
    // first suspension, so writing these afterwards could overwrite a result already set by
    // finish().
    m_busy = true;
    m_status = l10n().proxyTesting();
    m_statusIsError = false;
    Q_EMIT changed();
    // The error handler may run after the page is gone, so it tests this token before it touches
    // the page.
    LivenessToken alive = m_scope.token();
    m_scope.start(runSave(currentSettings()), [this, alive](std::exception_ptr error) {
        if (alive)
            finish(l10n().proxySaveFailed(describeCaughtError(error, l10n().proxyHandshakeFailed())), true);
    });
}

// Takes the settings by value, so the coroutine owns them across its suspensions and edits made
// during the test do not alter what is saved or tested.
QCoro::Task<> NetworkPageView::runSave(ProxySettings settings) {
    LivenessToken alive = m_scope.token();
    // A local guarded pointer keeps working on the library the save began with, even if
    // setLibrary() assigns another one meanwhile, and becomes null if that library is destroyed.
    QPointer<LibraryProvider> library = m_library;
    co_await library->saveProxySettings(settings);
    // Liveness is tested first after each wait, before any member is used. The library is tested
    // as well here because it is called again below.
    if (!alive || !library) co_return;
    // A proxy that is not in force has nothing to probe, so the save itself is the outcome.
    if (!settings.isActive()) {
        finish(l10n().proxySavedStatus(library->proxySettings().displayLabel()), false);
        co_return;
    }
    m_status = l10n().proxyTesting();
    Q_EMIT changed();
    const ProxyProbeResult result = co_await library->testProxyConnection(settings);
    if (!alive) co_return;
    if (result.succeeded())
        finish(l10n().proxyTestOk(settings.displayLabel()), false);
    else
        finish(result.authFailure ? l10n().proxyTestAuthFailed()
                                  : l10n().proxyTestFailed(result.message.value_or(QString())),
               true);
}

// Updates the three fields before the one signal, so bindings never see a finished save with an
// old status.
void NetworkPageView::finish(QString status, bool error) {
    m_busy = false;
    m_status = std::move(status);
    m_statusIsError = error;
    Q_EMIT changed();
}

} // namespace zelv
