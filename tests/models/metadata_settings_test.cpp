#include "models/metadata_settings.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

MetadataSettings read(const char* json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return MetadataSettings::fromJson(doc.root().toObject());
}

constexpr const char* kDefaultJson =
    R"({"provider":"simkl","enrichMediaServers":false,"wantSimklLink":false,"wantTraktLink":false,)"
    R"("wantSerializdLink":false,"wantBetaseriesLink":false,"simklScrobbleEnabled":true,"serializdScrobbleEnabled":true})";

} // namespace

TEST(MetadataSettings, JsonRoundTripInKeyOrder) {
    EXPECT_EQ(MetadataSettings().toJson(), kDefaultJson);
    EXPECT_EQ(read("{}").toJson(), kDefaultJson);
    const MetadataSettings s({.provider = MetadataProviderId::tmdb,
                              .enrichMediaServers = true,
                              .wantSimklLink = true,
                              .wantTraktLink = false,
                              .wantSerializdLink = true,
                              .wantBetaseriesLink = true,
                              .simklScrobbleEnabled = false,
                              .serializdScrobbleEnabled = false});
    const std::string json = s.toJson();
    EXPECT_EQ(json,
              R"({"provider":"tmdb","enrichMediaServers":true,"wantSimklLink":true,"wantTraktLink":false,)"
              R"("wantSerializdLink":true,"wantBetaseriesLink":true,"simklScrobbleEnabled":false,)"
              R"("serializdScrobbleEnabled":false})");
    EXPECT_EQ(read(json.c_str()).toJson(), json);
}

TEST(MetadataSettings, ProviderNames) {
    struct Case {
        const char* json;
        MetadataProviderId provider;
    };
    static const Case cases[] = {
        {R"({"provider":"off"})", MetadataProviderId::off},
        {R"({"provider":"trakt"})", MetadataProviderId::trakt},
        {R"({"provider":"tmdb"})", MetadataProviderId::tmdb},
        {R"({"provider":"TMDB"})", MetadataProviderId::simkl},
        {R"({"provider":"imdb"})", MetadataProviderId::simkl},
        {R"({"provider":null})", MetadataProviderId::simkl},
        {"{}", MetadataProviderId::simkl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read(c.json).provider(), c.provider);
    }
}

TEST(MetadataSettings, NullBoolsKeepDefaultsAndWrongTypesFail) {
    const MetadataSettings s = read(R"({"simklScrobbleEnabled":null,"wantTraktLink":true})");
    EXPECT_TRUE(s.simklScrobbleEnabled());
    EXPECT_TRUE(s.wantTraktLink());
    for (const char* json :
         {R"({"provider":2})", R"({"wantSimklLink":1})", R"({"serializdScrobbleEnabled":"false"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), JsonFormatError);
    }
}

TEST(MetadataSettings, CopyWithReplacesGivenFields) {
    const MetadataSettings s =
        MetadataSettings().copyWith({.provider = MetadataProviderId::off, .wantBetaseriesLink = true});
    EXPECT_EQ(s.provider(), MetadataProviderId::off);
    EXPECT_TRUE(s.wantBetaseriesLink());
    EXPECT_TRUE(s.serializdScrobbleEnabled());
    const MetadataSettings t = s.copyWith({.wantBetaseriesLink = false, .serializdScrobbleEnabled = false});
    EXPECT_EQ(t.provider(), MetadataProviderId::off);
    EXPECT_FALSE(t.wantBetaseriesLink());
    EXPECT_FALSE(t.serializdScrobbleEnabled());
    EXPECT_EQ(s.copyWith({}).toJson(), s.toJson());
}
