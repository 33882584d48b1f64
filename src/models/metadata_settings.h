/*
 * Holds the metadata settings as a value with getters and no setters. A change goes through
 * copyWith, which takes a sparse set of changes and returns a new object, and the JSON pair saves
 * and restores the whole set. A new setting has to be added to Fields, Changes, copyWith, the
 * writer and the reader alike.
 */
#pragma once

#include "base/json.h"
#include "models/metadata/metadata_provider_id.h"

#include <optional>
#include <string>

namespace zelv {

// Which service enriches titles, which tracker accounts are linked, and two scrobble switches.
class MetadataSettings {
public:
    // These initial values serve both a default-constructed object and members missing from stored
    // JSON, so changing one also affects saved settings that lack that member.
    struct Fields {
        MetadataProviderId provider = MetadataProviderId::simkl;
        bool enrichMediaServers = false;
        bool wantSimklLink = false;
        bool wantTraktLink = false;
        bool wantSerializdLink = false;
        bool wantBetaseriesLink = false;
        bool simklScrobbleEnabled = true;
        bool serializdScrobbleEnabled = true;
    };

    MetadataSettings() = default;
    explicit MetadataSettings(Fields fields) : m(fields) {}

    MetadataProviderId provider() const { return m.provider; }
    bool enrichMediaServers() const { return m.enrichMediaServers; }
    bool wantSimklLink() const { return m.wantSimklLink; }
    bool wantTraktLink() const { return m.wantTraktLink; }
    bool wantSerializdLink() const { return m.wantSerializdLink; }
    bool wantBetaseriesLink() const { return m.wantBetaseriesLink; }
    bool simklScrobbleEnabled() const { return m.simklScrobbleEnabled; }
    bool serializdScrobbleEnabled() const { return m.serializdScrobbleEnabled; }
    const Fields& fields() const { return m; }

    // Optionals separate "leave as is" from "set to false", which a plain bool could not express.
    struct Changes {
        std::optional<MetadataProviderId> provider{};
        std::optional<bool> enrichMediaServers{};
        std::optional<bool> wantSimklLink{};
        std::optional<bool> wantTraktLink{};
        std::optional<bool> wantSerializdLink{};
        std::optional<bool> wantBetaseriesLink{};
        std::optional<bool> simklScrobbleEnabled{};
        std::optional<bool> serializdScrobbleEnabled{};
    };
    MetadataSettings copyWith(const Changes& c) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // A value of the wrong type throws JsonFormatError.
    static MetadataSettings fromJson(const JsonObject& o);

private:
    Fields m;
};

} // namespace zelv
