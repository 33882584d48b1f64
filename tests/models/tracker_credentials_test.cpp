/*
 * Exercises the stored credentials of five services: reading and writing their JSON, and the rules
 * for being configured, being authenticated and listing secret texts. The records keep texts
 * exactly as given, blanks included, and trim when a rule is evaluated; which texts are trimmed
 * differs between services. SIMKL also depends on a client id installed outside the record, so its
 * test sets that shared value and restores it afterwards.
 */
#include "models/betaseries_credentials.h"
#include "models/serializd_credentials.h"
#include "models/service_client_defaults.h"
#include "models/simkl_credentials.h"
#include "models/tmdb_credentials.h"
#include "models/trakt_credentials.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The record type appears only in the result, so it cannot be deduced and callers have to name it.
// The document ends with the call, hence the record must own its texts.
template <typename T> T read(const char* text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return T::fromJson(doc.root().toObject());
}

} // namespace

TEST(TraktCredentials, EmptyRecordAndItsJson) {
    const auto c = read<TraktCredentials>("{}");
    // Missing ids read as empty texts, whereas missing tokens and expiry are absent values; the
    // JSON below keeps that difference as "" against null.
    EXPECT_EQ(c.clientId(), QString());
    EXPECT_EQ(c.clientSecret(), QString());
    EXPECT_FALSE(c.accessToken());
    EXPECT_FALSE(c.refreshToken());
    EXPECT_FALSE(c.expiresAt());
    EXPECT_FALSE(c.isConfigured());
    EXPECT_FALSE(c.isAuthenticated());
    EXPECT_TRUE(c.secretTexts().isEmpty());
    EXPECT_EQ(TraktCredentials().toJson(),
              R"({"clientId":"","clientSecret":"","accessToken":null,"refreshToken":null,"expiresAt":null})");
    // The refresh token is left out on purpose here, so null and missing keys are mixed and must
    // give the same empty record.
    const auto nulls = read<TraktCredentials>(
        R"({"clientId":null,"clientSecret":null,"accessToken":null,"expiresAt":null})");
    EXPECT_EQ(nulls.toJson(), TraktCredentials().toJson());
}

TEST(TraktCredentials, RoundTripKeepsValuesAsHeld) {
    // A local time is used to show that it is written without a zone suffix and comes back
    // identical, milliseconds included. A UTC time gets a trailing Z, which is what tells the two
    // apart on reading.
    const auto expiry = DateTime::local(2024, 6, 1, 12, 30, 0, 250);
    const TraktCredentials c({.clientId = u" id "_s,
                              .clientSecret = u"sec"_s,
                              .accessToken = u"at"_s,
                              .refreshToken = u"rt"_s,
                              .expiresAt = expiry});
    const std::string text = c.toJson();
    EXPECT_EQ(text, R"({"clientId":" id ","clientSecret":"sec","accessToken":"at","refreshToken":"rt",)"
                    R"("expiresAt":"2024-06-01T12:30:00.250"})");
    const auto back = read<TraktCredentials>(text.c_str());
    EXPECT_EQ(back.toJson(), text);
    ASSERT_TRUE(back.expiresAt());
    EXPECT_TRUE(back.expiresAt()->identical(expiry));
    // The secrets come in the order client secret, access token, refresh token. The client id is
    // not among them.
    EXPECT_EQ(c.secretTexts(), (QStringList{u"sec"_s, u"at"_s, u"rt"_s}));

    EXPECT_NE(TraktCredentials({.expiresAt = DateTime::utc(2024, 6, 1)})
                  .toJson()
                  .find(R"("expiresAt":"2024-06-01T00:00:00.000Z")"),
              std::string::npos);
    // An unreadable expiry is dropped without an error, but a number there is refused, as the test
    // of wrong types shows.
    EXPECT_FALSE(read<TraktCredentials>(R"({"expiresAt":"soon"})").expiresAt());
    EXPECT_FALSE(read<TraktCredentials>(R"({"expiresAt":""})").expiresAt());
}

TEST(TraktCredentials, ConfiguredAndAuthenticatedRules) {
    struct Case {
        QString clientId;
        std::optional<QString> token;
        bool configured, authenticated;
    };
    // Being authenticated requires being configured as well, so a token with a blank client id
    // does not count. The id is trimmed for this rule, while a token of one blank is enough.
    const Case cases[] = {
        {u"   "_s, u"token"_s, false, false}, // blank client id
        {u"id"_s, u" "_s, true, true},        // the token is not trimmed
        {u"id"_s, u""_s, true, false},        {u"id"_s, std::nullopt, true, false},
        {u" id "_s, u"t"_s, true, true},
    };
    for (const auto& c : cases) {
        const TraktCredentials t({.clientId = c.clientId, .accessToken = c.token});
        EXPECT_EQ(t.isConfigured(), c.configured) << c.clientId.toStdString();
        EXPECT_EQ(t.isAuthenticated(), c.authenticated) << c.clientId.toStdString();
    }
}

TEST(CredentialRecords, WrongJsonTypesFail) {
    EXPECT_THROW(read<TraktCredentials>(R"({"clientId":5})"), JsonFormatError);
    EXPECT_THROW(read<TraktCredentials>(R"({"clientSecret":true})"), JsonFormatError);
    EXPECT_THROW(read<TraktCredentials>(R"({"accessToken":{}})"), JsonFormatError);
    EXPECT_THROW(read<TraktCredentials>(R"({"refreshToken":[]})"), JsonFormatError);
    EXPECT_THROW(read<TraktCredentials>(R"({"expiresAt":1700000000})"), JsonFormatError);
    // A key made of digits still has to be a JSON string; the number 123 is not converted.
    EXPECT_THROW(read<TmdbCredentials>(R"({"apiKey":123})"), JsonFormatError);
    EXPECT_THROW(read<SerializdCredentials>(R"({"accessToken":1})"), JsonFormatError);
    EXPECT_THROW(read<SerializdCredentials>(R"({"username":false})"), JsonFormatError);
    EXPECT_THROW(read<SimklCredentials>(R"({"clientId":1})"), JsonFormatError);
    EXPECT_THROW(read<SimklCredentials>(R"({"accessToken":2})"), JsonFormatError);
    EXPECT_THROW(read<BetaseriesCredentials>(R"({"apiKey":1})"), JsonFormatError);
    EXPECT_THROW(read<BetaseriesCredentials>(R"({"apiSecret":[]})"), JsonFormatError);
    EXPECT_THROW(read<BetaseriesCredentials>(R"({"login":3})"), JsonFormatError);
}

TEST(TmdbCredentials, KeyRulesAndJson) {
    EXPECT_EQ(read<TmdbCredentials>("{}").apiKey(), QString());
    EXPECT_EQ(read<TmdbCredentials>(R"({"apiKey":null})").apiKey(), QString());
    EXPECT_FALSE(TmdbCredentials().isConfigured());
    // Blanks alone do not count as a key, but a padded key is stored and written with its padding.
    EXPECT_FALSE(TmdbCredentials(u" \t"_s).isConfigured());
    EXPECT_TRUE(TmdbCredentials(u" k "_s).isConfigured());
    EXPECT_EQ(TmdbCredentials(u" k "_s).toJson(), R"({"apiKey":" k "})");
    EXPECT_EQ(read<TmdbCredentials>(R"({"apiKey":" k "})").apiKey(), u" k ");
    EXPECT_EQ(TmdbCredentials().toJson(), R"({"apiKey":""})");
    EXPECT_EQ(TmdbCredentials(u"k"_s).secretTexts(), QStringList{u"k"_s});
}

TEST(SerializdCredentials, AuthenticationJsonAndCopy) {
    EXPECT_FALSE(SerializdCredentials().isAuthenticated());
    EXPECT_FALSE(SerializdCredentials({.accessToken = u" "_s}).isAuthenticated()); // trimmed, unlike Trakt
    EXPECT_TRUE(SerializdCredentials({.accessToken = u"t"_s}).isAuthenticated());
    EXPECT_EQ(SerializdCredentials().toJson(), R"({"accessToken":null,"username":null})");
    const SerializdCredentials c({.accessToken = u"tok"_s, .username = u"me"_s});
    EXPECT_EQ(c.toJson(), R"({"accessToken":"tok","username":"me"})");
    EXPECT_EQ(read<SerializdCredentials>(c.toJson().c_str()).toJson(), c.toJson());
    // The token is left out of the changes and must be carried over.
    EXPECT_EQ(c.copyWith({.username = u"you"_s}).toJson(), R"({"accessToken":"tok","username":"you"})");
    EXPECT_EQ(c.copyWith({}).toJson(), c.toJson());
    // The user name is not treated as a secret.
    EXPECT_EQ(c.secretTexts(), QStringList{u"tok"_s});
}

// Installs a built-in id for one test and puts the build's back.
struct BuiltInSimklId {
    explicit BuiltInSimklId(const QString& id) { installBuiltInSimklClientId(id); }
    // This puts back the build's id and not whatever was installed before, so nesting two of these
    // would lose the outer one's id. As a destructor it also runs when a failed assertion leaves
    // the test early.
    ~BuiltInSimklId() { installBuiltInSimklClientId(buildSimklClientId()); }
};

TEST(SimklCredentials, BuiltInClientIdAndRules) {
    // A build given no id has none: nothing stands in for it.
    EXPECT_EQ(buildSimklClientId(), QString());
    const QString builtIn = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;
    struct Case {
        QString builtIn, clientId;
        std::optional<QString> token;
        QString effective;
        bool configured, bundled, authenticated;
    };
    // The effective id is the user's own, trimmed, or else the built-in one. "Bundled" says just
    // that the user gave no id, so it is true even when there is no built-in id to use; then the
    // effective id is empty and the record is not configured.
    const Case cases[] = {
        {builtIn, QString(), std::nullopt, builtIn, true, true, false},
        {builtIn, u"   "_s, u""_s, builtIn, true, true, false},
        {builtIn, u"   "_s, u"t"_s, builtIn, true, true, true},
        {builtIn, u" mine "_s, u" "_s, u"mine"_s, true, false, true}, // the token is not trimmed
        {builtIn, u"mine"_s, std::nullopt, u"mine"_s, true, false, false},
        // No built-in id: only the user's own configures SIMKL, and a token alone is not enough.
        {QString(), QString(), u"t"_s, QString(), false, true, false},
        {QString(), u"  "_s, std::nullopt, QString(), false, true, false},
        {QString(), u" mine "_s, u"t"_s, u"mine"_s, true, false, true},
    };
    for (const auto& c : cases) {
        // Declared before the credentials, the guard installs this case's id first and is
        // destroyed last, after the checks have run.
        BuiltInSimklId installed(c.builtIn);
        const SimklCredentials s({.clientId = c.clientId, .accessToken = c.token});
        EXPECT_EQ(s.effectiveClientId(), c.effective) << c.clientId.toStdString();
        EXPECT_EQ(s.isConfigured(), c.configured) << c.clientId.toStdString();
        EXPECT_EQ(s.usesBundledClientId(), c.bundled);
        EXPECT_EQ(s.isAuthenticated(), c.authenticated);
    }
    // The loop's last guard has already restored the build's empty id. One is installed again so
    // that the JSON checks below run while there is a built-in id that could leak into the stored
    // form.
    BuiltInSimklId installed(builtIn);

    EXPECT_EQ(SimklCredentials().toJson(), R"({"clientId":"","accessToken":null})");
    const auto c = read<SimklCredentials>(R"({"clientId":" x ","accessToken":" tok "})");
    EXPECT_EQ(c.clientId(), u" x ");
    EXPECT_EQ(c.accessToken(), u" tok ");
    EXPECT_EQ(c.toJson(), R"({"clientId":" x ","accessToken":" tok "})");
    EXPECT_EQ(read<SimklCredentials>(R"({"clientId":null})").clientId(), QString());
    EXPECT_EQ(c.secretTexts(), QStringList{u" tok "_s});
    // The built-in id identifies the app; it is not the user's secret and never in the stored form.
    EXPECT_EQ(SimklCredentials().toJson().find(builtIn.toStdString()), std::string::npos);
}

TEST(BetaseriesCredentials, RulesAndJson) {
    // The key and secret default to empty texts, the token and login to null.
    const auto empty = read<BetaseriesCredentials>("{}");
    EXPECT_EQ(empty.toJson(), R"({"apiKey":"","apiSecret":"","accessToken":null,"login":null})");
    EXPECT_FALSE(empty.isConfigured());
    EXPECT_FALSE(empty.isAuthenticated());

    const BetaseriesCredentials c(
        {.apiKey = u" key "_s, .apiSecret = u" sec "_s, .accessToken = u"tok"_s, .login = u"bob"_s});
    EXPECT_EQ(c.effectiveApiKey(), u"key");
    EXPECT_EQ(c.effectiveApiSecret(), u"sec");
    EXPECT_TRUE(c.isConfigured());
    EXPECT_TRUE(c.isAuthenticated());
    EXPECT_EQ(c.toJson(), R"({"apiKey":" key ","apiSecret":" sec ","accessToken":"tok","login":"bob"})");
    EXPECT_EQ(read<BetaseriesCredentials>(c.toJson().c_str()).toJson(), c.toJson());
    // The secrets are listed as held, so " sec " keeps its blanks although the effective secret is
    // "sec". The API key and the login are not listed.
    EXPECT_EQ(c.secretTexts(), (QStringList{u" sec "_s, u"tok"_s}));

    // A token does not help without a usable key, and an empty token does not count, but a token
    // of one blank does because it is not trimmed.
    EXPECT_FALSE(BetaseriesCredentials({.apiKey = u"  "_s, .accessToken = u"t"_s}).isAuthenticated());
    EXPECT_FALSE(BetaseriesCredentials({.apiKey = u"k"_s, .accessToken = u""_s}).isAuthenticated());
    EXPECT_TRUE(BetaseriesCredentials({.apiKey = u"k"_s, .accessToken = u" "_s}).isAuthenticated());
    // The key alone makes the record configured; the API secret is not required for that.
    EXPECT_TRUE(BetaseriesCredentials({.apiKey = u"k"_s}).isConfigured());
}
