#pragma once

#include <QString>

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// The stamps of Trakt's last-activities document, kept as Trakt wrote them: they are only
// compared, to decide which lists a sync fetches again.
class TraktLastActivities {
public:
    struct Fields {
        std::optional<QString> moviesWatchlistedAt{};
        std::optional<QString> showsWatchlistedAt{};
        std::optional<QString> episodesWatchlistedAt{};
        std::optional<QString> moviesPausedAt{};
        std::optional<QString> episodesPausedAt{};
        std::optional<QString> hiddenAt{}; // movies', else shows', else episodes' "hidden_at"
    };

    TraktLastActivities() = default;
    explicit TraktLastActivities(Fields f) : m_f(std::move(f)) {}

    const std::optional<QString>& moviesWatchlistedAt() const { return m_f.moviesWatchlistedAt; }
    const std::optional<QString>& showsWatchlistedAt() const { return m_f.showsWatchlistedAt; }
    const std::optional<QString>& episodesWatchlistedAt() const { return m_f.episodesWatchlistedAt; }
    const std::optional<QString>& moviesPausedAt() const { return m_f.moviesPausedAt; }
    const std::optional<QString>& episodesPausedAt() const { return m_f.episodesPausedAt; }
    const std::optional<QString>& hiddenAt() const { return m_f.hiddenAt; }

    // Each false without a previous record, so a first sync fetches everything.
    bool watchlistUnchanged(const std::optional<TraktLastActivities>& previous) const;
    bool playbackUnchanged(const std::optional<TraktLastActivities>& previous) const;
    bool droppedUnchanged(const std::optional<TraktLastActivities>& previous) const;

    // The six keys, null when absent.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Each member a string or null; another type throws JsonFormatError.
    static TraktLastActivities fromJson(const JsonObject& o);
    // Trakt's document; "movies", "shows" and "episodes" must be objects or absent.
    static TraktLastActivities fromApi(const JsonObject& document);

private:
    Fields m_f;
};

} // namespace zelv
