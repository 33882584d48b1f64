#pragma once

#include "base/json.h"
#include "models/platform/layout_mode.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace zelv {

class MediaItem;

// How film covers are drawn: portrait, landscape, or decided from the items. `auto_` is
// stored as "auto".
enum class MoviesCoverOrientation { vertical, horizontal, auto_ };

QString toName(MoviesCoverOrientation v);
std::optional<MoviesCoverOrientation> moviesCoverOrientationFromName(QStringView name);
// "MoviesCoverOrientation.vertical"
QString toDiagnosticString(MoviesCoverOrientation v);

// A profile's display choices. The layout mode takes effect at the next start.
class DisplaySettings {
public:
    DisplaySettings() = default;
    DisplaySettings(MoviesCoverOrientation moviesCoverOrientation, bool showMusicTab,
                    LayoutModePreference layoutMode);

    MoviesCoverOrientation moviesCoverOrientation() const { return m_moviesCoverOrientation; }
    bool showMusicTab() const { return m_showMusicTab; }
    LayoutModePreference layoutMode() const { return m_layoutMode; }

    // For grids that cannot look at their items: only `horizontal` gives landscape.
    bool moviesCoverGridPortrait() const;
    // With `auto_`: portrait unless there are non-live items and none of them has a poster.
    bool resolveMoviesCoverPortrait(const QList<MediaItem>& items) const;

    struct Changes {
        std::optional<MoviesCoverOrientation> moviesCoverOrientation{};
        std::optional<bool> showMusicTab{};
        std::optional<LayoutModePreference> layoutMode{};
    };
    DisplaySettings copyWith(const Changes& c) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // A value of the wrong type throws JsonFormatError.
    static DisplaySettings fromJson(const JsonObject& o);

private:
    MoviesCoverOrientation m_moviesCoverOrientation = MoviesCoverOrientation::vertical;
    bool m_showMusicTab = false;
    LayoutModePreference m_layoutMode = LayoutModePreference::auto_;
};

} // namespace zelv
