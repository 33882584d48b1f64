/*
 * Gathers a programme, the wall clock and the live flag into one plain value, computed afresh on
 * each call with no state kept. Clock texts come from PlayerLabels and the minutes left from the
 * localized messages.
 */
#include "ui/widgets/player/now_playing_banner.h"

#include "models/epg_program.h"
#include "ui/widgets/player/player_labels.h"
#include "ui/widgets/ui_localization.h"

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

NowPlayingBannerView nowPlayingBannerView(const EpgProgram& program, const DateTime& wallClock,
                                          bool liveNow) {
    NowPlayingBannerView v;
    v.key = program.channelId() + u'|' + program.start().toIsoString();
    v.badge = liveNow ? u"NOW"_s : u"DVR"_s;
    v.title = program.title();
    v.progress = std::clamp(program.progressAt(wallClock), 0.0, 1.0);
    v.timesLine = PlayerLabels::clock(program.start()) + u"\u2013"_s + PlayerLabels::clock(program.end());
    if (!(program.end() < wallClock)) {
        // Whole minutes, rounded down: 12 min 59 s left gives 12, and the last minute gives 0. The
        // cap at 999 is applied in 64 bits, before the narrowing to int.
        const int64_t minutes =
            std::min<int64_t>(999, (program.end().micros() - wallClock.micros()) / 60'000'000);
        v.timesLine += u" · "_s + uiLocalization().message(u"minutesLeft"_s, {int(minutes)});
    }
    // The word stays English in every language.
    v.timesLine += u" · Guide"_s;
    v.description = program.description().value_or(QString()).trimmed();
    return v;
}

} // namespace zelv
