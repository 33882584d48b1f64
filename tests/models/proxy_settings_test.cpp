/*
 * Checks how a proxy configuration is read from JSON, written back, summarised for display and
 * matched to a provider preset. JSON text passes through read() into a ProxySettings, whose
 * accessors, toJson() and activity checks are then compared with literal values. Activity is
 * layered: isActive() needs more than the enabled flag, and isActiveFor() adds the route of one
 * traffic scope. The preset tests tie the table to its two lookups, so each entry must be found
 * again both by its id and by its own host.
 */
#include "models/proxy_preset.h"
#include "models/proxy_settings.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The JsonDocument is a named local, so it stays alive until fromJson() has returned the settings.
// A JsonFormatError passes through uncaught, which WrongTypesFail relies on.
ProxySettings read(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return ProxySettings::fromJson(doc.root().toObject());
}

// The routing tests loop over this list. A scope added to the enum has to be added here by hand,
// or those loops pass without checking it.
constexpr ProxyTrafficScope kScopes[] = {ProxyTrafficScope::iptv,     ProxyTrafficScope::catalogs,
                                         ProxyTrafficScope::metadata, ProxyTrafficScope::mediaServers,
                                         ProxyTrafficScope::torrents, ProxyTrafficScope::downloads};

} // namespace

TEST(ProxySettings, DefaultRecordAndEmptyObject) {
    // A default-constructed record and one read from an object without keys must agree, so a
    // missing key falls back to the value the constructor uses.
    for (const ProxySettings& s : {ProxySettings(), read("{}")}) {
        EXPECT_FALSE(s.enabled());
        EXPECT_EQ(s.type(), ProxyType::http);
        EXPECT_EQ(s.port(), 8080);
        EXPECT_TRUE(s.routeTorrents());
        // routes() reports the stored flag even while the proxy is off, and torrents is the one
        // scope whose flag starts as true.
        for (auto scope : kScopes)
            EXPECT_EQ(s.routes(scope), scope == ProxyTrafficScope::torrents);
        EXPECT_FALSE(s.allowDirectFallback());
        EXPECT_EQ(s.displayLabel(), u"Off"_s);
    }
}

TEST(ProxySettings, WritesAllKeysInOrderAndReadsBack) {
    // The blanks around the host must survive and the quote in the password must be escaped:
    // values are written as entered, and trimming shows up later, in derived values such as
    // displayLabel().
    const ProxySettings s({.enabled = true,
                           .type = ProxyType::socks5,
                           .host = u" h.example "_s,
                           .port = 1085,
                           .username = u"u"_s,
                           .password = u"p\"w"_s,
                           .routeIptv = true,
                           .routeCatalogs = false,
                           .routeMetadata = true,
                           .routeMediaServers = true,
                           .routeTorrents = false,
                           .routeDownloads = true,
                           .allowDirectFallback = true});
    const std::string json = s.toJson();
    // The text is compared as a whole, so key order and the absence of spaces are part of what is
    // checked.
    EXPECT_EQ(
        json,
        R"({"enabled":true,"type":"socks5","host":" h.example ","port":1085,"username":"u",)"
        R"("password":"p\"w","routeIptv":true,"routeCatalogs":false,"routeMetadata":true,)"
        R"("routeMediaServers":true,"routeTorrents":false,"routeDownloads":true,"allowDirectFallback":true})");
    EXPECT_EQ(read(json).toJson(), json);
    // Default values and empty strings are written out too; no key is left out for being unset.
    EXPECT_EQ(
        ProxySettings().toJson(),
        R"({"enabled":false,"type":"http","host":"","port":8080,"username":"","password":"","routeIptv":false,)"
        R"("routeCatalogs":false,"routeMetadata":false,"routeMediaServers":false,"routeTorrents":true,)"
        R"("routeDownloads":false,"allowDirectFallback":false})");
}

// Type names match by exact case, and an unknown or null one falls back to http. A missing or null
// port follows the type: 1080 for socks5, 8080 for http. Fractions are cut, so 3128.9 reads as
// 3128, while 70000 and -1 come through unchanged, because the range matters to isActive() and not
// to reading.
TEST(ProxySettings, TypeAndPortReading) {
    struct Row {
        const char* json;
        ProxyType type;
        int port;
    };
    const Row rows[] = {
        {R"({"type":"socks5"})", ProxyType::socks5, 1080},
        {R"({"type":"SOCKS5"})", ProxyType::http, 8080},
        {R"({"type":"http"})", ProxyType::http, 8080},
        {R"({"type":null})", ProxyType::http, 8080},
        {R"({"type":"socks5","port":null})", ProxyType::socks5, 1080},
        {R"({"port":3128.9})", ProxyType::http, 3128},
        {R"({"port":70000})", ProxyType::http, 70000},
        {R"({"port":-1})", ProxyType::http, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.json);
        const ProxySettings s = read(r.json);
        EXPECT_EQ(s.type(), r.type);
        EXPECT_EQ(s.port(), r.port);
    }
}

// A value of the wrong JSON type throws instead of falling back to a default, and nothing is
// converted: the string "8080" is no port and 1 is no flag.
TEST(ProxySettings, WrongTypesFail) {
    for (const char* json : {R"({"host":5})", R"({"enabled":"true"})", R"({"port":"8080"})", R"({"type":1})",
                             R"({"routeTorrents":1})", R"({"password":false})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), JsonFormatError);
    }
}

// An active proxy is enabled, has a host that is not blank and a port from 1 to 65535; otherwise
// the label is "Off". A login needs a user name that is not blank and a password that is not
// empty. The password is not trimmed, so a single space counts, while " alice " appears in the
// label as "alice".
TEST(ProxySettings, ActivityAndLabels) {
    struct Row {
        const char* label;
        // Fields a row leaves out keep their defaults, which is why rows without a port expect
        // 8080 in the label.
        ProxySettings::Fields fields;
        bool active;
        bool userPass;
        QString display;
    };
    const Row rows[] = {
        {"disabled", {.enabled = false, .host = u"h"_s}, false, false, u"Off"_s},
        {"blank host", {.enabled = true, .host = u" \t "_s}, false, false, u"Off"_s},
        {"port 0", {.enabled = true, .host = u"h"_s, .port = 0}, false, false, u"Off"_s},
        {"port 65536", {.enabled = true, .host = u"h"_s, .port = 65536}, false, false, u"Off"_s},
        {"port 65535", {.enabled = true, .host = u"h"_s, .port = 65535}, true, false, u"HTTP h:65535"_s},
        {"port 1", {.enabled = true, .host = u" h "_s, .port = 1}, true, false, u"HTTP h:1"_s},
        {"blank user",
         {.enabled = true, .host = u"h"_s, .username = u"  "_s, .password = u"pw"_s},
         true,
         false,
         u"HTTP h:8080"_s},
        {"user without password",
         {.enabled = true, .host = u"h"_s, .username = u"u"_s},
         true,
         false,
         u"HTTP u@h:8080"_s},
        {"blank password counts",
         {.enabled = true, .host = u"h"_s, .username = u"u"_s, .password = u" "_s},
         true,
         true,
         u"HTTP u@h:8080"_s},
        {"socks5 with login",
         {.enabled = true,
          .type = ProxyType::socks5,
          .host = u"proxy.example"_s,
          .port = 1080,
          .username = u" alice "_s,
          .password = u"secret"_s},
         true,
         true,
         u"SOCKS5 alice@proxy.example:1080"_s},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const ProxySettings s(r.fields);
        EXPECT_EQ(s.isActive(), r.active);
        EXPECT_EQ(s.hasProxyUserPass(), r.userPass);
        EXPECT_EQ(s.displayLabel(), r.display);
        // This bites in the last row, whose password is "secret": the label may show the user name
        // but not the password.
        EXPECT_FALSE(s.displayLabel().contains(u"secret"_s));
    }
}

TEST(ProxySettings, IsActiveForNeedsActivityAndTheRoute) {
    // Two routes are switched on, yet the blank host keeps the proxy inactive, so no scope may use
    // it.
    const ProxySettings inactive({.enabled = true, .host = u" "_s, .routeIptv = true, .routeTorrents = true});
    for (auto scope : kScopes)
        EXPECT_FALSE(inactive.isActiveFor(scope));

    // Torrents must be switched off explicitly, since its route defaults to true and would
    // otherwise count as a third active scope.
    const ProxySettings active({.enabled = true,
                                .host = u"h"_s,
                                .routeCatalogs = true,
                                .routeTorrents = false,
                                .routeDownloads = true});
    for (auto scope : kScopes)
        EXPECT_EQ(active.isActiveFor(scope),
                  scope == ProxyTrafficScope::catalogs || scope == ProxyTrafficScope::downloads)
            << toName(scope).toStdString();
}

TEST(ProxySettings, EnumNames) {
    EXPECT_EQ(toName(ProxyTrafficScope::mediaServers), u"mediaServers"_s);
    EXPECT_EQ(proxyTrafficScopeFromName(u"torrents"), ProxyTrafficScope::torrents);
    // Lookup is case-sensitive and gives an empty result here, although displayLabel() writes this
    // same spelling.
    EXPECT_FALSE(proxyTypeFromName(u"SOCKS5"));
    EXPECT_EQ(toDiagnosticString(ProxyType::socks5), u"ProxyType.socks5"_s);
}

// Entries are compared by position, so reordering the presets fails this test. The custom entry
// comes first and is the exception, with no host patterns and no credentials URL.
TEST(ProxyPreset, TableShape) {
    const auto& all = ProxyPreset::all();
    // Stops the test on a wrong size, because the loop below indexes five entries.
    ASSERT_EQ(all.size(), 5);
    const ProxyPresetId ids[] = {ProxyPresetId::custom, ProxyPresetId::nordVpn, ProxyPresetId::pia,
                                 ProxyPresetId::torGuard, ProxyPresetId::privateVpn};
    const char16_t* labels[] = {u"Custom", u"NordVPN", u"PIA", u"TorGuard", u"PrivateVPN"};
    const qsizetype patternCounts[] = {0, 2, 1, 3, 2};
    for (int i = 0; i < 5; ++i) {
        const ProxyPreset& p = all.at(i);
        EXPECT_EQ(p.id, ids[i]);
        EXPECT_EQ(p.label, QString::fromUtf16(labels[i]));
        EXPECT_EQ(p.type, ProxyType::socks5);
        EXPECT_EQ(p.port, 1080);
        EXPECT_EQ(p.hostPatterns.size(), patternCounts[i]);
        EXPECT_EQ(p.credentialsUrl.has_value(), i != 0);
        for (const QString& pattern : p.hostPatterns)
            EXPECT_EQ(pattern, pattern.toLower());
        // Compares addresses: byId() must return a reference into the table itself, not a copy.
        EXPECT_EQ(&ProxyPreset::byId(ids[i]), &p);
        // Each provider's own server is recognised as that provider.
        EXPECT_EQ(ProxyPreset::matchHost(p.host).id, ids[i]);
    }
}

// A blank host or one that fits no pattern gives custom. Case and surrounding blanks are ignored,
// and a host with extra text in front of a pattern still matches.
TEST(ProxyPreset, MatchHost) {
    EXPECT_EQ(ProxyPreset::matchHost(u""_s).id, ProxyPresetId::custom);
    EXPECT_EQ(ProxyPreset::matchHost(u"   "_s).id, ProxyPresetId::custom);
    EXPECT_EQ(ProxyPreset::matchHost(u"proxy.my-own-host.example"_s).id, ProxyPresetId::custom);
    // The pattern is taken from the table rather than spelled out, which needs at least two
    // entries here and three for TorGuard below; TableShape fixes those counts.
    const QString nordPattern = ProxyPreset::byId(ProxyPresetId::nordVpn).hostPatterns.at(1);
    EXPECT_EQ(ProxyPreset::matchHost(u"  NL123."_s + nordPattern.toUpper() + u"  "_s).id,
              ProxyPresetId::nordVpn);
    const QString torGuardStealth = ProxyPreset::byId(ProxyPresetId::torGuard).hostPatterns.at(2);
    EXPECT_EQ(ProxyPreset::matchHost(u"x."_s + torGuardStealth).id, ProxyPresetId::torGuard);
}
