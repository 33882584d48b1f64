#pragma once

// The rules of the overlay's browse panes: the column widths, how many earlier programmes the
// details guide lists, and what selecting a programme does.

#include "base/date_time.h"
#include "models/epg_program.h"

#include <QSizeF>

#include <cstdint>

namespace zelv {

enum class TvLiveBrowseSectionKind { forYou, favorites, recents, all, category };
enum class TvLiveBrowseProgramAction { watchLive, playCatchup, none };

struct TvLiveBrowseLayout {
    double sectionsWidth = 0;
    double channelsWidth = 0;
    double detailsWidth = 0;
    // With the details focused they take the hidden sections' room.
    static TvLiveBrowseLayout of(QSizeF size, bool detailsFocused);
};

TvLiveBrowseSectionKind tvLiveBrowseSectionKind(const QString& sectionId);
// Only the listing and the categories page further.
bool tvLiveBrowseSectionPages(TvLiveBrowseSectionKind kind);

// 8 without catch-up; else 6 a day of the archive (1..14 days), 12..48.
int tvLiveBrowseEpgBeforeCount(int64_t catchupDays, bool supportsCatchup);
TvLiveBrowseProgramAction tvLiveBrowseProgramAction(bool supportsCatchup, const DateTime& now,
                                                    const EpgProgram& programme);

} // namespace zelv
