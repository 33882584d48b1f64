/*
 * Holds pure functions without state: pane widths from the screen size, the kind of a section from
 * its id, and what a programme offers at a given time. The guide length and the programme action
 * must be used alike by whoever lists programmes and whoever acts on a chosen row.
 */
#include "ui/screens/tv/tv_live_browse_rules.h"

#include <algorithm>

namespace zelv {

TvLiveBrowseLayout TvLiveBrowseLayout::of(QSizeF size, bool detailsFocused) {
    const double w = size.width();
    TvLiveBrowseLayout out;
    out.sectionsWidth = std::clamp(0.16 * w, 132.0, 280.0);
    out.channelsWidth = std::clamp(0.28 * w, 220.0, 520.0);
    // A width of 1920 gives 499.2, capped to 420; with the sections at 280 the focused details get
    // 10 + 280 + 420 = 710.
    out.detailsWidth = std::clamp(std::min(0.26 * w, 420.0), 180.0, 420.0);
    if (detailsFocused)
        out.detailsWidth = std::clamp(10 + out.sectionsWidth + out.detailsWidth, 280.0, 720.0);
    return out;
}

TvLiveBrowseSectionKind tvLiveBrowseSectionKind(const QString& id) {
    if (id == u"favorites") return TvLiveBrowseSectionKind::favorites;
    if (id == u"recents") return TvLiveBrowseSectionKind::recents;
    if (id == u"all") return TvLiveBrowseSectionKind::all;
    if (id == u"for_you") return TvLiveBrowseSectionKind::forYou;
    // Unknown ids count as categories too.
    return TvLiveBrowseSectionKind::category;
}

bool tvLiveBrowseSectionPages(TvLiveBrowseSectionKind kind) {
    return kind == TvLiveBrowseSectionKind::all || kind == TvLiveBrowseSectionKind::category;
}

int tvLiveBrowseEpgBeforeCount(int64_t catchupDays, bool supportsCatchup) {
    if (!supportsCatchup) return 8;
    // Clamping the days first keeps the product small: 0 days count as 1, giving 6, raised to 12;
    // 14 days give 84, cut to 48.
    return int(std::clamp<int64_t>(std::clamp<int64_t>(catchupDays, 1, 14) * 6, 12, 48));
}

TvLiveBrowseProgramAction tvLiveBrowseProgramAction(bool supportsCatchup, const DateTime& now,
                                                    const EpgProgram& p) {
    // The end is exclusive, so a programme ending exactly now is already past.
    if (p.start() <= now && now < p.end()) return TvLiveBrowseProgramAction::watchLive;
    if (p.start() > now) return TvLiveBrowseProgramAction::none;
    return supportsCatchup || p.hasArchive() ? TvLiveBrowseProgramAction::playCatchup
                                             : TvLiveBrowseProgramAction::none;
}

} // namespace zelv
