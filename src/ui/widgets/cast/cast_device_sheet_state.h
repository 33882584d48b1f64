#pragma once

// The cast device sheet's view state: the receivers the library's cast service finds, the
// controls of a running cast, and what follows a choice (the remote, the preferred receiver's
// snackbar, the failure dialog). Discovery runs from open() to finish(), counted by the service,
// so other holders of discovery are unaffected. The devices, the cast and its failures stay the
// service's; the sheet keeps only whether a connect runs and its error line.

#include "foundation/async/task_scope.h"
#include "services/cast/cast_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class AppLocalizations;
class LibraryProvider;
class PlaybackProvider;

class CastDeviceSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY inputsChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY inputsChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // One map per receiver: name, protocolLabel, icon ("cast", "tv", "airplay"), selected.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool noneFound READ noneFound NOTIFY changed)
    Q_PROPERTY(bool googleCastEntry READ googleCastEntry CONSTANT)
    // The cast controls' card.
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString castingToText READ castingToText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString artUrl READ artUrl NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(bool volumeShown READ volumeShown NOTIFY changed)

public:
    explicit CastDeviceSheetState(QObject* parent = nullptr);
    ~CastDeviceSheetState() override;

    // ---- the texts (pure) ----
    // The dialog's and the panel's failure text by the service's last failure kind; the content
    // kinds add a blank line and the rungs tried when there are any.
    static QString castFailureBody(const AppLocalizations& l10n, const QString& message,
                                   std::optional<CastFailureKind> kind, const QList<CastLoadMode>& modes);
    // The service's English "cannot be cast" text in the user's language; anything else as is.
    static QString castErrorLabel(const AppLocalizations& l10n, const QString& message);
    // The dialog's title: only for a content failure.
    static QString castFailureTitle(const AppLocalizations& l10n, std::optional<CastFailureKind> kind);
    static QString protocolLabel(const AppLocalizations& l10n, CastProtocol protocol);
    static QString loadModeLabel(const AppLocalizations& l10n, CastLoadMode mode);
    // The title of the playing item as the cast card and the remote show it.
    static QString castTitle(LibraryProvider* library, PlaybackProvider* playback);
    static QString castArtUrl(PlaybackProvider* playback);

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);

    bool isOpen() const { return m_open; }
    bool busy() const { return m_busy; }
    QString errorText() const { return m_error.value_or(QString()); }
    QVariantList rows() const { return m_rows; }
    bool searching() const;
    bool noneFound() const;
    // Google Cast is never offered on this host.
    bool googleCastEntry() const { return false; }
    bool connected() const;
    QString castingToText() const;
    QString title() const;
    QString artUrl() const;
    bool live() const;
    bool playing() const;
    bool buffering() const;
    bool volumeShown() const;

    // Starts discovery (and the volume of a running cast); the sheet shows once it returns true.
    Q_INVOKABLE bool open();
    // The sheet closed with a result ("remote", "preferred", "connected", or empty for none):
    // what follows it, then discovery stops.
    Q_INVOKABLE void finish(const QString& result);
    // A device row: connects the playing item to it, or makes it the preferred receiver when
    // nothing plays. Ignored while a connect runs.
    Q_INVOKABLE void connectTo(int row);
    Q_INVOKABLE void stopCasting();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void rewind();
    Q_INVOKABLE void forward();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    // Only when a row differs: the rows are built anew then.
    void rowsChanged();
    // The sheet is to close with this result.
    void closeRequested(const QString& result);

private:
    CastService* service() const;
    void listen();
    void refresh();
    QVariantList buildRows() const;
    QCoro::Task<> connectTask(CastTarget target);
    QCoro::Task<> stopTask();
    void handOffToRemote();
    void seekBy(std::chrono::milliseconds delta);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    QList<QMetaObject::Connection> m_connections;
    CastService* m_listening = nullptr;
    bool m_open = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    QVariantList m_rows;
    TaskScope m_scope;
};

// Whether the cast buttons show: the host can cast to a receiver.
class CastAvailability : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool castToDevice READ castToDevice CONSTANT)

public:
    using QObject::QObject;
    bool castToDevice() const;
};

// The failure dialog of a cast that connected, placed once over the root window: it outlives
// the sheet, whose player page the hand-off to the remote closes. watch() waits for the receiver
// to play or fail and shows the dialog on a failure.
class CastFailureDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)

public:
    static CastFailureDialog& instance();
    static CastFailureDialog* create(QQmlEngine*, QJSEngine*);

    void watch(LibraryProvider* library, bool live);
    // Shows the dialog for a message of the service (its last failure kind decides the texts).
    void show(CastService& service, const QString& message);
    bool isOpen() const { return !m_body.isEmpty(); }
    QString title() const { return m_title; }
    QString body() const { return m_body; }
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    CastFailureDialog() = default;
    QCoro::Task<> watchTask(QPointer<LibraryProvider> library, bool live);
    QString m_title, m_body;
    TaskScope m_scope;
};

} // namespace zelv
