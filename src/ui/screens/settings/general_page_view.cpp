/*
 * Gathers the general page's values from separate owners: the localization scope, the preference
 * store, the library and the updater. Apart from the content languages, which are cached here, the
 * getters read their owner afresh, so one changed() signal is enough to refresh the page. Library
 * notifications pass through a hash of the counts first, while locale and updater signals are
 * forwarded directly. Slow work runs as tasks in one scope, and a manual check that finds an offer
 * ends by opening the update dialog.
 */
#include "ui/screens/settings/general_page_view.h"
#include "base/language_subtags.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/deep_links/deep_link_predicates.h"
#include "services/app_services/update_provider.h"
#include "services/app_services/update_settings.h"
#include "storage/stores/locale_preferences.h"
#include "storage/stores/preference_store.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"
#include "ui/widgets/update_dialog_state.h"

#include <QUrl>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// The code is a bare lower-case language code, because the lookups below compare it exactly.
struct Language {
    QString code;
    QString name;
};

// The order here is the order of the rows on the page. languageCodes() is built from this table,
// so an index found in one list is valid in the other; a new language needs only a new entry here.
const QList<Language>& supportedLanguages() {
    static const QList<Language> table = {{u"en"_s, u"English"_s},
                                          {u"ar"_s, u"العربية"_s},
                                          {u"de"_s, u"Deutsch"_s},
                                          {u"es"_s, u"Español"_s},
                                          {u"fr"_s, u"Français"_s},
                                          {u"hi"_s, u"हिन्दी"_s},
                                          {u"id"_s, u"Bahasa Indonesia"_s},
                                          {u"it"_s, u"Italiano"_s},
                                          {u"ja"_s, u"日本語"_s},
                                          {u"ko"_s, u"한국어"_s},
                                          {u"nl"_s, u"Nederlands"_s},
                                          {u"pl"_s, u"Polski"_s},
                                          {u"pt"_s, u"Português"_s},
                                          {u"ru"_s, u"Русский"_s},
                                          {u"sv"_s, u"Svenska"_s},
                                          {u"tr"_s, u"Türkçe"_s},
                                          {u"uk"_s, u"Українська"_s},
                                          {u"vi"_s, u"Tiếng Việt"_s},
                                          {u"zh"_s, u"中文"_s}};
    return table;
}

} // namespace

GeneralPageView::GeneralPageView(QObject* parent) : QObject(parent) {
    // Without a preference store the list stays empty, which the page shows as following the
    // device.
    if (const auto prefs = PreferenceStore::currentInstance())
        m_contentLanguages =
            LocalePreferences::normalized(LocalePreferences::contentLocales(*prefs), languageCodes());
    // This connection is what refreshes the page after chooseLanguage(), which emits nothing
    // itself.
    m_localeConnection = connect(&uiLocalization(), &LocalizationScope::requestedLocaleChanged, this,
                                 &GeneralPageView::changed);
}

GeneralPageView::~GeneralPageView() {
    disconnect(m_localeConnection);
    m_updateDialog.reset();
    m_scope.dispose();
}

LibraryProvider* GeneralPageView::library() const {
    return m_library;
}

void GeneralPageView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    // On the first call the handle is still empty, and disconnecting an empty handle does nothing.
    disconnect(m_libraryConnection);
    m_library = library;
    // Taken before connecting, so the first notification is compared with the counts of this
    // library and not with those of the one before.
    m_libraryStamp = libraryStamp();
    if (library)
        m_libraryConnection = connect(library, &ChangeNotifier::changed, this, [this] {
            const size_t stamp = libraryStamp();
            // A notification that leaves the counts alone stops here, which spares the page from
            // reading every property bound to changed() again.
            if (stamp == m_libraryStamp) return;
            m_libraryStamp = stamp;
            Q_EMIT changed();
        });
    // Sent without the stamp test: a swap to null, or to a library with equal counts, still
    // changes the library property.
    Q_EMIT changed();
}

const QStringList& GeneralPageView::languageCodes() {
    static const QStringList codes = [] {
        QStringList out;
        for (const Language& l : supportedLanguages())
            out.append(l.code);
        return out;
    }();
    return codes;
}

// Trims, cuts at the first underscore, then at the first hyphen, and lowers the case last. "
// zh-Hant_TW" becomes "zh-Hant" and then "zh", so the table of withdrawn codes is given a bare
// code.
QString GeneralPageView::canonicalLanguage(const QString& locale) {
    // Codes ISO 639 withdrew, as older systems still report them, from the one table.
    return zelv::languages::currentLanguageCode(
        locale.trimmed().section(u'_', 0, 0).section(u'-', 0, 0).toLower());
}

int GeneralPageView::languageIndexFor(const QString& locale) {
    // An empty locale stands for the system's language and ticks no table row. A language outside
    // the table also ends as -1, through indexOf.
    if (locale.trimmed().isEmpty()) return -1;
    return int(languageCodes().indexOf(canonicalLanguage(locale)));
}

QString GeneralPageView::nativeName(const QString& code) {
    // The index comes from the code list but is used on the table, which relies on their shared
    // order: "de" is found at 2, and entry 2 is "Deutsch".
    const int index = int(languageCodes().indexOf(canonicalLanguage(code)));
    return index >= 0 ? supportedLanguages()[index].name : code;
}

QString GeneralPageView::languageName() const {
    const QString chosen = uiLocalization().requestedLocale();
    return chosen.isEmpty() ? QString() : nativeName(chosen);
}

QVariantList GeneralPageView::languageRows() const {
    const QString chosen = uiLocalization().requestedLocale();
    // With nothing chosen this is -1 and only the "system" row is ticked. A chosen language
    // outside the table ticks no row at all, since "system" looks at whether the choice is empty
    // and not at the index.
    const int ticked = languageIndexFor(chosen);
    QVariantList rows{
        QVariantMap{{u"code"_s, u"system"_s}, {u"name"_s, QString()}, {u"ticked"_s, chosen.isEmpty()}}};
    for (int i = 0; i < supportedLanguages().size(); ++i)
        rows.append(QVariantMap{{u"code"_s, supportedLanguages()[i].code},
                                {u"name"_s, supportedLanguages()[i].name},
                                {u"ticked"_s, i == ticked}});
    return rows;
}

void GeneralPageView::chooseLanguage(const QString& code) {
    // Only "system" and exact table codes are taken; "EN" or "en_US" changes nothing. The empty
    // locale is how "system" is stored.
    if (code == u"system")
        uiLocalization().setRequestedLocale(QString());
    else if (languageCodes().contains(code))
        uiLocalization().setRequestedLocale(code);
}

QString GeneralPageView::contentLanguagesSummary() const {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    // An empty list means follow the device, ["fr"] gives "Français", and three codes give the
    // text for a count of 3.
    if (m_contentLanguages.isEmpty()) return l10n.preferredContentLanguagesFollowDevice();
    if (m_contentLanguages.size() == 1) return nativeName(m_contentLanguages.first());
    return l10n.preferredContentLanguagesCount(int(m_contentLanguages.size()));
}

QVariantList GeneralPageView::contentLanguageRows() const {
    QVariantList rows;
    // The tick is an exact match, so it depends on the list having been normalized against the
    // same codes, as the constructor and storeContentLanguages() do.
    for (const Language& l : supportedLanguages())
        rows.append(QVariantMap{
            {u"code"_s, l.code}, {u"name"_s, l.name}, {u"ticked"_s, m_contentLanguages.contains(l.code)}});
    return rows;
}

void GeneralPageView::followDeviceContentLanguages() {
    storeContentLanguages({});
}

void GeneralPageView::toggleContentLanguage(const QString& code) {
    // With ["en", "fr"] held, " FR" becomes "fr" and is removed, leaving ["en"]. Removing the last
    // code leaves an empty list, which is the same state as following the device.
    const QString c = code.trimmed().toLower();
    if (c.isEmpty()) return;
    // Edits a copy; the member is replaced only in storeContentLanguages(), once the list is
    // normalized.
    QStringList next = m_contentLanguages;
    if (next.contains(c))
        next.removeAll(c);
    else
        next.append(c);
    storeContentLanguages(next);
}

void GeneralPageView::storeContentLanguages(QStringList codes) {
    // Normalized before it is shown, so the page and the preferences get the same list. Without a
    // preference store the choice lasts only as long as this object.
    m_contentLanguages = LocalePreferences::normalized(codes, languageCodes());
    Q_EMIT changed();
    if (auto prefs = PreferenceStore::currentInstance())
        m_scope.start(
            LocalePreferences::setContentLocales(prefs, m_contentLanguages), [](std::exception_ptr error) {
                // A failed write is logged and nothing is rolled back: the page goes on showing
                // the new list.
                ZelvLog::w(u"settings"_s, QStringLiteral("content languages not stored"), errorText(error));
            });
}

QString GeneralPageView::websiteDomain() {
    return zelvWebHost();
}

QString GeneralPageView::websiteUrl() {
    // A build without a web host has no site to offer.
    return zelvWebHost().isEmpty() ? QString() : u"https://"_s + zelvWebHost();
}

QString GeneralPageView::communityUrl() {
#ifdef ZELV_COMMUNITY_URL
    // The macro has to expand to a string literal, because QStringLiteral builds its data at
    // compile time.
    return QStringLiteral(ZELV_COMMUNITY_URL);
#else
    return u"https://discord.gg/zelv"_s;
#endif
}

size_t GeneralPageView::libraryStamp() const {
    if (!m_library) return 0;
    // Each count is hashed by itself and not as a sum: a title that leaves the local media while
    // another joins the catalog keeps titleCount() the same but still changes the input. A count
    // newly shown on the page has to be added here, or its changes will not refresh the page.
    return qHashMulti(0, myListCount(), favoriteChannelCount(), historyCount(),
                      m_library->localMedia().size(), m_library->catalog().size(), sourceCount());
}

QString GeneralPageView::distributionLine() const {
    QString line = uiLocalization().catalogue().distributionLabel(QStringLiteral("Sideload"));
    if (UpdateServiceSettings::current().devChannel()) line += QStringLiteral(" · Dev");
    return line;
}

QString GeneralPageView::updateSummary() const {
    const UpdateServiceSettings& service = UpdateServiceSettings::current();
    if (!service.configured()) return {};
    const QString manifest = service.manifestUrl.trimmed();
    // The dev channel names the whole manifest address, the stable one only its host. A manifest
    // without a host, such as a plain file name, leaves the line empty.
    if (service.devChannel())
        return QStringLiteral("Dev channel — checks ") + manifest +
               QStringLiteral(" (does not affect stable).");
    const QString host = QUrl(manifest).host();
    if (host.isEmpty()) return {};
    return uiLocalization().catalogue().linuxUpdateSummary(host);
}

// The library is held by a QPointer, so this and the counts below also fall to 0 once the library
// is destroyed.
int GeneralPageView::myListCount() const {
    return m_library ? int(m_library->watchlist().size()) : 0;
}

int GeneralPageView::favoriteChannelCount() const {
    return m_library ? int(m_library->live().pins().favoriteChannels().size()) : 0;
}

int GeneralPageView::historyCount() const {
    return m_library ? int(m_library->history().recentHistory().size()) : 0;
}

int GeneralPageView::titleCount() const {
    return m_library ? int(m_library->localMedia().size() + m_library->catalog().size()) : 0;
}

int GeneralPageView::sourceCount() const {
    return m_library ? int(m_library->sources().sources().size()) : 0;
}

QObject* GeneralPageView::updates() const {
    return m_updates;
}

void GeneralPageView::setUpdates(QObject* updates) {
    // The property takes any QObject; one that is not an UpdateProvider casts to null and counts
    // as no updater.
    auto* provider = qobject_cast<UpdateProvider*>(updates);
    if (m_updates == provider) return;
    disconnect(m_updatesConnection);
    m_updates = provider;
    if (provider) {
        // Connected before the package information is requested, so a state change made by that
        // load is not missed.
        m_updatesConnection =
            connect(provider, &UpdateProvider::stateChanged, this, &GeneralPageView::changed);
        m_scope.start(provider->loadPackageInfo());
    }
    Q_EMIT changed();
}

QString GeneralPageView::version() const {
    // "…" until the package information has loaded.
    if (!m_updates) return QStringLiteral(ZELV_VERSION);
    const QString label = m_updates->state().currentLabel;
    return label.isEmpty() ? QStringLiteral("…") : label;
}

QString GeneralPageView::offeredVersion() const {
    if (!m_updates || !m_updates->state().available) return {};
    return m_updates->state().available->versionName();
}

void GeneralPageView::openUpdateDialog() {
    // Needs an updater with an offer, and leaves a dialog that is already open in place.
    if (!m_updates || !m_updates->state().available || m_updateDialog) return;
    m_updateDialog = std::make_unique<UpdateDialogState>(*m_updates, m_updates->state().available, true);
    // Queued, so closing is handled from the event loop and not inside the dialog's own emit.
    connect(m_updateDialog.get(), &UpdateDialogState::closed, this, &GeneralPageView::closeUpdateDialog,
            Qt::QueuedConnection);
    Q_EMIT updateDialogChanged();
}

void GeneralPageView::closeUpdateDialog() {
    // Both the dialog's signal and the dismissed frame can lead here; the second call finds no
    // dialog and must not signal again.
    if (!m_updateDialog) return;
    // Deleted after its own signal has returned.
    m_updateDialog.release()->deleteLater();
    // The pointer is already null at this point, so the property reads null when the page reacts.
    Q_EMIT updateDialogChanged();
}

bool GeneralPageView::checking() const {
    return m_updates && m_updates->state().status == UpdateStatus::checking;
}

QString GeneralPageView::updateStatus() const {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    if (!m_updates) return l10n.tapToCheckForUpdates();
    const UpdateState& s = m_updates->state();
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added later. The return after the switch serves only values outside the cases.
    switch (s.status) {
    case UpdateStatus::idle:
        return l10n.tapToCheckForUpdates();
    case UpdateStatus::checking:
        return l10n.checkingForUpdates();
    case UpdateStatus::available:
        // The offer may be absent even in this state, and the subtitle then gets an empty name.
        return l10n.updateAvailableSubtitle(s.available ? s.available->versionName() : QString());
    case UpdateStatus::upToDate:
        return l10n.onLatestBuild();
    case UpdateStatus::downloading:
        return l10n.downloadingEllipsis();
    case UpdateStatus::readyToInstall:
        return l10n.downloadReadyInstall();
    case UpdateStatus::installing:
        return l10n.installingEllipsis();
    case UpdateStatus::error:
        return s.errorText.isEmpty() ? l10n.updateCheckFailed() : s.errorText;
    }
    return {};
}

void GeneralPageView::checkForUpdates() {
    if (!m_updates) return;
    m_scope.start(runCheck());
}

QCoro::Task<> GeneralPageView::runCheck() {
    const LivenessToken alive = m_scope.token();
    QPointer<UpdateProvider> updates = m_updates;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    // Only decides which branch is taken at the end; openUpdateDialog() reads the offer from the
    // updater's state.
    std::optional<AppUpdateInfo> offer;
    QString failure;
    try {
        offer = co_await updates->checkManually();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The page may have been destroyed during the wait, and openUpdateDialog() touches its
    // members.
    if (!alive) co_return;
    // Failure is tested first, because a failed check leaves the offer empty too and would
    // otherwise be announced as the latest build.
    if (!failure.isEmpty())
        AppMessenger::instance().showMessage(l10n.updateCheckFailedWithError(failure));
    else if (!offer)
        AppMessenger::instance().showMessage(l10n.onLatestZelvBuild());
    else
        openUpdateDialog();
}

void GeneralPageView::clearHistory() {
    if (!m_library) return;
    // Nothing is emitted here: the history count on the page follows when the library notifies and
    // its stamp differs. A failure is logged only.
    m_scope.start(m_library->history().clearHistory(), [](std::exception_ptr error) {
        ZelvLog::w(u"settings", QStringLiteral("history not cleared"), errorText(error));
    });
}

} // namespace zelv
