#pragma once

// A user playlist of media item ids.

#include "base/date_time.h"
#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace zelv {

class LibraryPlaylist {
public:
    struct Fields {
        QString id{};
        QString name{};
        QStringList mediaItemIds{};
        std::optional<DateTime> createdAt{}; // written as held (local times carry no zone)
        std::optional<DateTime> updatedAt{};
    };

    LibraryPlaylist() = default;
    explicit LibraryPlaylist(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& name() const { return m.name; }
    const QStringList& mediaItemIds() const { return m.mediaItemIds; }
    const std::optional<DateTime>& createdAt() const { return m.createdAt; }
    const std::optional<DateTime>& updatedAt() const { return m.updatedAt; }
    const Fields& fields() const { return m; }

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError when "id" is missing or not text, "name" not text, "mediaItemIds"
    // not a list, or a date not text. An unparsable date is absent.
    static LibraryPlaylist fromJson(const JsonObject& obj);

private:
    Fields m;
};

} // namespace zelv
