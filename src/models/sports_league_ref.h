#pragma once

// A sports league that can be followed (TheSportsDB league id).

#include "base/json.h"

#include <QString>

#include <optional>
#include <string>

namespace zelv {

class SportsLeagueRef {
public:
    struct Fields {
        QString id{};
        QString name{};
        std::optional<QString> country{};
    };

    SportsLeagueRef() = default;
    explicit SportsLeagueRef(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& name() const { return m.name; }
    const std::optional<QString>& country() const { return m.country; }

    // "country" only when set.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;

private:
    Fields m;
};

} // namespace zelv
