#pragma once

// One season in the title details cache.

#include "models/series_episode_details.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

class SeriesSeasonDetails {
public:
    struct Data {
        int64_t seasonNumber = 0; // required
        QString name{};           // required
        std::optional<QString> posterUrl{};
        QList<SeriesEpisodeDetails> episodes{}; // in episode order
    };

    SeriesSeasonDetails() = default;
    explicit SeriesSeasonDetails(Data data) : m_d(std::move(data)) {}

    const Data& data() const { return m_d; }
    int64_t seasonNumber() const { return m_d.seasonNumber; }
    const QString& name() const { return m_d.name; }
    const std::optional<QString>& posterUrl() const { return m_d.posterUrl; }
    const QList<SeriesEpisodeDetails>& episodes() const { return m_d.episodes; }

    // seasonNumber, name, posterUrl, episodes; always all four.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError on a value of the wrong type; episodes that cannot be read are
    // skipped.
    static SeriesSeasonDetails fromJson(const JsonObject& obj);

private:
    Data m_d;
};

} // namespace zelv
