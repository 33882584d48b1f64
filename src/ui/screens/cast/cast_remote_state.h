#pragma once

// The cast remote's view state: what the receiver plays and where, the scrubber while it is
// dragged, and the one way out. The screen leaves once, for good: by its minimise button, either
// "Stop casting", a back request, or the cast ending (checked after a frame, see checkLeave).
// Leaving docks the player; only "Stop casting" stops the receiver, without waiting for it.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace zelv {

class CastService;
class LibraryProvider;
class PlaybackProvider;

class CastRemoteState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY inputsChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY inputsChanged)
    Q_PROPERTY(QString castingToText READ castingToText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString artUrl READ artUrl NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(bool volumeShown READ volumeShown NOTIFY changed)
    Q_PROPERTY(bool scrubEnabled READ scrubEnabled NOTIFY changed)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(bool leaving READ leaving NOTIFY changed)
    // The cast has ended or nothing plays: the screen checks after the frame whether to leave.
    Q_PROPERTY(bool ended READ ended NOTIFY changed)

public:
    explicit CastRemoteState(QObject* parent = nullptr);
    ~CastRemoteState() override;

    // ---- the rules (pure) ----
    // The player clock without a padded minute: 1:02:05, 1:05, 0:00.
    static QString clock(std::chrono::milliseconds d);
    // While dragging the fraction of the duration (rounded, clamped to 0..d), else the position.
    static std::chrono::milliseconds shownPosition(std::optional<double> scrub,
                                                   std::chrono::milliseconds duration,
                                                   std::chrono::milliseconds position);
    static double sliderValueFor(std::chrono::milliseconds shown, std::chrono::milliseconds duration);
    static std::chrono::milliseconds seekTargetFor(double fraction, std::chrono::milliseconds duration);

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);

    QString castingToText() const;
    QString title() const;
    QString subtitle() const;
    QString artUrl() const;
    bool live() const;
    bool playing() const;
    bool buffering() const;
    bool volumeShown() const;
    bool scrubEnabled() const { return duration().count() > 0; }
    double sliderValue() const;
    QString positionText() const;
    QString durationText() const { return clock(duration()); }
    bool leaving() const { return m_leaving; }
    bool ended() const;
    std::chrono::milliseconds position() const;
    std::chrono::milliseconds duration() const;

    // After the first frame: the receiver's volume (Google Cast alone has one).
    Q_INVOKABLE void start();
    // A drag of the scrubber: the shown position follows, nothing is sent.
    Q_INVOKABLE void scrub(double fraction);
    // The release: a seek to the fraction of the duration.
    Q_INVOKABLE void releaseScrub(double fraction);
    Q_INVOKABLE void rewind();
    Q_INVOKABLE void forward();
    Q_INVOKABLE void togglePlayPause();
    // Leaves once; stopCast also stops the receiver.
    Q_INVOKABLE void leave(bool stopCast = false);
    // After a frame: leaves without stopping when the cast has ended or nothing plays.
    Q_INVOKABLE void checkLeave();

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    CastService* service() const;
    void seekTo(std::chrono::milliseconds target);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    QList<QMetaObject::Connection> m_connections;
    CastService* m_listening = nullptr;
    std::optional<double> m_scrub;
    bool m_leaving = false;
    TaskScope m_scope;
};

} // namespace zelv
