#pragma once

// A user collection of media item ids, or one taken from TMDB.

#include "base/date_time.h"
#include "base/json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace zelv {

class LibraryCollection {
public:
    struct Fields {
        QString id{};
        QString name{};
        std::optional<QString> overview{};
        std::optional<QString> posterUrl{};
        std::optional<QString> backdropUrl{};
        std::optional<int64_t> tmdbCollectionId{};
        QStringList mediaItemIds{};
        std::optional<DateTime> createdAt{}; // written as held
    };
    // Optional replacements of copyWith; absent keeps the current value.
    struct Changes {
        std::optional<QString> overview{};
        std::optional<QString> posterUrl{};
        std::optional<QString> backdropUrl{};
    };

    LibraryCollection() = default;
    explicit LibraryCollection(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& name() const { return m.name; }
    const std::optional<QString>& overview() const { return m.overview; }
    const std::optional<QString>& posterUrl() const { return m.posterUrl; }
    const std::optional<QString>& backdropUrl() const { return m.backdropUrl; }
    const std::optional<int64_t>& tmdbCollectionId() const { return m.tmdbCollectionId; }
    const QStringList& mediaItemIds() const { return m.mediaItemIds; }
    const std::optional<DateTime>& createdAt() const { return m.createdAt; }
    const Fields& fields() const { return m; }

    // Keeps the id, the TMDB id and the creation time.
    LibraryCollection copyWith(const QString& name, const QStringList& mediaItemIds,
                               const Changes& changes) const;
    LibraryCollection copyWith(const QString& name, const QStringList& mediaItemIds) const {
        return copyWith(name, mediaItemIds, Changes());
    }

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError on a missing or non-text "id", a wrong type of any other key.
    static LibraryCollection fromJson(const JsonObject& obj);

private:
    Fields m;
};

} // namespace zelv
