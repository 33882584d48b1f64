#pragma once

// A series as its detail screen shows it: its own facts and its seasons. Loaded on demand,
// never stored by itself, so it has no JSON form.

#include "base/date_time.h"
#include "models/series_season.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

class JsonValue;

class SeriesInfo {
public:
    struct Data {
        QString seriesId{}; // required
        QString name{};     // required
        std::optional<QString> plot{};
        std::optional<QString> coverUrl{};
        std::optional<QString> genre{};       // genres as one text, joined with ", "
        std::optional<QString> releaseDate{}; // release date or year, as text
        std::optional<double> rating{};
        std::optional<QString> backdropUrl{};
        QList<SeriesSeason> seasons{}; // required, in display order
    };

    SeriesInfo() = default;
    explicit SeriesInfo(Data data) : m_d(std::move(data)) {}

    const Data& data() const { return m_d; }
    const QString& seriesId() const { return m_d.seriesId; }
    const QString& name() const { return m_d.name; }
    const std::optional<QString>& plot() const { return m_d.plot; }
    const std::optional<QString>& coverUrl() const { return m_d.coverUrl; }
    const std::optional<QString>& genre() const { return m_d.genre; }
    const std::optional<QString>& releaseDate() const { return m_d.releaseDate; }
    const std::optional<double>& rating() const { return m_d.rating; }
    const std::optional<QString>& backdropUrl() const { return m_d.backdropUrl; }
    const QList<SeriesSeason>& seasons() const { return m_d.seasons; }

    // The first episode numbered `episode` in the first season numbered `season` that has one.
    std::optional<SeriesEpisode> episodeAt(int64_t season, int64_t episode) const;

    // Over every episode of every season; aired (no air date included) + upcoming = all.
    int64_t episodeCount() const;
    int64_t upcomingEpisodeCount(const Clock& clock = Clock::system()) const;
    int64_t airedEpisodeCount(const Clock& clock = Clock::system()) const;

private:
    int64_t upcomingOn(const CalendarDate& today) const;

    Data m_d;
};

// A language list as sources write it: an array (each element's text form, trimmed, blanks
// dropped, repeats kept) or one text split at commas; anything else gives none.
QStringList languageListFromJson(const JsonValue& value);

} // namespace zelv
