#pragma once

// The skip segments of the playing item as the player's controls follow them: the bundle once it
// has arrived, the segment at the playhead, its "Skip Intro" label and where its skip lands, and
// one automatic skip per run of segments when the profile asks for it.

#include "models/media_item.h"
#include "models/media_segment.h"
#include "models/media_segment_bundle.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

class LibraryProvider;
class SkipSegmentSettings;

class PlayerSkipSegments {
public:
    struct Step {
        // The kind of the segment at the playhead changed (or one began or ended).
        bool typeChanged = false;
        // Where an automatic skip seeks to.
        std::optional<std::chrono::milliseconds> autoSkipTo;
    };

    // The item's segments; none when they cannot be read.
    static QCoro::Task<MediaSegmentBundle> fetch(QPointer<LibraryProvider> library, MediaItem item);

    // Drops the bundle; true when a segment was active.
    bool clear();
    void setBundle(MediaSegmentBundle bundle);
    bool loaded() const { return m_bundle.has_value(); }

    // The playhead moved. `creditsSkipByThemselves`: the controls let the profile's credits
    // setting skip them (the television remote set never does).
    Step at(Duration position, const SkipSegmentSettings& settings, bool creditsSkipByThemselves);

    const std::optional<MediaSegment>& active() const { return m_active; }
    bool inCredits() const { return m_active && m_active->type() == MediaSegmentType::credits; }
    // "Skip Intro", "Skip Recap", "Skip Credits" or "Skip Preview"; empty outside a segment.
    QString label() const;
    // The active segment's end, or its start and a second when it runs to the end.
    std::optional<std::chrono::milliseconds> skipTarget() const;

private:
    std::optional<MediaSegmentBundle> m_bundle;
    std::optional<MediaSegment> m_active;
    bool m_autoSkipped = false;
};

} // namespace zelv
