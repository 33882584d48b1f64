#pragma once

// The sports page's view state over the profile's sports state: the key as it was when the page
// opened, the ten built-in leagues with whether each is followed, the followed teams, and the
// team search (at least two characters; a newer search wins, a failed one keeps the old
// results). Every follow change and the key are saved through the sports state one after
// another; a failed one shows its message and the rows go back to what is stored.

#include "foundation/async/task_scope.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class LibrarySportsProvider;
struct SportsLeagueRef;
struct SportsTeamRef;

class SportsSettingsView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The profile's sports state (ZelvAppState.sports).
    Q_PROPERTY(QObject* sports READ sports WRITE setSports NOTIFY sportsChanged)
    Q_PROPERTY(QString storedKey READ storedKey NOTIFY sportsChanged)
    // [{id, name, country}] in the built-in order; no country: no subtitle.
    Q_PROPERTY(QVariantList leagueRows READ leagueRows CONSTANT)
    // The followed league ids.
    Q_PROPERTY(QStringList followedLeagues READ followedLeagues NOTIFY changed)
    // [{id, name}] in the stored order.
    Q_PROPERTY(QVariantList teams READ teams NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY searchChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(QString searchError READ searchError NOTIFY searchChanged)
    // The help text cut around the service's domain: [before, domain, after]; the domain is
    // empty when the text does not hold it.
    Q_PROPERTY(QStringList helpParts READ helpParts NOTIFY changed)

public:
    struct League {
        QString id, name, country;
    };
    static const QList<League>& builtInLeagues();
    // The domain as the English help text names it.
    static QString serviceDomain() { return QStringLiteral("thesportsdb.com"); }

    explicit SportsSettingsView(QObject* parent = nullptr);
    ~SportsSettingsView() override;

    QObject* sports() const;
    void setSports(QObject* sports);
    QString storedKey() const { return m_storedKey; }
    static QVariantList leagueRows();
    QVariantList teams() const;
    QStringList followedLeagues() const;
    QVariantList results() const;
    bool searching() const { return m_searching; }
    QString searchError() const { return m_searchError; }
    QStringList helpParts() const;

    Q_INVOKABLE void saveKey(const QString& key);
    Q_INVOKABLE void setLeague(const QString& id, bool followed);
    Q_INVOKABLE void follow(int resultIndex);
    Q_INVOKABLE void unfollow(const QString& id);
    Q_INVOKABLE void search(const QString& query);
    // The service's home page in the browser.
    Q_INVOKABLE void openSite();

Q_SIGNALS:
    void sportsChanged();
    void changed();
    void searchChanged();
    // A change did not hold: the rows go back to the stored preferences.
    void restored();

private:
    QCoro::Task<> edit(QCoro::Task<> change, QString doneMessage);
    QCoro::Task<> runSearch(QString query, int generation);

    QPointer<LibrarySportsProvider> m_sports;
    QMetaObject::Connection m_connection;
    QString m_storedKey;
    QList<SportsTeamRef> m_results;
    bool m_searching = false;
    QString m_searchError;
    int m_searchGeneration = 0;
    TaskScope m_scope;
};

} // namespace zelv
