#pragma once

// What the session does with the engine's error events: shows them, only logs them, reopens with
// software decoding after a hardware decoder failure, or pauses a flood of audio decode errors;
// and the reload after the user changes the decoder setting. Open and engine failures as the
// session shows and logs them: the DRM wording where it applies, credentials masked.

#include "foundation/async/task_scope.h"
#include "ingest/playback/player_errors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>

#include <exception>
#include <memory>

namespace zelv {

class PlaybackProvider;

QString shownPlayerError(QStringView text);
QString shownPlayerError(const std::exception& failure);
// The failure's own text, masked, without the DRM wording.
QString ownPlayerErrorText(const std::exception& failure);

class PlaybackErrors final {
public:
    static inline const QString kFloodWarning = QStringLiteral("audio decode errors flood \u2014 pausing");

    explicit PlaybackErrors(PlaybackProvider& playback);
    ~PlaybackErrors();

    // One error event of the libmpv engine.
    void onEngineError(const QString& message);
    // The engine reports playing: the audio decode window starts again.
    void resetAudioDecodeErrorTracking() { m_audioErrors.reset(); }
    const AudioDecodeErrorWindow& audioDecodeErrors() const { return m_audioErrors; }

    // Reopens the current item with software decoding (once between two decoder-setting changes).
    QCoro::Task<> fallbackToSoftwareDecoder();
    // After the user changed the decoder setting: the next engine uses it.
    QCoro::Task<> reloadForDecoderChange();

    // An open hands a failed live start to the quality fallback itself; the error path starts
    // the fallback only for a stream that failed after its open ended. Held while an open runs.
    std::shared_ptr<void> holdOpen();

    // Stops the work started without waiting.
    void dispose() { m_scope.dispose(); }

private:
    bool softwareDecoding() const;
    void maybeFallbackLiveQualityOnOpenError(const QString& message);

    PlaybackProvider& m_playback;
    AudioDecodeErrorWindow m_audioErrors;
    TaskScope m_scope;
    std::shared_ptr<int> m_openRuns = std::make_shared<int>(0);
};

} // namespace zelv
