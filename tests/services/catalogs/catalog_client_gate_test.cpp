/*
 * Runs tables of inputs through the catalog gate functions and compares each answer with a fixed
 * one. Gates are parsed from small JSON objects and judged against hand-made client profiles, so a
 * row needs only a JSON string, a profile and the expected mismatch or refusal text. Version
 * ordering comes first because the minimum-version check and the version gate follow the same
 * rules. The last test goes the other way and turns a profile into the headers and query
 * parameters sent to a catalog.
 */
#include "services/catalogs/catalog_client_gate.h"
#include "services/catalogs/catalog_client_identity.h"

#include "base/json.h"
#include "foundation/host/desktop_ui.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

CatalogClientProfile profile(std::optional<QString> version, QString platform, QString device,
                             QStringList caps) {
    return {.appVersion = std::move(version),
            .platform = std::move(platform),
            .device = std::move(device),
            .capabilities = std::move(caps)};
}

// The text must hold a JSON object. The gate outlives the parsed document, which ends with this
// function, so it must own what it reads from it.
CatalogClientGate gateOf(const std::string& json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return CatalogClientGate::fromJson(doc.root().toObject());
}

// Holds both capabilities, so wherever a table below expects this profile to be refused, the cause
// is platform or version.
const CatalogClientProfile kDesktop =
    profile(u"1.4.0"_s, u"linux"_s, u"desktop"_s, {u"torrents"_s, u"downloads"_s});

} // namespace

TEST(CatalogClientGate, Versions) {
    const struct {
        QString a, b;
        // 1 when a is later, -1 when b is, 0 when they rank the same. Parts compare as numbers
        // (1.10 is after 1.9, build 12 after build 5), a missing part counts as zero and a suffix
        // such as -beta is ignored. The operands are not interchangeable: a build counts only if b
        // has one, so 1.2.3+7 equals 1.2.3 while 1.2.3 ranks below 1.2.3+1.
        int sign;
    } cases[] = {
        {u"1.2"_s, u"1.2.0"_s, 0},     {u"1.10"_s, u"1.9"_s, 1},       {u"1.3.0-beta"_s, u"1.3.0"_s, 0},
        {u"1.2.3+7"_s, u"1.2.3"_s, 0}, {u"1.2.3"_s, u"1.2.3+1"_s, -1}, {u"1.2.3+5"_s, u"1.2.3+12"_s, -1},
        {u"2"_s, u"1.99.99"_s, 1},     {u"x.y"_s, u"0"_s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.a + u" vs " + c.b).toStdString());
        const int got = compareZelvVersions(c.a, c.b);
        // Reduces the result to its sign, so the comparison may return a value of any size.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }
}

TEST(CatalogClientGate, MinimumVersions) {
    const struct {
        // An absent app version passes even a minimum of 99, and a minimum without a number, such
        // as "latest", refuses nobody.
        std::optional<QString> app;
        QString minimum;
        bool refused;
    } cases[] = {
        {u"1.4.0"_s, u"1.4.0-beta"_s, false},  {u"1.3.9"_s, u"1.4.0-beta"_s, true},
        {u"1.4.0+59"_s, u"1.4.0+60"_s, true},  {u"1.4.0"_s, u"1.4.0+60"_s, true},
        {u"1.4.0+60"_s, u"1.4.0+60"_s, false}, {u"1.4.1"_s, u"1.4.0+60"_s, false},
        {std::nullopt, u"99"_s, false},        {u"1.0"_s, u"latest"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum.toStdString());
        if (c.refused)
            EXPECT_THROW(ensureCatalogMinVersion(c.app, c.minimum), CatalogMinVersionException);
        else
            EXPECT_NO_THROW(ensureCatalogMinVersion(c.app, c.minimum));
    }
    // The minimum is a JSON number here and must print as plain 2. The major part decides first,
    // so 1.9.3 is refused in spite of its build 120.
    try {
        ensureCatalogMinVersion(
            u"1.9.3+120"_s,
            catalogMinVersionFromJson(JsonDocument::parse(R"({"minVersion":2})").root().toObject()));
        // Without this the test would pass when nothing is thrown, as the only expectation sits in
        // the handler.
        ADD_FAILURE();
    } catch (const CatalogMinVersionException& e) {
        EXPECT_EQ(
            e.message(),
            u"This catalog requires ZELV 2 or later (this app is 1.9.3+120). Update ZELV to continue."_s);
    }
}

TEST(CatalogClientGate, PlatformAndCapabilityGates) {
    const CatalogClientProfile androidTv = profile(u"1.0"_s, u"android"_s, u"tv"_s, {});
    // A blank platform and no device leave nothing to match, and such a profile passes even an
    // ios-only gate.
    const CatalogClientProfile blank = profile(u"1.0"_s, u" "_s, QString(), {});
    const CatalogClientProfile noTorrents = profile(u"1.0"_s, u"linux"_s, u"desktop"_s, {});
    const struct {
        const char* name;
        // Platforms may be a list or one text split at commas, bars and slashes. An android gate
        // that requires p2p also admits a desktop able to play torrents, but naming tv beside
        // android ends that exception. A requirement such as 4k refuses nobody by itself.
        std::string gate;
        CatalogClientProfile who;
        // Empty means accepted. When several checks fail, version is reported first: the last row
        // misses both version 9 and ios.
        std::optional<CatalogClientMismatch> mismatch;
    } cases[] = {
        {"android tv by name", R"({"platforms":["Android TV"]})", androidTv, std::nullopt},
        {"fire tv", R"({"platforms":"Fire TV"})", androidTv, std::nullopt},
        {"desktop exception", R"({"platforms":"android","requires":"p2p"})", kDesktop, std::nullopt},
        {"not with a tv", R"({"platforms":"android,tv","requires":"p2p"})", kDesktop,
         CatalogClientMismatch::platform},
        {"three platforms", R"({"platforms":"windows|linux/macos"})", kDesktop, std::nullopt},
        {"ios only", R"({"platforms":"ios"})", kDesktop, CatalogClientMismatch::platform},
        {"blank profile", R"({"platforms":"ios"})", blank, std::nullopt},
        {"downloads lacking", R"({"requires":["downloads","4k"]})", noTorrents,
         CatalogClientMismatch::capability},
        {"never enforced", R"({"requires":"4k"})", noTorrents, std::nullopt},
        {"version first", R"({"minVersion":"9","platforms":"ios"})", kDesktop,
         CatalogClientMismatch::version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalogClientMismatch(gateOf(c.gate), c.who), c.mismatch);
    }
    EXPECT_FALSE(catalogClientMismatch(gateOf(R"({"platforms":"ios"})"), std::nullopt));
}

TEST(CatalogClientGate, RefusalMessages) {
    const CatalogClientProfile noCaps = profile(u"1.0"_s, u"linux"_s, u"desktop"_s, {});
    const struct {
        std::string gate;
        CatalogClientProfile who;
        // The text lists more than what caused the refusal: 4k is never enforced, yet it appears
        // beside downloads. A lacking torrent capability is worded as torrent playback and then
        // stands alone. An empty platform is left out, giving "(tv)" without a stray space.
        QString message;
    } cases[] = {
        {R"({"platforms":"ios"})", kDesktop,
         u"This catalog is not available on this device (linux desktop)."_s},
        {R"({"requires":["downloads","4k"]})", noCaps,
         u"This catalog needs downloads, 4k, which is not available on this device."_s},
        {R"({"requires":["magnet","4k"]})", noCaps,
         u"This catalog needs torrent playback, which is not available on this device."_s},
        {R"({"platforms":"ios"})", profile(u"1.0"_s, QString(), u"tv"_s, {}),
         u"This catalog is not available on this device (tv)."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            ensureCatalogClientSupported(gateOf(c.gate), c.who);
            ADD_FAILURE();
        } catch (const CatalogUnsupportedException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(CatalogClientGate, ListsKeysAndTorrentAddresses) {
    const auto list = [](const std::string& json) {
        return catalogStringListFromJson(JsonDocument::parse(json).root().toObject().value("v"));
    };
    // Entries are trimmed, empty ones dropped, and numbers and booleans turned into text. A bare
    // number in place of the list gives an empty list, though the same number inside a list is
    // kept.
    EXPECT_EQ(list(R"({"v":[" a ",1,"",true]})"), (QStringList{u"a"_s, u"1"_s, u"true"_s}));
    EXPECT_EQ(list(R"({"v":"a, b|c/ "})"), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_TRUE(list(R"({"v":5})").isEmpty());

    // Three of the five entries remain, and the numeric id 7 becomes the key "7". Of the two
    // sources called a, the later one has no gate and replaces the ios one.
    const QList<CatalogNamedSourceGate> named = catalogNamedSourcesFromJson(
        JsonDocument::parse(
            R"({"v":[{"id":7},{"id":" ","key":"k"},{"id":"a","platforms":"ios"},{"id":"a"},3]})")
            .root()
            .toObject()
            .value("v"));
    ASSERT_EQ(named.size(), 3);
    EXPECT_EQ(named[0].key, u"7"_s);
    EXPECT_TRUE(catalogNamedSourceGates(named).value(u"a"_s).isEmpty()) << "the later source counts";

    const struct {
        QString url;
        // Scheme and extension match in either case, and a local path counts too. Only the path is
        // looked at, so .torrent inside a query string does not.
        bool torrents;
    } urls[] = {{u"MAGNET:?xt=urn:btih:1"_s, true},
                {u"http://h/a.TORRENT"_s, true},
                {u"http://h/a.mp4?f=b.torrent"_s, false},
                {u"/srv/x.torrent"_s, true},
                {u"http://h/a.mkv"_s, false}};
    for (const auto& u : urls)
        EXPECT_EQ(playUrlRequiresTorrents(u.url), u.torrents) << u.url.toStdString();
}

TEST(CatalogClientIdentity, TheDeviceAndItsWireForm) {
    // Forces desktop mode so that the device does not depend on the session running the test. It
    // is cleared straight after the call, so later tests in the same process do not inherit it.
    DesktopUi::setEnabledOverride(true);
    const CatalogClientProfile me = catalogClientProfileForDevice(u"2.1.0+7"_s);
    DesktopUi::setEnabledOverride(std::nullopt);
    EXPECT_EQ(me.platform, u"linux"_s);
    EXPECT_EQ(me.device, u"desktop"_s);
    EXPECT_TRUE(me.capabilities.contains(u"downloads"_s));

    // Two spellings of torrents collapse into one, offline is sent as downloads and the blank
    // entry disappears, so four capabilities leave as two. The version is trimmed.
    const CatalogClientProfile p =
        profile(u" 1.0 "_s, u"linux"_s, u"desktop"_s, {u"torrent"_s, u"Torrents"_s, u"offline"_s, u" "_s});
    const HttpHeaders h = catalogClientHttpHeaders(p);
    EXPECT_EQ(h.value(u"X-ZELV-Version"), u"1.0"_s);
    EXPECT_EQ(h.value(u"X-ZELV-Platform"), u"linux"_s);
    EXPECT_EQ(h.value(u"X-ZELV-Capabilities"), u"torrents,downloads"_s);
    QStringList keys;
    for (const auto& [k, v] : catalogClientQueryParameters(p))
        keys << k + u'=' + v;
    // Compares whole lists, so the order of the parameters is fixed as well as their values.
    EXPECT_EQ(keys, (QStringList{u"zelv_version=1.0"_s, u"zelv_platform=linux"_s, u"zelv_device=desktop"_s,
                                 u"zelv_capabilities=torrents,downloads"_s}));
    // Unknown fields are left out rather than sent as empty headers.
    EXPECT_TRUE(catalogClientHttpHeaders(profile(std::nullopt, QString(), QString(), {})).isEmpty());
}
