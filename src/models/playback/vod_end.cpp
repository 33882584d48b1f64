/*
 * Judges one snapshot of playback values and returns a verdict with its reason. The first check
 * that applies wins: passing states such as buffering, then the stricter tests for an incomplete
 * torrent, then the position measured against the chosen runtime.
 */
#include "models/playback/vod_end.h"

#include <cmath>

namespace zelv {

namespace {

using namespace std::chrono_literals;

int64_t ms(Duration d) {
    return durationToMillis(d);
}

VodEndDecision notFinished(const char16_t* reason) {
    return {false, QString::fromUtf16(reason)};
}

VodEndDecision finished(const char16_t* reason) {
    return {true, QString::fromUtf16(reason)};
}

} // namespace

Duration knownVodRuntime(Duration engineDuration, std::optional<Duration> catalogRuntime) {
    const Duration catalog = catalogRuntime.value_or(Duration::zero());
    if (ms(engineDuration) <= 0 && ms(catalog) <= 0) return Duration::zero();
    return engineDuration >= catalog ? engineDuration : catalog;
}

VodEndDecision decideVodEnd(const VodEndInputs& in) {
    const Duration p = in.position;
    const Duration e = in.engineDuration;
    const std::optional<Duration>& c = in.catalogRuntime;
    const bool incomplete = in.torrentIncomplete;

    if (in.buffering) return notFinished(u"buffering");
    if (in.torrentDownloading) return notFinished(u"torrent-buffering");
    if (p < 2s) return notFinished(u"too-early");

    // The cast drops fractions, so 19.9 s counts as 19 and the catalogue runtime must reach 20 s.
    const bool longCatalog = c && std::chrono::duration_cast<std::chrono::seconds>(*c).count() > 19;
    if (incomplete && longCatalog) {
        // With a 100 minute catalogue runtime the limit is 85 minutes, so an engine length of 40
        // minutes is not believed at position 40.
        const auto shortLimitMs = int64_t(std::llround(double(ms(*c)) * 0.85));
        // The demuxer only knows what has been downloaded so far.
        if (ms(e) > 0 && ms(e) < shortLimitMs && p + 2s < *c) return notFinished(u"short-demuxer");
        if (p + 3s < *c) return notFinished(u"torrent-incomplete");
    }

    if (incomplete && !c) return notFinished(u"torrent-incomplete");

    Duration runtime;
    if (incomplete) {
        runtime = knownVodRuntime(e, c);
    } else if (ms(e) < 1) {
        // With no engine length, the end-of-file flag is accepted before the catalogue runtime is
        // looked at.
        if (in.eofReached) return finished(u"eof");
        runtime = c.value_or(Duration::zero());
    } else {
        runtime = e;
    }

    if (ms(runtime) > 0) {
        // Passing 97% is not enough alone: in a 6000 s film that is 5820 s, and without end of
        // file at most 1.5 s may remain.
        if (double(ms(p)) / double(ms(runtime)) < 0.97) return notFinished(u"progress");
        if (in.eofReached) return finished(u"eof");
        if (runtime - p <= 1500ms) return finished(u"end");
        return notFinished(u"remaining");
    }
    if (!incomplete) return finished(u"eof");
    return notFinished(u"torrent-incomplete");
}

} // namespace zelv
