#pragma once

// One credited person of a title.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

class CastMember {
public:
    struct Data {
        QString name{};                      // required
        std::optional<QString> character{};  // the role played
        std::optional<QString> profileUrl{}; // portrait image
        int64_t order = 0;                   // billing position
    };

    CastMember() = default;
    explicit CastMember(Data data) : m_d(std::move(data)) {}

    const Data& data() const { return m_d; }
    const QString& name() const { return m_d.name; }
    const std::optional<QString>& character() const { return m_d.character; }
    const std::optional<QString>& profileUrl() const { return m_d.profileUrl; }
    int64_t order() const { return m_d.order; }

    // name, character, profileUrl, order; always all four.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError on a value of the wrong type.
    static CastMember fromJson(const JsonObject& obj);

private:
    Data m_d;
};

} // namespace zelv
