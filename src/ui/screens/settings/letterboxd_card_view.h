#pragma once

// The Letterboxd card's view state: whether an import of the user's Letterboxd export is held
// and how many films its watchlist has, importing a new export and clearing the import. Every
// outcome lands in the status line; work that ends after the card is gone changes nothing.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LibraryProvider;

class LetterboxdCardView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(bool imported READ imported NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    // "N films on Letterboxd watchlist".
    Q_PROPERTY(QString watchlistText READ watchlistText NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    explicit LetterboxdCardView(QObject* parent = nullptr);
    ~LetterboxdCardView() override;

    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    bool imported() const;
    bool importing() const;
    QString statusLabel() const;
    QString watchlistText() const;
    QString status() const { return m_status; }

    Q_INVOKABLE void importExport();
    Q_INVOKABLE void clearImport();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runImport();
    QCoro::Task<> runClear();
    void setStatus(const QString& status);

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_libraryConnection;
    bool m_importRunning = false;
    QString m_status;
    TaskScope m_scope;
};

} // namespace zelv
