/*
 * Sorts the engine's messages by searching their lower-cased text. classifyPlayerError chooses
 * between ignoring, noting, falling back to software decoding and surfacing, resting on
 * shouldSurfacePlayerError and the text tests above it. AudioDecodeErrorWindow counts audio decode
 * errors over time, limits how often they are logged and asks for a pause when they flood during
 * playback.
 */
#include "ingest/playback/player_errors.h"

#include "base/regex.h"

#include <initializer_list>

namespace zelv {

namespace {

bool containsAny(const QString& lower, std::initializer_list<QStringView> words) {
    for (QStringView word : words)
        if (lower.contains(word)) return true;
    return false;
}

} // namespace

bool isCodecOpenFailure(QStringView message) {
    return containsAny(message.toString().toLower(),
                       {u"could not open codec", u"failed to open codec", u"cannot open codec"});
}

bool isFatalStreamOpenFailure(QStringView message) {
    // Must come first: "failed to open codec" also holds "failed to open" and would count as a
    // dead stream.
    if (isCodecOpenFailure(message)) return false;
    const QString lower = message.toString().toLower();
    if (containsAny(lower, {u"could not open/initialize audio device"})) return false;
    if (containsAny(lower, {u"failed to open", u"unable to open"})) return true;
    if (lower.contains(u"connection to tcp://") && lower.contains(u"failed")) return true;
    if (containsAny(lower, {u"connection refused", u"connection timed out", u"network is unreachable",
                            u"no route to host"}))
        return true;
    // Matches "http error 404" but not "http error 302"; the pattern is lower-case because the
    // text is.
    static const Regex httpError(uR"(http error [45]\d\d)");
    return httpError.test(lower);
}

bool isAudioDecodeError(QStringView message) {
    return containsAny(message.toString().toLower(),
                       {u"error decoding audio", u"failed to decode audio", u"decoding audio"});
}

bool isBenignPlayerMessage(QStringView message) {
    return containsAny(message.toString().toLower(), {u"force-seekable", u"cannot seek in this stream",
                                                      u"can't seek in this file", u"not seekable"});
}

bool shouldSurfacePlayerError(QStringView message, bool awaitingInitialPlayback, bool playing) {
    if (message.trimmed().isEmpty()) return false;
    if (isBenignPlayerMessage(message)) return false;
    if (isFatalStreamOpenFailure(message)) return true;
    // Codec and audio decode errors skip this rule: while the first playback is awaited they
    // surface only if nothing plays.
    if (!isCodecOpenFailure(message) && !isAudioDecodeError(message) && awaitingInitialPlayback) return true;
    return !playing;
}

PlayerErrorAction classifyPlayerError(QStringView message, const PlayerErrorContext& context) {
    if (message.trimmed().isEmpty()) return PlayerErrorAction::ignore;
    if (!shouldSurfacePlayerError(message, context.awaitingInitialPlayback, context.playing))
        return PlayerErrorAction::note;
    if (isCodecOpenFailure(message) && !context.softwareDecoding && !context.fallbackRunning)
        return PlayerErrorAction::fallBackToSoftware;
    return PlayerErrorAction::surface;
}

AudioDecodeErrorWindow::Outcome AudioDecodeErrorWindow::note(QStringView message, int64_t nowMicros,
                                                             bool playing) {
    Outcome out;
    if (!isAudioDecodeError(message)) {
        out.debugLine = QStringLiteral("Player message while playing: ") + message;
        return out;
    }
    // The window runs from its first error, not the latest; one exactly kWindowMicros later still
    // counts in it.
    if (!m_windowStart || nowMicros - *m_windowStart > kWindowMicros) {
        m_windowStart = nowMicros;
        m_count = 0;
    }
    ++m_count;
    // m_loggedAt outlives a window change, so the gap between log lines holds across windows; n
    // also counts the errors left unlogged.
    if (!m_loggedAt || nowMicros - *m_loggedAt >= kLogGapMicros) {
        m_loggedAt = nowMicros;
        out.debugLine = QStringLiteral("Player audio decode error (n=%1): ").arg(m_count) + message;
        out.warning = QStringLiteral("audio decode error n=%1").arg(m_count);
    }
    // While not playing the count goes on, so a flood reached then asks for a pause at the next
    // error during playback in the same window.
    if (m_count >= kFloodCount && playing) {
        m_count = 0;
        m_windowStart = nowMicros;
        out.pause = true;
    }
    return out;
}

void AudioDecodeErrorWindow::reset() {
    m_windowStart.reset();
    // Cleared too, so the next audio error is logged at once.
    m_loggedAt.reset();
    m_count = 0;
}

} // namespace zelv
