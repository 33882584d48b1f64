#pragma once

// The row of extras under a cast's transport, shared by the device sheet's cast card and the
// cast remote: the skip button of the segment at the receiver's position, the speed button
// with its picker, and the previous and next episode. Nothing for a live item.

#include "foundation/async/task_scope.h"
#include "models/media_segment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class AppLocalizations;
class LibraryProvider;
class PlaybackProvider;

class CastTransportExtrasState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // Empty without a segment at the receiver's position.
    Q_PROPERTY(QString skipLabel READ skipLabel NOTIFY changed)
    Q_PROPERTY(QString rateLabel READ rateLabel NOTIFY changed)
    Q_PROPERTY(bool episodesShown READ episodesShown NOTIFY changed)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY changed)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)

public:
    explicit CastTransportExtrasState(QObject* parent = nullptr);

    static QString skipSegmentLabel(const AppLocalizations& l10n, MediaSegmentType type);
    // The picker's rows: label, speed, current (within the tolerance of the rate).
    static QVariantList speedRowsFor(const QList<double>& cycleSpeeds, double rate);

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);

    bool shown() const;
    QString skipLabel() const;
    QString rateLabel() const;
    bool episodesShown() const { return hasPrevious() || hasNext(); }
    bool hasPrevious() const;
    bool hasNext() const;

    Q_INVOKABLE QVariantList speedRows() const;
    Q_INVOKABLE void pickSpeed(double speed);
    Q_INVOKABLE void skip();
    Q_INVOKABLE void previousEpisode();
    Q_INVOKABLE void nextEpisode();

Q_SIGNALS:
    void changed();

private:
    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_connection;
    TaskScope m_scope;
};

} // namespace zelv
