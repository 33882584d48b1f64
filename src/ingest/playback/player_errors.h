#pragma once

// What an engine message means for the session: shown as its error, only logged, a reason to
// reopen with software decoding, or one more audio decode error of a flood. Comparisons are
// plain substring tests on the lower-cased text unless stated otherwise.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace zelv {

// "could not open codec", "failed to open codec", "cannot open codec".
bool isCodecOpenFailure(QStringView message);
// The stream could not be opened at all (a codec or audio device failure is not that).
bool isFatalStreamOpenFailure(QStringView message);
bool isAudioDecodeError(QStringView message);
// Seekability notices: never shown.
bool isBenignPlayerMessage(QStringView message);
bool shouldSurfacePlayerError(QStringView message, bool awaitingInitialPlayback, bool playing);

// How one error event of the engine is handled.
enum class PlayerErrorAction {
    ignore,             // empty after trimming
    fallBackToSoftware, // a hardware decoder failed: reopen with software decoding, show nothing
    surface,            // becomes the session's error
    note,               // not shown: logged, audio decode errors counted
};

struct PlayerErrorContext {
    bool awaitingInitialPlayback = false;
    bool playing = false;
    // Software decoding already in use (forced or chosen), or the fallback already running.
    bool softwareDecoding = false;
    bool fallbackRunning = false;
};

PlayerErrorAction classifyPlayerError(QStringView message, const PlayerErrorContext& context);

// The 120 s window of audio decode errors that pauses a playing engine at the twelfth; logged at
// most once per 5 s. Times are monotonic microseconds.
class AudioDecodeErrorWindow {
public:
    static constexpr int64_t kWindowMicros = 120'000'000;
    static constexpr int64_t kLogGapMicros = 5'000'000;
    static constexpr int kFloodCount = 12;

    struct Outcome {
        // For the debug console, and (for a counted error) the warning with tag "playback".
        QString debugLine{};
        std::optional<QString> warning{};
        // The flood: "audio decode errors flood — pausing" and the engine pauses.
        bool pause = false;
    };

    // One message that is not shown.
    Outcome note(QStringView message, int64_t nowMicros, bool playing);
    // The engine reports playing, or a new session starts.
    void reset();

    int count() const { return m_count; }

private:
    std::optional<int64_t> m_windowStart;
    std::optional<int64_t> m_loggedAt;
    int m_count = 0;
};

} // namespace zelv
