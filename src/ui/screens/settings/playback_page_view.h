#pragma once

// The playback page's view state over the library's playback defaults and the playback state's
// deinterlace mode: the values each row shows (ahead count and catch-up pads clamped as the page
// offers them, the subtitle and audio labels), the rows of the five choice sheets with their
// ticks, and one saver call per change, each saving a copy with one field replaced.

#include "foundation/async/task_scope.h"
#include "models/playback_preferences.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <cstdint>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;

class PlaybackPageView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    // intro, recap, credits.
    Q_PROPERTY(QVariantList skips READ skips NOTIFY changed)
    // wifiOnly, downloadAhead, removeAfterWatch, downloadNewOnUpdate.
    Q_PROPERTY(QVariantList downloads READ downloads NOTIFY changed)
    // The selected segment of 1, 2, 3, 5, 10; -1 when the stored count is none of them.
    Q_PROPERTY(int aheadSegment READ aheadSegment NOTIFY changed)
    Q_PROPERTY(int padBefore READ padBefore NOTIFY changed)
    Q_PROPERTY(int padAfter READ padAfter NOTIFY changed)
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY changed)
    Q_PROPERTY(bool liveAsk READ liveAsk NOTIFY changed)
    Q_PROPERTY(QString subtitleLabel READ subtitleLabel NOTIFY changed)
    Q_PROPERTY(QString audioLabel READ audioLabel NOTIFY changed)
    Q_PROPERTY(bool rememberSubtitle READ rememberSubtitle NOTIFY changed)
    Q_PROPERTY(bool rememberAudio READ rememberAudio NOTIFY changed)
    Q_PROPERTY(bool softwareDecoder READ softwareDecoder NOTIFY changed)
    Q_PROPERTY(QString deinterlaceLabel READ deinterlaceLabel NOTIFY changed)
    Q_PROPERTY(bool deinterlaceShown READ deinterlaceShown CONSTANT)
    Q_PROPERTY(bool castFallback READ castFallback NOTIFY changed)

public:
    static constexpr int kAheadSegments[] = {1, 2, 3, 5, 10};
    static constexpr int kMaxPadMinutes = 15;

    explicit PlaybackPageView(QObject* parent = nullptr);
    ~PlaybackPageView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);

    QVariantList skips() const;
    QVariantList downloads() const;
    int aheadSegment() const;
    int padBefore() const;
    int padAfter() const;
    QString qualityLabel() const;
    bool liveAsk() const;
    QString subtitleLabel() const;
    QString audioLabel() const;
    bool rememberSubtitle() const;
    bool rememberAudio() const;
    bool softwareDecoder() const;
    QString deinterlaceLabel() const;
    bool deinterlaceShown() const;
    bool castFallback() const;

    // The segment a stored count selects: clamped to 1 … 10, then one of the offered values.
    static int aheadSegmentFor(int64_t storedCount);
    // Whole minutes of a pad, clamped to 0 … 15.
    static int padMinutesFor(int64_t seconds);

    Q_INVOKABLE void setSkip(int index, bool on);
    Q_INVOKABLE void setDownload(int index, bool on);
    Q_INVOKABLE void chooseAhead(int segment);
    // A step of the stepper: before (0) or after (1), to that many minutes (0 … 15).
    Q_INVOKABLE void setPad(int which, int minutes);
    Q_INVOKABLE void setRememberSubtitle(bool on);
    Q_INVOKABLE void setRememberAudio(bool on);
    // Saves the decoder, then reloads playback for it while the page is still there.
    Q_INVOKABLE void setSoftwareDecoder(bool on);
    Q_INVOKABLE void setCastFallback(bool on);

    // The sheets: {title, subtitle, value, ticked} per row (audio rows: value "" for the original
    // row, a caption row {caption: true}).
    Q_INVOKABLE QVariantList qualityRows() const;
    Q_INVOKABLE QVariantList liveRows() const;
    Q_INVOKABLE QVariantList subtitleRows() const;
    Q_INVOKABLE QVariantList audioRows() const;
    Q_INVOKABLE QVariantList deinterlaceRows() const;
    // A sheet closed with a row's value.
    Q_INVOKABLE void chooseQuality(const QString& value);
    Q_INVOKABLE void chooseLive(const QString& value);
    Q_INVOKABLE void chooseSubtitle(const QString& code);
    Q_INVOKABLE void chooseAudio(const QString& code);
    Q_INVOKABLE void chooseDeinterlace(const QString& value);

Q_SIGNALS:
    void changed();

private:
    void save(QCoro::Task<> task);
    QCoro::Task<> runSoftwareDecoder(bool on);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_libraryConnection;
    QMetaObject::Connection m_playbackConnection;
    TaskScope m_scope;
};

} // namespace zelv
