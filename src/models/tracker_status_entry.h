#pragma once

#include "base/date_time.h"
#include "models/tracker_status_kind.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelv {

class JsonArray;
class JsonObject;
class JsonWriter;

// Where a title stands for the user on one tracking service ("trakt", "simkl", "serializd",
// "betaseries" or "letterboxd"), with the ids that match it to the local catalogue.
class TrackerStatusEntry {
public:
    // The fields besides the three required ones, for designated initializers.
    struct Details {
        std::optional<int64_t> tmdbId{};
        std::optional<QString> imdbId{};
        std::optional<int64_t> tvdbId{};
        std::optional<int64_t> anilistId{};
        std::optional<QString> simklId{};
        std::optional<int64_t> year{};
        std::optional<double> progress{}; // fraction watched, 0..1 as the mappers give it
        std::optional<int64_t> seasonNumber{};
        std::optional<int64_t> episodeNumber{};
        std::optional<int64_t> watchedEpisodes{};
        std::optional<int64_t> totalEpisodes{};
        std::optional<DateTime> updatedAt{};
        std::optional<double> rating{};
        bool moviesOnly = false;      // a films-only service: applied to a title as a whole
        std::optional<QString> key{}; // service-specific key when the title has no shared id
    };

    // copyWith overrides; an absent override keeps the field, so nothing can be cleared.
    struct Changes {
        std::optional<int64_t> tmdbId{};
        std::optional<QString> imdbId{};
        std::optional<int64_t> tvdbId{};
        std::optional<int64_t> anilistId{};
        std::optional<QString> simklId{};
        std::optional<double> progress{};
        std::optional<int64_t> seasonNumber{};
        std::optional<int64_t> episodeNumber{};
        std::optional<int64_t> watchedEpisodes{};
        std::optional<int64_t> totalEpisodes{};
        std::optional<DateTime> updatedAt{};
        std::optional<double> rating{};
    };

    TrackerStatusEntry(QString source, TrackerStatusKind status, QString title);
    TrackerStatusEntry(QString source, TrackerStatusKind status, QString title, Details details);

    const QString& source() const { return m_d->source; }
    TrackerStatusKind status() const { return m_d->status; }
    const QString& title() const { return m_d->title; }
    const std::optional<int64_t>& tmdbId() const { return m_d->details.tmdbId; }
    const std::optional<QString>& imdbId() const { return m_d->details.imdbId; }
    const std::optional<int64_t>& tvdbId() const { return m_d->details.tvdbId; }
    const std::optional<int64_t>& anilistId() const { return m_d->details.anilistId; }
    const std::optional<QString>& simklId() const { return m_d->details.simklId; }
    const std::optional<int64_t>& year() const { return m_d->details.year; }
    const std::optional<double>& progress() const { return m_d->details.progress; }
    const std::optional<int64_t>& seasonNumber() const { return m_d->details.seasonNumber; }
    const std::optional<int64_t>& episodeNumber() const { return m_d->details.episodeNumber; }
    const std::optional<int64_t>& watchedEpisodes() const { return m_d->details.watchedEpisodes; }
    const std::optional<int64_t>& totalEpisodes() const { return m_d->details.totalEpisodes; }
    const std::optional<DateTime>& updatedAt() const { return m_d->details.updatedAt; }
    const std::optional<double>& rating() const { return m_d->details.rating; }
    bool moviesOnly() const { return m_d->details.moviesOnly; }
    const std::optional<QString>& key() const { return m_d->details.key; }
    const Details& details() const { return m_d->details; }

    // The key under which stores merge entries of the same title: "al:", "tmdb:", "imdb:",
    // "tvdb:", "simkl:", "key:" or "title:" form, the first that applies.
    const QString& identityKey() const { return m_d->identityKey; }

    TrackerStatusEntry copyWith(const Changes& c) const;

    // All eighteen keys, absent values as null.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError for a member of the wrong JSON type.
    static TrackerStatusEntry fromJson(const JsonObject& o);

    // A stored list: elements that are not objects, or that fail to read, are skipped and logged.
    static QList<TrackerStatusEntry> listFromJson(const JsonArray& a);
    static std::string listToJson(const QList<TrackerStatusEntry>& entries);

    // Trimmed, lower-cased, every run of white space one blank.
    static QString normalizeTitle(const QString& title);

private:
    struct Data {
        QString source{};
        TrackerStatusKind status;
        QString title{};
        Details details;
        QString identityKey{};
    };
    explicit TrackerStatusEntry(std::shared_ptr<const Data> d) : m_d(std::move(d)) {}
    static std::shared_ptr<const Data> makeData(QString source, TrackerStatusKind status, QString title,
                                                Details details);

    std::shared_ptr<const Data> m_d;
};

// The identity key forms, each nullopt when its id does not apply; shared by the store's look-ups.
namespace tracker_key {
std::optional<QString> anilist(const std::optional<int64_t>& id); // "al:<id>" when above 0
std::optional<QString> tmdb(const std::optional<int64_t>& id);
std::optional<QString> imdb(const std::optional<QString>& id); // trimmed, lower-cased
std::optional<QString> tvdb(const std::optional<int64_t>& id);
std::optional<QString> simkl(const std::optional<QString>& id);       // trimmed, case kept
std::optional<QString> serviceKey(const std::optional<QString>& key); // "key:…", trimmed
// "title:<normalised>" plus "|<year>" when the year is 1 or more.
QString title(const QString& normalizedTitle, const std::optional<int64_t>& year);
} // namespace tracker_key

} // namespace zelv
