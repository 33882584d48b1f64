/*
 * Presents the library's metadata settings and TMDB key, and writes changes back through the
 * library. The getters keep no copy, so a saved choice appears when the library notifies and
 * changed() is passed on. The key's save and test run as coroutines that report through a separate
 * signal, tmdbChanged(), because their status and busy flag belong to this page and not to the
 * library.
 */
#include "ui/screens/settings/integrations_page_view.h"

#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/history/tracker_accounts.h"
#include "models/metadata/metadata_provider_id.h"
#include "models/metadata_settings.h"
#include "models/tmdb_credentials.h"
#include "ui/screens/settings/tracker_card_parts.h"
#include "ui/widgets/ui_localization.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace zelv {

IntegrationsPageView::IntegrationsPageView(QObject* parent) : QObject(parent) {}

// The scope is declared last and so destroyed first, while the status fields its tasks write still
// exist.
IntegrationsPageView::~IntegrationsPageView() = default;

LibraryProvider* IntegrationsPageView::library() const {
    return m_library;
}

void IntegrationsPageView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_libraryConnection);
    m_library = library;
    if (library)
        m_libraryConnection =
            connect(library, &ChangeNotifier::changed, this, &IntegrationsPageView::changed);
    Q_EMIT changed();
}

QString IntegrationsPageView::provider() const {
    // Without a library, default settings supply the name, so the page still has a provider to
    // show as selected.
    return m_library ? toName(m_library->metadataSettings().provider())
                     : toName(MetadataSettings().provider());
}

QVariantList IntegrationsPageView::providerRows() const {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    const auto row = [](const QString& id, const QString& label, const QString& help) {
        return QVariantMap{{u"id"_s, id}, {u"label"_s, label}, {u"help"_s, help}};
    };
    // The ids have to match the names that toName() gives and metadataProviderIdFromName() reads;
    // otherwise a row could be neither found as the current one nor chosen.
    return {row(u"off"_s, l10n.off(), l10n.useCatalogServerMetadataOnly()),
            row(u"simkl"_s, u"SIMKL"_s, l10n.simklMetadataHelp()),
            row(u"trakt"_s, u"Trakt"_s, l10n.traktMetadataHelp()),
            row(u"tmdb"_s, u"TMDB"_s, l10n.tmdbMetadataHelp())};
}

QString IntegrationsPageView::providerHelp() const {
    const QString id = provider();
    // Searches the same rows the page lists, so the two help texts cannot differ. An id without a
    // row gives an empty line.
    for (const QVariant& r : providerRows()) {
        const QVariantMap row = r.toMap();
        if (row.value(u"id"_s).toString() == id) return row.value(u"help"_s).toString();
    }
    return {};
}

bool IntegrationsPageView::enrichMediaServers() const {
    return m_library && m_library->metadataSettings().enrichMediaServers();
}

QString IntegrationsPageView::storedTmdbKey() const {
    return m_library ? m_library->tmdbCredentials().apiKey() : QString();
}

bool IntegrationsPageView::tmdbKeyStored() const {
    // Trimmed for the test only: a key of nothing but spaces counts as missing, while
    // storedTmdbKey() returns it as it is.
    return !storedTmdbKey().trimmed().isEmpty();
}

bool IntegrationsPageView::showTmdbWarning() const {
    return provider() == u"tmdb" && !tmdbKeyStored();
}

bool IntegrationsPageView::showTraktWarning() const {
    return provider() == u"trakt" &&
           !(m_library && TrackerAccounts::isConfigured(*m_library, TrackerAccount::trakt));
}

void IntegrationsPageView::chooseProvider(const QString& id) {
    const std::optional<MetadataProviderId> chosen = metadataProviderIdFromName(id);
    // An unknown id gives no value and nothing is saved.
    if (!m_library || !chosen) return;
    // copyWith names the one field to change, so the media-server switch keeps its value;
    // setEnrichMediaServers() does the same the other way round.
    m_scope.start(
        m_library->saveMetadataSettings(m_library->metadataSettings().copyWith({.provider = *chosen})));
}

void IntegrationsPageView::setEnrichMediaServers(bool on) {
    if (!m_library) return;
    m_scope.start(
        m_library->saveMetadataSettings(m_library->metadataSettings().copyWith({.enrichMediaServers = on})));
}

void IntegrationsPageView::saveTmdbKey(const QString& key) {
    m_scope.start(saveKey(key));
}

void IntegrationsPageView::testTmdbKey(const QString& key) {
    // One test at a time: a press during a running test is dropped.
    if (m_tmdbTesting) return;
    m_scope.start(testKey(key));
}

// The key is taken by value, since a reference to the caller's string might not outlive the waits.
QCoro::Task<> IntegrationsPageView::saveKey(QString key) {
    const LivenessToken view = m_scope.token();
    const QPointer<LibraryProvider> library = m_library;
    if (!library) co_return;
    co_await library->saveTmdbCredentials(TmdbCredentials(key.trimmed()));
    if (!view) co_return;
    m_tmdbStatus = uiLocalization().catalogue().saved();
    Q_EMIT tmdbChanged();
}

QCoro::Task<> IntegrationsPageView::testKey(QString key) {
    const LivenessToken view = m_scope.token();
    const QPointer<LibraryProvider> library = m_library;
    if (!library) co_return;
    m_tmdbTesting = true;
    m_tmdbStatus.clear();
    Q_EMIT tmdbChanged();
    bool ok = false;
    QString failure;
    try {
        co_await library->saveTmdbCredentials(TmdbCredentials(key.trimmed()));
        // The library can be destroyed while the key is being saved, so the pointer is tested
        // again; ok then stays false.
        if (library) ok = co_await library->testTmdb();
    } catch (...) {
        // As every card shows a caught failure: a proxy handshake as the proxy's message.
        failure = trackerStatusError(std::current_exception());
        // An empty text means no failure below, so an error without a message needs some text, or
        // it would be reported like a key that was merely refused.
        if (failure.isEmpty()) failure = u"?"_s;
    }
    if (!view) co_return;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    // Cleared together with the new status and announced by the one signal at the end, so the page
    // does not see an idle card with an old result.
    m_tmdbTesting = false;
    if (!failure.isEmpty()) {
        m_tmdbStatus = l10n.couldNotValidateKey() + u": "_s + failure;
    } else {
        m_tmdbStatus = ok ? l10n.connectionOk() : l10n.couldNotValidateKey();
    }
    Q_EMIT tmdbChanged();
}

} // namespace zelv
