#pragma once

#include "models/series_episode.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

// One season of a series with its episodes in display order. Immutable by convention; the
// episode list is shared with copies.
class SeriesSeason {
public:
    struct Data {
        int64_t seasonNumber = 0; // required
        QString name{};           // required
        std::optional<QString> posterUrl{};
        QList<SeriesEpisode> episodes{}; // required
    };

    SeriesSeason() = default;
    explicit SeriesSeason(Data data) : m_d(std::move(data)) {}

    const Data& data() const { return m_d; }
    int64_t seasonNumber() const { return m_d.seasonNumber; }
    const QString& name() const { return m_d.name; }
    const std::optional<QString>& posterUrl() const { return m_d.posterUrl; }
    const QList<SeriesEpisode>& episodes() const { return m_d.episodes; }

private:
    Data m_d;
};

} // namespace zelv
