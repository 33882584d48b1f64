#pragma once

// The general page's view state: the interface language (the 19 languages by their own names,
// a legacy code ticking its current row), the preferred content languages (kept in the device's
// preferences), the local history and library counts the page shows, clearing the history, the
// updater's row (its status line and the manual check, whose failure is shown, never taken for
// "up to date"), the offered update's dialog, the running version and the build's web addresses.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>

namespace zelv {

class LibraryProvider;
class UpdateDialogState;
class UpdateProvider;

class GeneralPageView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("ui/widgets/update_dialog_state.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    // The chosen language's name; empty while the system's is followed.
    Q_PROPERTY(QString languageName READ languageName NOTIFY changed)
    // {code, name, ticked} per language, "system" first.
    Q_PROPERTY(QVariantList languageRows READ languageRows NOTIFY changed)
    // The user's content languages as codes, empty while the device's are followed.
    Q_PROPERTY(QStringList contentLanguages READ contentLanguages NOTIFY changed)
    // "Follow device languages", the one language's name, or the count.
    Q_PROPERTY(QString contentLanguagesSummary READ contentLanguagesSummary NOTIFY changed)
    // {code, name, ticked} per language of the table.
    Q_PROPERTY(QVariantList contentLanguageRows READ contentLanguageRows NOTIFY changed)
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
    // The offered update's version name; empty without an offer.
    Q_PROPERTY(QString offeredVersion READ offeredVersion NOTIFY changed)
    // The update dialog while it is open from this page.
    Q_PROPERTY(zelv::UpdateDialogState* updateDialog READ updateDialog NOTIFY updateDialogChanged)
    // "Distribution: Sideload", with " · Dev" on the dev update channel.
    Q_PROPERTY(QString distributionLine READ distributionLine NOTIFY changed)
    // The grey line under "Updates": what the updater checks; empty in a build without one.
    Q_PROPERTY(QString updateSummary READ updateSummary NOTIFY changed)
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(QString websiteDomain READ websiteDomain CONSTANT)
    Q_PROPERTY(QString communityUrl READ communityUrl CONSTANT)

public:
    explicit GeneralPageView(QObject* parent = nullptr);
    ~GeneralPageView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    QString languageName() const;
    QVariantList languageRows() const;
    QStringList contentLanguages() const { return m_contentLanguages; }
    QString contentLanguagesSummary() const;
    QVariantList contentLanguageRows() const;
    int myListCount() const;
    int favoriteChannelCount() const;
    int historyCount() const;
    int titleCount() const;
    int sourceCount() const;
    QObject* updates() const;
    void setUpdates(QObject* updates);
    QString version() const;
    QString distributionLine() const;
    QString updateSummary() const;
    QString updateStatus() const;
    bool checking() const;
    QString offeredVersion() const;
    UpdateDialogState* updateDialog() const { return m_updateDialog.get(); }
    static QString websiteUrl();
    static QString websiteDomain();
    static QString communityUrl();

    // "system" follows the system's language; a code chooses that language.
    Q_INVOKABLE void chooseLanguage(const QString& code);
    // Back to the device's languages, or one language added or removed.
    Q_INVOKABLE void followDeviceContentLanguages();
    Q_INVOKABLE void toggleContentLanguage(const QString& code);
    Q_INVOKABLE void clearHistory();
    // The manual check: a snack bar for "latest" or the failure's text; an offer opens the
    // update dialog.
    Q_INVOKABLE void checkForUpdates();
    // The update dialog for the offered update (nothing without one).
    Q_INVOKABLE void openUpdateDialog();
    // The dialog's frame was dismissed.
    Q_INVOKABLE void closeUpdateDialog();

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
    void updateDialogChanged();

private:
    QCoro::Task<> runCheck();
    // A hash of the counts the page shows: only a change of one of them rebuilds the page.
    size_t libraryStamp() const;
    void storeContentLanguages(QStringList codes);

    QPointer<LibraryProvider> m_library;
    QPointer<UpdateProvider> m_updates;
    QMetaObject::Connection m_updatesConnection;
    QMetaObject::Connection m_libraryConnection;
    QMetaObject::Connection m_localeConnection;
    QStringList m_contentLanguages;
    size_t m_libraryStamp = 0;
    std::unique_ptr<UpdateDialogState> m_updateDialog;
    TaskScope m_scope;
};

} // namespace zelv
