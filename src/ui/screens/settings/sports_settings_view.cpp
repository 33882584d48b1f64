/*
 * Presents a profile's sports preferences to QML and passes edits back to the provider. Followed
 * leagues and teams are read from the provider on each call, and its changed signal makes the page
 * read them again, so the edit methods never alter rows themselves. Saving the key, following and
 * unfollowing all go through edit(), which awaits the provider's task and reports how it ended.
 * Search is separate: it keeps its own results, error and running flag here and announces them
 * with searchChanged(). setSports() comes first, as edits and searches do nothing without a
 * provider.
 */
#include "ui/screens/settings/sports_settings_view.h"

#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_errors.h"
#include "l10n/app_localizations.h"
#include "library/sports/library_sports_provider.h"
#include "models/sports/sports_records.h"
#include "services/app_services/external_browser.h"
#include "services/metadata/sports/sports_service_settings.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QUrl>
#include <QVariantMap>

namespace zelv {

// Built once on first use and then shared by reference. The ids are what setLeague() receives and
// what followedLeagues() is matched against, and the order here is the order of the rows.
const QList<SportsSettingsView::League>& SportsSettingsView::builtInLeagues() {
    static const QList<League> leagues = {
        {QStringLiteral("4328"), QStringLiteral("English Premier League"), QStringLiteral("England")},
        {QStringLiteral("4335"), QStringLiteral("Spanish La Liga"), QStringLiteral("Spain")},
        {QStringLiteral("4332"), QStringLiteral("Italian Serie A"), QStringLiteral("Italy")},
        {QStringLiteral("4331"), QStringLiteral("German Bundesliga"), QStringLiteral("Germany")},
        {QStringLiteral("4334"), QStringLiteral("French Ligue 1"), QStringLiteral("France")},
        {QStringLiteral("4480"), QStringLiteral("UEFA Champions League"), QString()},
        {QStringLiteral("4481"), QStringLiteral("UEFA Europa League"), QString()},
        {QStringLiteral("4346"), QStringLiteral("American Major League Soccer"), QStringLiteral("USA")},
        {QStringLiteral("4330"), QStringLiteral("Scottish Premiership"), QStringLiteral("Scotland")},
        {QStringLiteral("4396"), QStringLiteral("FIFA World Cup"), QString()},
    };
    return leagues;
}

SportsSettingsView::SportsSettingsView(QObject* parent) : QObject(parent) {}

SportsSettingsView::~SportsSettingsView() {
    // Ends the scope first, so that edits or searches finishing later see a dead token and do not
    // touch the view.
    m_scope.dispose();
}

QObject* SportsSettingsView::sports() const {
    return m_sports.data();
}

void SportsSettingsView::setSports(QObject* sports) {
    // An object of another class casts to null and is treated as no provider at all, which clears
    // the page.
    auto* provider = qobject_cast<LibrarySportsProvider*>(sports);
    if (provider == m_sports) return;
    disconnect(m_connection);
    m_sports = provider;
    // Emptied before the new provider is looked at, so the key of one profile cannot remain on
    // show for another or for none.
    m_storedKey.clear();
    if (provider) {
        m_connection = connect(provider, &ChangeNotifier::changed, this, &SportsSettingsView::changed);
        m_storedKey = provider->prefs().apiKey;
        // The page asks for the preferences once; the key field takes what is loaded now.
        m_scope.start(provider->bootstrap());
    }
    Q_EMIT sportsChanged();
    Q_EMIT changed();
}

// Carries no followed flag, which lets the property be constant; the page combines these rows with
// followedLeagues() by id.
QVariantList SportsSettingsView::leagueRows() {
    QVariantList out;
    for (const League& l : builtInLeagues())
        out.append(QVariantMap{{QStringLiteral("id"), l.id},
                               {QStringLiteral("name"), l.name},
                               {QStringLiteral("country"), l.country}});
    return out;
}

QStringList SportsSettingsView::followedLeagues() const {
    // m_sports is a QPointer and turns null if the provider is destroyed, in which case the page
    // sees an empty list.
    return m_sports ? m_sports->prefs().followedLeagueIds : QStringList();
}

QVariantList SportsSettingsView::teams() const {
    QVariantList out;
    if (!m_sports) return out;
    for (const SportsTeamRef& t : m_sports->prefs().followedTeams)
        out.append(QVariantMap{{QStringLiteral("id"), t.id}, {QStringLiteral("name"), t.name}});
    return out;
}

QVariantList SportsSettingsView::results() const {
    QVariantList out;
    for (const SportsTeamRef& t : m_results)
        out.append(QVariantMap{{QStringLiteral("id"), t.id}, {QStringLiteral("name"), t.name}});
    return out;
}

QStringList SportsSettingsView::helpParts() const {
    const QString text = uiLocalization().catalogue().sportsApiKeyHelp();
    const qsizetype at = text.indexOf(serviceDomain());
    // The result has three entries in either case, so the page can index it without checking. With
    // the 15-character domain at index 10, the parts are characters 0 to 9, the domain, and the
    // text from index 25. Only the first occurrence is cut out; later ones stay in the last part.
    if (at < 0) return {text, QString(), QString()};
    return {text.left(at), serviceDomain(), text.mid(at + serviceDomain().size())};
}

// Shared end for every preference change. The failure is stored so that one liveness check covers
// both outcomes, and an empty doneMessage means that success stays silent.
QCoro::Task<> SportsSettingsView::edit(QCoro::Task<> change, QString doneMessage) {
    const LivenessToken alive = m_scope.token();
    std::exception_ptr failure;
    try {
        // A QCoro task can only be moved, so it is handed over here; a failed save surfaces at
        // this wait.
        co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // The sports state put the stored preferences back; the rows follow its notice.
    if (failure) {
        Q_EMIT restored();
        AppMessenger::instance().showMessage(
            describeCaughtError(failure, uiLocalization().catalogue().proxyHandshakeFailed()));
    } else if (!doneMessage.isEmpty())
        AppMessenger::instance().showMessage(doneMessage);
}

void SportsSettingsView::saveKey(const QString& key) {
    if (!m_sports) return;
    // Works on a copy of all preferences, so that saving the key carries the followed leagues and
    // teams along unchanged. A blank key is stored as empty.
    SportsPrefs prefs = m_sports->prefs();
    prefs.apiKey = key.trimmed();
    m_scope.start(
        edit(m_sports->savePrefs(std::move(prefs)), uiLocalization().catalogue().sportsApiKeySaved()));
}

void SportsSettingsView::setLeague(const QString& id, bool followed) {
    if (!m_sports) return;
    m_scope.start(edit(m_sports->toggleLeague(id, followed), QString()));
}

void SportsSettingsView::follow(int resultIndex) {
    // The index refers to the results now held, which a finished search may have replaced since
    // the row was drawn, hence the range check.
    if (!m_sports || resultIndex < 0 || resultIndex >= m_results.size()) return;
    m_scope.start(edit(m_sports->followTeam(m_results[resultIndex]), QString()));
}

void SportsSettingsView::unfollow(const QString& id) {
    if (!m_sports) return;
    m_scope.start(edit(m_sports->unfollowTeam(id), QString()));
}

void SportsSettingsView::search(const QString& query) {
    const QString q = query.trimmed();
    // The length counts after trimming: " a " has one character left and is ignored. A call during
    // a running search is dropped, not queued.
    if (!m_sports || m_searching || q.size() < 2) return;
    m_searching = true;
    m_searchError.clear();
    Q_EMIT searchChanged();
    // The generation goes up before it is passed, so the first search runs as 1 and can be
    // compared with the member when it ends.
    m_scope.start(runSearch(q, ++m_searchGeneration));
}

QCoro::Task<> SportsSettingsView::runSearch(QString query, int generation) {
    const LivenessToken alive = m_scope.token();
    QPointer<LibrarySportsProvider> sports = m_sports;
    std::optional<QList<SportsTeamRef>> found;
    QString failure;
    try {
        found = co_await sports->searchTeams(query);
    } catch (...) {
        failure = errorText(std::current_exception());
        // An error without text gets a fallback, because an empty searchError is how the page
        // recognises success.
        if (failure.isEmpty()) failure = QStringLiteral("Search failed");
    }
    // A result for a view that is gone, or for a generation that is no longer current, is dropped
    // before any member changes.
    if (!alive || generation != m_searchGeneration) co_return;
    // After a failure found has no value and the old results stay, whereas a search that succeeds
    // with no matches replaces them with an empty list.
    if (found) m_results = *found;
    m_searchError = failure;
    m_searching = false;
    Q_EMIT searchChanged();
}

void SportsSettingsView::openSite() {
    // Path, query and fragment are cut from the API address, leaving scheme, host and port; the
    // slash then names the root page.
    const QUrl base = SportsServiceSettings::current().apiBase;
    // The service's home page; the program's only address for it is its API's site.
    ExternalBrowser::open(
        base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() + u'/');
}

} // namespace zelv
