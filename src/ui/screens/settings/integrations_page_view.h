#pragma once

// The integrations page's view state: which service enriches thin catalogues (off, SIMKL, Trakt
// or TMDB, saved at once) with its help line and the warnings of a provider that lacks its key,
// whether media-server titles are enriched too, and the TMDB card: the stored key, saving it,
// and testing it (a test stores what is typed first). The page rebuilds from the library's
// notifications; work that ends after the page is gone changes nothing.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class LibraryProvider;

class IntegrationsPageView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    // "off", "simkl", "trakt" or "tmdb".
    Q_PROPERTY(QString provider READ provider NOTIFY changed)
    // {id, label, help} per provider, in the page's order.
    Q_PROPERTY(QVariantList providerRows READ providerRows NOTIFY changed)
    Q_PROPERTY(QString providerHelp READ providerHelp NOTIFY changed)
    Q_PROPERTY(bool enrichMediaServers READ enrichMediaServers NOTIFY changed)
    Q_PROPERTY(bool tmdbKeyStored READ tmdbKeyStored NOTIFY changed)
    Q_PROPERTY(QString storedTmdbKey READ storedTmdbKey NOTIFY changed)
    Q_PROPERTY(bool showTmdbWarning READ showTmdbWarning NOTIFY changed)
    Q_PROPERTY(bool showTraktWarning READ showTraktWarning NOTIFY changed)
    Q_PROPERTY(bool tmdbTesting READ tmdbTesting NOTIFY tmdbChanged)
    Q_PROPERTY(QString tmdbStatus READ tmdbStatus NOTIFY tmdbChanged)

public:
    explicit IntegrationsPageView(QObject* parent = nullptr);
    ~IntegrationsPageView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);

    QString provider() const;
    QVariantList providerRows() const;
    QString providerHelp() const;
    bool enrichMediaServers() const;
    bool tmdbKeyStored() const;
    QString storedTmdbKey() const;
    bool showTmdbWarning() const;
    // Trakt needs an app client id of the user's own.
    bool showTraktWarning() const;
    bool tmdbTesting() const { return m_tmdbTesting; }
    QString tmdbStatus() const { return m_tmdbStatus; }

    // Pressing the selected chip saves the same value again.
    Q_INVOKABLE void chooseProvider(const QString& id);
    Q_INVOKABLE void setEnrichMediaServers(bool on);
    Q_INVOKABLE void saveTmdbKey(const QString& key);
    Q_INVOKABLE void testTmdbKey(const QString& key);

Q_SIGNALS:
    void changed();
    void tmdbChanged();

private:
    QCoro::Task<> saveKey(QString key);
    QCoro::Task<> testKey(QString key);

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_libraryConnection;
    bool m_tmdbTesting = false;
    QString m_tmdbStatus;
    TaskScope m_scope;
};

} // namespace zelv
