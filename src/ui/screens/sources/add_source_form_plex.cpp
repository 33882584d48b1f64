// The Plex part of the source form: the PIN sign-in confirmed in the browser, the account's
// servers and the free live service, and the URL + token view. Every step checks after each
// wait that the form lives and the flow was not reset, so a late answer changes nothing.

#include "ui/screens/sources/add_source_form.h"

#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/external_browser.h"
#include "services/media_servers/plex_service_settings.h"
#include "ui/widgets/ui_localization.h"

#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

} // namespace

QString AddSourceForm::plexBrowserFailedText() {
    return u"Could not open a browser. Open "_s +
           PlexServiceSettings::baseText(PlexServiceSettings::current().signInPage) + u"/auth"_s +
           u" manually, allow ZELV, then return here."_s;
}

QString AddSourceForm::plexView() const {
    if (m_plexServers) return u"servers"_s;
    if (m_plexWaiting) return u"waiting"_s;
    if (m_plexManual) return u"manual"_s;
    return u"landing"_s;
}

QString AddSourceForm::plexServerSubtitle(const PlexServerResource& server) {
    QStringList parts{server.owned ? u"Owned"_s : u"Shared"_s};
    if (server.presence) parts.append(u"online"_s);
    const qsizetype n = server.connections.size();
    parts.append(QString::number(n) + u" connection"_s + (n == 1 ? u""_s : u"s"_s));
    return parts.join(u" · "_s);
}

// A blank display name takes the first owned server that is online, else the first owned one,
// else the first listed.
QString AddSourceForm::proposedPlexName(const QList<PlexServerResource>& servers) {
    const auto first = [&](auto&& test) -> const PlexServerResource* {
        const auto it = std::find_if(servers.begin(), servers.end(), test);
        return it == servers.end() ? nullptr : &*it;
    };
    const PlexServerResource* pick = first([](const PlexServerResource& s) { return s.owned && s.presence; });
    if (!pick) pick = first([](const PlexServerResource& s) { return s.owned; });
    if (!pick && !servers.isEmpty()) pick = &servers.first();
    return pick ? pick->name : QString();
}

namespace {
bool isListedName(const QString& name, const QList<PlexServerResource>& listed) {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const PlexServerResource& s) { return s.name == name; });
}
} // namespace

QString AddSourceForm::plexServerSourceName(const QString& displayName,
                                            const QList<PlexServerResource>& listed,
                                            const PlexServerResource& chosen) {
    const QString name = displayName.trimmed();
    return name.isEmpty() || isListedName(name, listed) ? chosen.name : name;
}

QString AddSourceForm::plexFastLiveName(const QString& displayName, const QList<PlexServerResource>& listed,
                                        const QString& serviceName) {
    const QString name = displayName.trimmed();
    return name.isEmpty() || name == serviceName || isListedName(name, listed) ? serviceName : name;
}

QVariantList AddSourceForm::plexServerRows() const {
    QVariantList out;
    if (!m_plexServers) return out;
    for (const PlexServerResource& s : *m_plexServers)
        out.append(QVariantMap{{u"name"_s, s.name}, {u"subtitle"_s, plexServerSubtitle(s)}});
    return out;
}

void AddSourceForm::resetPlexFlow() {
    m_plexCancelled = true;
    m_plexManual = false;
    m_plexWaiting = false;
    m_plexPin.reset();
    m_plexServers.reset();
    m_plexAccountToken.clear();
}

void AddSourceForm::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && m_plexWaiting && !m_plexCancelled) m_plexWake->nudge();
}

void AddSourceForm::plexNudge() {
    m_plexWake->nudge();
}

void AddSourceForm::plexUseServerUrlToken() {
    if (m_saving) return;
    m_plexManual = true;
    m_error.reset();
    Q_EMIT changed();
}

void AddSourceForm::plexShowLanding() {
    if (m_saving) return;
    m_plexManual = false;
    m_plexCancelled = false;
    m_error.reset();
    Q_EMIT changed();
}

void AddSourceForm::plexCancel() {
    resetPlexFlow();
    m_error.reset();
    Q_EMIT changed();
}

void AddSourceForm::plexOpenSignIn() {
    if (!m_plexPin) return;
    if (!ExternalBrowser::open(m_plexPin->authUrl)) {
        m_error = plexBrowserFailedText();
        Q_EMIT changed();
    }
}

void AddSourceForm::plexSignIn() {
    if (m_saving) return;
    m_scope.start(startPlexSignIn());
}

void AddSourceForm::plexFailed(const std::exception_ptr& error) {
    if (m_plexCancelled) {
        // A cancel shows no error.
        resetPlexFlow();
        m_saving = false;
        m_error.reset();
    } else {
        m_plexWaiting = false;
        m_plexPin.reset();
        m_saving = false;
        m_error = formatError(l10n(), error);
    }
    Q_EMIT changed();
}

QCoro::Task<> AddSourceForm::startPlexSignIn() {
    if (!m_library) co_return;
    const LivenessToken alive = m_scope.token();
    m_saving = true;
    m_error.reset();
    m_plexCancelled = false;
    Q_EMIT changed();
    QPointer<LibraryProvider> library = m_library;
    std::exception_ptr failure;
    try {
        PlexPinRequest pin = co_await library->sources().beginPlexSignIn();
        if (!alive || m_plexCancelled) co_return;
        m_plexPin = pin;
        m_plexWaiting = true;
        m_saving = false;
        Q_EMIT changed();
        plexOpenSignIn();
        // The poll asks this before and after each pause.
        const AddSourceForm* self = this;
        auto cancelled = [alive, self] { return !alive || self->m_plexCancelled; };
        if (!library) co_return;
        QString token = co_await library->sources().completePlexSignIn(pin, cancelled, m_plexWake);
        if (!alive || m_plexCancelled) co_return;
        co_await finishPlexSignIn(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || !failure) co_return;
    plexFailed(failure);
}

QCoro::Task<> AddSourceForm::finishPlexSignIn(QString token) {
    const LivenessToken alive = m_scope.token();
    m_saving = true;
    m_plexAccountToken = token;
    Q_EMIT changed();
    QPointer<LibraryProvider> library = m_library;
    if (!library) co_return;
    QList<PlexServerResource> servers = co_await library->sources().listPlexServers(token);
    if (!alive) co_return;
    if (m_plexCancelled) {
        m_saving = false;
        Q_EMIT changed();
        co_return;
    }
    m_plexServers = servers;
    m_plexWaiting = false;
    m_plexPin.reset();
    m_saving = false;
    if (m_name.trimmed().isEmpty() && !servers.isEmpty()) m_name = proposedPlexName(servers);
    Q_EMIT changed();
}

void AddSourceForm::plexPickServer(int index) {
    if (m_saving || !m_plexServers || index < 0 || index >= m_plexServers->size()) return;
    m_scope.start(pickPlexServer(m_plexServers->at(index)));
}

void AddSourceForm::plexPickFastLive() {
    if (m_saving) return;
    m_scope.start(pickPlexFastLive());
}

QCoro::Task<> AddSourceForm::pickPlexServer(PlexServerResource server) {
    if (!m_library) co_return;
    const LivenessToken alive = m_scope.token();
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    const QString name =
        plexServerSourceName(m_name, m_plexServers.value_or(QList<PlexServerResource>{}), server);
    const LiveEpgSaveFields guide = epgSaveFields();
    PlexAccountSourceOptions options;
    options.name = name;
    options.epgEnabled = guide.epgEnabled;
    std::exception_ptr failure;
    try {
        if (m_editing) {
            options.epgSourceId = guide.epgSourceId;
            options.epgUrl = guide.epgUrl;
            co_await m_library->sources().updatePlexServerFromAccount(m_plexAccountToken, server,
                                                                      m_editing->id(), options);
        } else {
            options.epgSourceId = guide.epgSourceIdOrNull();
            options.epgUrl = guide.epgUrlOrNull();
            co_await m_library->sources().addPlexServerFromAccount(m_plexAccountToken, server, options);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    m_saving = false;
    if (failure) m_error = formatError(l10n(), failure);
    Q_EMIT changed();
    if (!failure) Q_EMIT finished(true);
}

QCoro::Task<> AddSourceForm::pickPlexFastLive() {
    const QString token = m_plexAccountToken.trimmed();
    if (token.isEmpty() || !m_library) co_return;
    const LivenessToken alive = m_scope.token();
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    const QString serviceName = l10n().plexLiveTv();
    const QString name =
        plexFastLiveName(m_name, m_plexServers.value_or(QList<PlexServerResource>{}), serviceName);
    const LiveEpgSaveFields guide = epgSaveFields();
    std::exception_ptr failure;
    try {
        SourcesTheme& sources = m_library->sources();
        if (m_editing) {
            SourceEdit edit;
            edit.serverUrl = PlexServiceSettings::baseText(PlexServiceSettings::current().cloudGuideBase);
            edit.username = u"plex-fast"_s;
            edit.password = token;
            edit.epgUrl = guide.epgUrl;
            edit.epgSourceId = guide.epgSourceId;
            edit.epgEnabled = guide.epgEnabled;
            co_await sources.updateSourceDetails(name, m_editing->id(), edit);
        } else {
            PlexAccountSourceOptions options;
            options.name = name;
            options.epgEnabled = guide.epgEnabled;
            options.epgSourceId = guide.epgSourceIdOrNull();
            options.epgUrl = guide.epgUrlOrNull();
            co_await sources.addPlexFastLiveFromAccount(token, options);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    m_saving = false;
    if (failure) m_error = formatError(l10n(), failure);
    Q_EMIT changed();
    if (!failure) Q_EMIT finished(true);
}

} // namespace zelv
