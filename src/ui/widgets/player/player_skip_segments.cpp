#include "ui/widgets/player/player_skip_segments.h"

#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "storage/stores/skip_segment_settings.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

QCoro::Task<MediaSegmentBundle> PlayerSkipSegments::fetch(QPointer<LibraryProvider> library, MediaItem item) {
    if (!library || item.kind() == MediaKind::live) co_return MediaSegmentBundle();
    try {
        co_return co_await library->details().navigation().segmentsFor(std::move(item));
    } catch (...) {
        // An item whose segments cannot be read simply has none.
    }
    co_return MediaSegmentBundle();
}

bool PlayerSkipSegments::clear() {
    const bool had = m_active.has_value();
    m_bundle.reset();
    m_active.reset();
    m_autoSkipped = false;
    return had;
}

void PlayerSkipSegments::setBundle(MediaSegmentBundle bundle) {
    m_bundle = std::move(bundle);
}

PlayerSkipSegments::Step PlayerSkipSegments::at(Duration position, const SkipSegmentSettings& settings,
                                                bool creditsSkipByThemselves) {
    Step step;
    if (!m_bundle || m_bundle->segments().isEmpty()) return step;
    const std::optional<MediaSegment> active = m_bundle->activeAt(position);
    const auto typeOf = [](const std::optional<MediaSegment>& s) { return s ? int(s->type()) : -1; };
    step.typeChanged = typeOf(active) != typeOf(m_active);
    m_active = active;
    if (!active) {
        m_autoSkipped = false;
        return step;
    }
    bool autoSkip = false;
    switch (active->type()) {
    case MediaSegmentType::intro:
        autoSkip = settings.autoSkipIntro();
        break;
    case MediaSegmentType::recap:
        autoSkip = settings.autoSkipRecap();
        break;
    case MediaSegmentType::credits:
        autoSkip = creditsSkipByThemselves && settings.autoSkipCredits();
        break;
    case MediaSegmentType::preview:
        break;
    }
    // One automatic skip per run of segments.
    if (autoSkip && !m_autoSkipped && active->end()) {
        m_autoSkipped = true;
        step.autoSkipTo = duration_cast<milliseconds>(*active->end());
    }
    return step;
}

QString PlayerSkipSegments::label() const {
    if (!m_active) return {};
    switch (m_active->type()) {
    case MediaSegmentType::intro:
        return uiLocalization().message(QStringLiteral("skipIntro"));
    case MediaSegmentType::recap:
        return uiLocalization().message(QStringLiteral("skipRecap"));
    case MediaSegmentType::credits:
        return uiLocalization().message(QStringLiteral("skipCredits"));
    case MediaSegmentType::preview:
        return uiLocalization().message(QStringLiteral("skipPreview"));
    }
    return {};
}

std::optional<milliseconds> PlayerSkipSegments::skipTarget() const {
    if (!m_active) return std::nullopt;
    return duration_cast<milliseconds>(m_active->end().value_or(m_active->start() + std::chrono::seconds(1)));
}

} // namespace zelv
