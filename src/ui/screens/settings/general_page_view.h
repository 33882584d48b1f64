#pragma once

// The general page's view state: the interface language (the 19 languages by their own names,
// a legacy code ticking its current row), the local history and library counts the page shows,
// clearing the history, the updater's row (its status line and the manual check, whose failure
// is shown, never taken for "up to date") and the running version.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class LibraryProvider;
class UpdateProvider;

class GeneralPageView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    // The chosen language's name; empty while the system's is followed.
    Q_PROPERTY(QString languageName READ languageName NOTIFY changed)
    // {code, name, ticked} per language, "system" first.
    Q_PROPERTY(QVariantList languageRows READ languageRows NOTIFY changed)
    Q_PROPERTY(int myListCount READ myListCount NOTIFY changed)
    Q_PROPERTY(int favoriteChannelCount READ favoriteChannelCount NOTIFY changed)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY changed)
    Q_PROPERTY(int titleCount READ titleCount NOTIFY changed)
    Q_PROPERTY(int sourceCount READ sourceCount NOTIFY changed)
    // The updater (an UpdateProvider); null leaves the row with the built-in version.
    Q_PROPERTY(QObject* updates READ updates WRITE setUpdates NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)

public:
    explicit GeneralPageView(QObject* parent = nullptr);
    ~GeneralPageView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    QString languageName() const;
    QVariantList languageRows() const;
    int myListCount() const;
    int favoriteChannelCount() const;
    int historyCount() const;
    int titleCount() const;
    int sourceCount() const;
    QObject* updates() const;
    void setUpdates(QObject* updates);
    QString version() const;
    QString updateStatus() const;
    bool checking() const;

    // "system" follows the system's language; a code chooses that language.
    Q_INVOKABLE void chooseLanguage(const QString& code);
    Q_INVOKABLE void clearHistory();
    // The manual check: a snack bar for "latest", the failure's text, or the offer.
    Q_INVOKABLE void checkForUpdates();

    // The table's languages in order, as codes.
    static const QStringList& languageCodes();
    // The language part of a locale in its current code ("iw" → "he", "in_ID" → "id").
    static QString canonicalLanguage(const QString& locale);
    // The table index a chosen locale ticks; -1 for none.
    static int languageIndexFor(const QString& locale);
    // The language's own name; the code itself outside the table.
    static QString nativeName(const QString& code);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runCheck();

    QPointer<LibraryProvider> m_library;
    QPointer<UpdateProvider> m_updates;
    QMetaObject::Connection m_updatesConnection;
    QMetaObject::Connection m_libraryConnection;
    QMetaObject::Connection m_localeConnection;
    TaskScope m_scope;
};

} // namespace zelv
