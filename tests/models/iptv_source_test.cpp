#include "models/iptv_source.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

struct Parsed {
    explicit Parsed(const std::string& text) : doc(JsonDocument::parse(text)) {}
    JsonObject object() const { return doc.root().toObject(); }
    JsonDocument doc;
};

std::optional<IptvSource> tryRead(const std::string& text) {
    return IptvSource::tryFromJson(Parsed(text).object());
}

// A minimal stored source with extra members spliced in before the closing brace.
std::string sourceJson(const std::string& type, const std::string& extra = {}) {
    return R"({"id":"s1","name":"Main","type":")" + type + R"(","createdAt":"2024-05-01T10:20:30.000")" +
           extra + "}";
}

IptvSource make(IptvSourceType type, IptvSource::Fields f = {}) {
    f.id = u"id"_s;
    f.name = u"n"_s;
    f.type = type;
    f.createdAt = DateTime::utc(2024, 1, 1);
    return IptvSource(std::move(f));
}

} // namespace

TEST(IptvSourceType, NamesFlagsAndDiagnostics) {
    struct Row {
        IptvSourceType type;
        const char16_t* name;
        bool canAttachEpg, supportsLive, isMediaServer;
    };
    const Row rows[] = {
        {IptvSourceType::m3u, u"m3u", true, true, false},
        {IptvSourceType::xtream, u"xtream", true, true, false},
        {IptvSourceType::stalker, u"stalker", true, true, false},
        {IptvSourceType::custom, u"custom", false, true, false},
        {IptvSourceType::jellyfin, u"jellyfin", true, true, true},
        {IptvSourceType::emby, u"emby", true, true, true},
        {IptvSourceType::plex, u"plex", true, true, true},
        {IptvSourceType::xmltv, u"xmltv", false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.name).toStdString());
        EXPECT_EQ(toName(r.type), QString::fromUtf16(r.name));
        EXPECT_EQ(iptvSourceTypeFromName(r.name), r.type);
        EXPECT_EQ(canAttachEpg(r.type), r.canAttachEpg);
        EXPECT_EQ(supportsLive(r.type), r.supportsLive);
        EXPECT_EQ(isMediaServer(r.type), r.isMediaServer);
    }
    EXPECT_FALSE(iptvSourceTypeFromName(u"Xtream"));
    EXPECT_EQ(toDiagnosticString(IptvSourceType::xtream), u"IptvSourceType.xtream"_s);
}

TEST(IptvSource, FullRecordWritesKeysInOrderAndReadsBack) {
    IptvSource::Fields f;
    f.id = u"s1"_s;
    f.name = u"Main \"TV\""_s;
    f.type = IptvSourceType::plex;
    f.createdAt = DateTime::local(2024, 5, 1, 10, 20, 30, 123);
    f.playlistUrl = u"http://p/list.m3u"_s;
    f.epgUrl = u"http://g/epg.xml"_s;
    f.epgSourceId = u"g1"_s;
    f.epgEnabled = false;
    f.serverUrl = u"http://plex:32400"_s;
    f.alternateServerUrl = u"http://alt:32400"_s;
    f.extraServerUrls = {u"http://a"_s, u"http://b"_s};
    f.username = u"me"_s;
    f.password = u"pw"_s;
    f.plexAccountToken = u"tok"_s;
    f.lastSyncedAt = DateTime::utc(2024, 6, 1, 8, 0, 0, 5, 7);
    f.channelCount = 12;
    f.vodCount = 5000000000;
    f.catalogVersion = 2;
    f.catalogCapabilities = {u"search"_s};
    f.catalogItemCount = 9;
    f.enabled = false;
    f.vodEnabled = false;
    f.color = u"#aabbcc"_s;
    f.vastUrl = u"https://ads.example/vast"_s;
    const IptvSource s(f);

    const std::string expected =
        R"({"id":"s1","name":"Main \"TV\"","type":"plex","createdAt":"2024-05-01T10:20:30.123",)"
        R"("playlistUrl":"http://p/list.m3u","epgUrl":"http://g/epg.xml","epgSourceId":"g1","epgEnabled":false,)"
        R"("serverUrl":"http://plex:32400","alternateServerUrl":"http://alt:32400",)"
        R"("extraServerUrls":["http://a","http://b"],"username":"me","password":"pw","plexAccountToken":"tok",)"
        R"("lastSyncedAt":"2024-06-01T08:00:00.005007Z","lastVodSyncedAt":null,"channelCount":12,)"
        R"("vodCount":5000000000,"catalogVersion":2,"catalogCapabilities":["search"],"catalogItemCount":9,)"
        R"("enabled":false,"vodEnabled":false,"color":"#aabbcc","vastUrl":"https://ads.example/vast"})";
    EXPECT_EQ(s.toJson(), expected);

    const IptvSource back = IptvSource::fromJson(Parsed(expected).object());
    EXPECT_EQ(back.toJson(), expected);
    EXPECT_FALSE(back.createdAt().isUtc());
    EXPECT_TRUE(back.lastSyncedAt()->isUtc());
    EXPECT_EQ(back.plexAccountToken(), u"tok"_s);
}

TEST(IptvSource, SparseRecordWritesNullsAndLeavesOutEmptyExtras) {
    const IptvSource s = make(IptvSourceType::m3u, {.plexAccountToken = u""_s});
    const std::string json = s.toJson();
    EXPECT_EQ(json.find("extraServerUrls"), std::string::npos);
    EXPECT_EQ(json.find("plexAccountToken"), std::string::npos);
    EXPECT_NE(json.find(R"("password":null)"), std::string::npos);
    EXPECT_NE(json.find(R"("color":null,"vastUrl":null})"), std::string::npos);
    EXPECT_NE(json.find(R"("catalogCapabilities":[],"catalogItemCount":null)"), std::string::npos);
    // An absent VAST URL stays absent through a round trip.
    EXPECT_FALSE(IptvSource::fromJson(Parsed(json).object()).vastUrl());
}

TEST(IptvSource, SecretsCanBeLeftOutOfTheWrittenForm) {
    const IptvSource s =
        make(IptvSourceType::plex, {.username = u"me"_s, .password = u"pw"_s, .plexAccountToken = u"tok"_s});
    const std::string json = s.toJson(IptvSource::Secrets::omit);
    EXPECT_EQ(json.find("password"), std::string::npos);
    EXPECT_EQ(json.find("plexAccountToken"), std::string::npos);
    EXPECT_EQ(json.find("pw"), std::string::npos);
    EXPECT_NE(json.find(R"("username":"me","lastSyncedAt")"), std::string::npos);
    const IptvSource back = IptvSource::fromJson(Parsed(json).object());
    EXPECT_FALSE(back.password());
    EXPECT_FALSE(back.plexAccountToken());
}

TEST(IptvSource, MissingOptionalKeysTakeTheirDefaults) {
    const auto s = tryRead(sourceJson("xtream"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type(), IptvSourceType::xtream);
    EXPECT_TRUE(s->epgEnabled());
    EXPECT_TRUE(s->enabled());
    EXPECT_TRUE(s->vodEnabled());
    EXPECT_EQ(s->channelCount(), 0);
    EXPECT_EQ(s->vodCount(), 0);
    EXPECT_EQ(s->catalogVersion(), 1);
    EXPECT_TRUE(s->extraServerUrls().isEmpty());
    EXPECT_TRUE(s->catalogCapabilities().isEmpty());
    EXPECT_FALSE(s->catalogItemCount());
    EXPECT_FALSE(s->lastSyncedAt());
    EXPECT_FALSE(s->password());
    EXPECT_EQ(s->createdAt(), DateTime::local(2024, 5, 1, 10, 20, 30));
}

TEST(IptvSource, UnknownOrMissingTypeGivesNoSource) {
    EXPECT_FALSE(tryRead(sourceJson("mpeg")));
    EXPECT_FALSE(tryRead(sourceJson("Xtream")));
    // The type is read first: without it the other defects don't matter.
    EXPECT_FALSE(tryRead(R"({"name":5})"));
    EXPECT_FALSE(tryRead(R"({"type":null})"));

    try {
        IptvSource::fromJson(Parsed(sourceJson("mpeg")).object());
        FAIL() << "no error";
    } catch (const JsonFormatError& e) {
        EXPECT_EQ(e.message(), u"Unknown IPTV source type: mpeg"_s);
    }
    try {
        IptvSource::fromJson(Parsed(R"({"id":"x"})").object());
        FAIL() << "no error";
    } catch (const JsonFormatError& e) {
        EXPECT_EQ(e.message(), u"Unknown IPTV source type: null"_s);
    }
}

TEST(IptvSource, DefectsFailTheWholeRecord) {
    const std::string cases[] = {
        R"({"type":7,"id":"s","name":"n","createdAt":"2024-01-01"})",
        R"({"type":"m3u","name":"n","createdAt":"2024-01-01"})",
        R"({"type":"m3u","id":"s","createdAt":"2024-01-01"})",
        R"({"type":"m3u","id":5,"name":"n","createdAt":"2024-01-01"})",
        R"({"type":"m3u","id":"s","name":"n"})",
        R"({"type":"m3u","id":"s","name":"n","createdAt":"yesterday"})",
        sourceJson("m3u", R"(,"playlistUrl":5)"),
        sourceJson("m3u", R"(,"password":true)"),
        sourceJson("m3u", R"(,"epgEnabled":"true")"),
        sourceJson("m3u", R"(,"enabled":1)"),
        sourceJson("m3u", R"(,"vodEnabled":"no")"),
        sourceJson("m3u", R"(,"channelCount":"12")"),
        sourceJson("m3u", R"(,"catalogItemCount":"3")"),
        sourceJson("m3u", R"(,"catalogCapabilities":"search")"),
        sourceJson("m3u", R"(,"lastSyncedAt":12)"),
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(tryRead(c), JsonFormatError);
    }
}

TEST(IptvSource, LenientFieldsNeverFail) {
    const auto s = tryRead(sourceJson(
        "custom",
        R"(,"lastSyncedAt":"not a date","lastVodSyncedAt":"","extraServerUrls":"http://x","color":5,)"
        R"("vastUrl":{"u":1},"channelCount":12.9,"vodCount":-3.7,"catalogItemCount":4.2,)"
        R"("catalogCapabilities":[1,"Search ",true,null])"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->lastSyncedAt());
    EXPECT_FALSE(s->lastVodSyncedAt());
    EXPECT_TRUE(s->extraServerUrls().isEmpty());
    EXPECT_FALSE(s->color());
    EXPECT_FALSE(s->vastUrl());
    EXPECT_EQ(s->channelCount(), 12);
    EXPECT_EQ(s->vodCount(), -3);
    EXPECT_EQ(s->catalogItemCount(), 4);
    EXPECT_EQ(s->catalogCapabilities(), (QStringList{u"1"_s, u"Search "_s, u"true"_s, u"null"_s}));
    EXPECT_TRUE(s->supportsCatalogSearch());
}

TEST(IptvSource, TextFieldsAreKeptUntrimmed) {
    const auto s =
        tryRead(sourceJson("xtream", R"(,"serverUrl":" http://x/ ","username":" Me ","password":" p ")"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->serverUrl(), u" http://x/ "_s);
    EXPECT_EQ(s->username(), u" Me "_s);
    EXPECT_EQ(s->password(), u" p "_s);
}

TEST(IptvSource, VastUrlReading) {
    struct Row {
        std::string members;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {R"(,"vastUrl":" https://ads.example/vast?x=1 ")", u"https://ads.example/vast?x=1"_s},
        {R"(,"vastUrl":"HTTP://Ads.Example/v")", u"HTTP://Ads.Example/v"_s},
        {R"(,"vastUrl":"ftp://ads.example/vast")", std::nullopt},
        {R"(,"vastUrl":"https://")", std::nullopt},
        {R"(,"vastUrl":"https:///path")", std::nullopt},
        {R"(,"vastUrl":"/local/vast.xml")", std::nullopt},
        {R"(,"vastUrl":"   ")", std::nullopt},
        {R"(,"vastUrl":7)", std::nullopt},
        {R"(,"vastUrl":null,"vast":"http://v.example/tag")", u"http://v.example/tag"_s},
        {R"(,"vast":"http://v.example/tag")", u"http://v.example/tag"_s},
        // A present but unusable vastUrl is not replaced by "vast".
        {R"(,"vastUrl":"ftp://x","vast":"http://v.example/tag")", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.members);
        const auto s = tryRead(sourceJson("m3u", r.members));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->vastUrl(), r.expected);
    }
}

TEST(IptvSource, ColorIsTrimmedAndBlankIsAbsent) {
    EXPECT_EQ(tryRead(sourceJson("m3u", R"(,"color":" #AABBCC ")"))->color(), u"#AABBCC"_s);
    EXPECT_FALSE(tryRead(sourceJson("m3u", R"(,"color":" \u00a0")"))->color());
    EXPECT_FALSE(tryRead(sourceJson("m3u", R"(,"color":true)"))->color());
}

TEST(IptvSource, ExtraServerUrlsAreTrimmedDedupedAndTextForms) {
    const auto s = tryRead(
        sourceJson("jellyfin",
                   R"(,"extraServerUrls":["http://a:8096/"," http://a:8096","  ",7,"/",null,"http://b//"])"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->extraServerUrls(), (QStringList{u"http://a:8096"_s, u"7"_s, u"null"_s, u"http://b/"_s}));
}

TEST(IptvSource, CopyWithReplacesNamedFieldsAndClears) {
    const IptvSource base = make(IptvSourceType::xtream, {.playlistUrl = u"p"_s,
                                                          .epgSourceId = u"g"_s,
                                                          .epgEnabled = false,
                                                          .serverUrl = u"http://s"_s,
                                                          .alternateServerUrl = u"http://alt"_s,
                                                          .password = u"pw"_s,
                                                          .color = u"#111111"_s,
                                                          .vastUrl = u"http://v"_s});
    const IptvSource same = base.copyWith({});
    EXPECT_EQ(same.toJson(), base.toJson());

    IptvSource::Changes c;
    c.name = u"Renamed"_s;
    c.channelCount = 42;
    c.lastSyncedAt = DateTime::utc(2024, 2, 2);
    c.color = u"#222222"_s;
    c.clearColor = true; // wins over the value
    c.vastUrl = u"http://v2"_s;
    c.clearAlternateServerUrl = true;
    const IptvSource changed = base.copyWith(c);
    EXPECT_EQ(changed.name(), u"Renamed"_s);
    EXPECT_EQ(changed.channelCount(), 42);
    EXPECT_EQ(changed.lastSyncedAt(), DateTime::utc(2024, 2, 2));
    EXPECT_FALSE(changed.color());
    EXPECT_EQ(changed.vastUrl(), u"http://v2"_s);
    EXPECT_FALSE(changed.alternateServerUrl());
    // Fields copyWith can't change, and those not named, stay.
    EXPECT_EQ(changed.type(), IptvSourceType::xtream);
    EXPECT_EQ(changed.playlistUrl(), u"p"_s);
    EXPECT_FALSE(changed.epgEnabled());
    EXPECT_EQ(changed.epgSourceId(), u"g"_s);
    EXPECT_EQ(changed.password(), u"pw"_s);
    EXPECT_EQ(changed.serverUrl(), u"http://s"_s);
    EXPECT_EQ(base.name(), u"n"_s); // the original is untouched

    IptvSource::Changes clear;
    clear.clearEpgSourceId = true;
    clear.clearVastUrl = true;
    const IptvSource cleared = base.copyWith(clear);
    EXPECT_FALSE(cleared.epgSourceId());
    EXPECT_FALSE(cleared.vastUrl());
}

TEST(IptvSource, NormalizeSourceEndpoint) {
    struct Row {
        std::optional<QString> in;
        QString out;
    };
    const Row rows[] = {
        {std::nullopt, u""_s},
        {u"   "_s, u""_s},
        {u" HTTP://Example.COM:80/Path/?username=Bob&password=x&Token=y "_s,
         u"http://example.com/Path?username=Bob"_s},
        {u"http://example.com/Path?username=Bob"_s, u"http://example.com/Path?username=Bob"_s},
        {u"https://h.example:443"_s, u"https://h.example"_s},
        {u"https://h.example:8443//"_s, u"https://h.example:8443"_s},
        {u"http://h.example:443/"_s, u"http://h.example:443"_s},
        {u"http://user:secret@h.example/x#frag"_s, u"http://h.example/x"_s},
        {u"http://h.example/get.php?pass=1&PWD=2&auth=3&access_token=4"_s, u"http://h.example/get.php"_s},
        {u"http://h.example/?"_s, u"http://h.example"_s},
        {u"http://h.example/a?b=1&a=2&b=3"_s, u"http://h.example/a?b=3&a=2"_s},
        {u"http://h.example/a?q=a+b%26c&e"_s, u"http://h.example/a?q=a+b%26c&e="_s},
        {u"http://[::1]:8080/x"_s, u"http://[::1]:8080/x"_s},
        {u"/Home/User/Lists/TV.m3u//"_s, u"/home/user/lists/tv.m3u"_s},
        {u"C:\\Lists\\TV.M3U"_s, u"c:\\lists\\tv.m3u"_s},
        {u"file:///Home/List.m3u"_s, u"file:///home/list.m3u"_s},
        {u"Bare-Word/"_s, u"bare-word"_s},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in.value_or(u"<absent>"_s).toStdString());
        EXPECT_EQ(normalizeSourceEndpoint(r.in), r.out);
    }
}

TEST(IptvSource, NormalizeMediaServerBase) {
    EXPECT_EQ(normalizeMediaServerBase(std::nullopt), u""_s);
    EXPECT_EQ(normalizeMediaServerBase(u" http://h:8096/ "_s), u"http://h:8096"_s);
    EXPECT_EQ(normalizeMediaServerBase(u"http://h//"_s), u"http://h/"_s);
    EXPECT_EQ(normalizeMediaServerBase(u"HTTP://H"_s), u"HTTP://H"_s);
}

TEST(IptvSource, DedupeKey) {
    struct Row {
        const char* label;
        IptvSource source;
        QString key;
    };
    const Row rows[] = {
        {"m3u without playlist", make(IptvSourceType::m3u), u""_s},
        {"xtream without server", make(IptvSourceType::xtream, {.username = u"u"_s}), u""_s},
        {"xmltv without guide", make(IptvSourceType::xmltv, {.playlistUrl = u"http://p"_s}), u""_s},
        {"m3u", make(IptvSourceType::m3u, {.playlistUrl = u"HTTP://P.example/list.m3u?token=1"_s}),
         u"m3u|http://p.example/list.m3u"_s},
        {"custom", make(IptvSourceType::custom, {.playlistUrl = u"https://c.example/"_s}),
         u"custom|https://c.example"_s},
        {"xmltv", make(IptvSourceType::xmltv, {.epgUrl = u"/guides/EPG.xml"_s}), u"xmltv|/guides/epg.xml"_s},
        {"xtream user",
         make(IptvSourceType::xtream, {.serverUrl = u"http://x.example:8080/"_s, .username = u" Bob "_s}),
         u"xtream|http://x.example:8080|bob"_s},
        {"stalker no user", make(IptvSourceType::stalker, {.serverUrl = u"http://x.example:8080"_s}),
         u"stalker|http://x.example:8080|"_s},
        {"plex",
         make(IptvSourceType::plex, {.serverUrl = u"https://plex.example:32400"_s, .username = u"A"_s}),
         u"plex|https://plex.example:32400|a"_s},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.source.dedupeKey(), r.key);
    }
    const IptvSource a =
        make(IptvSourceType::xtream, {.serverUrl = u"http://x.example"_s, .username = u"USER"_s});
    const IptvSource b =
        make(IptvSourceType::xtream, {.serverUrl = u"http://X.example/"_s, .username = u"  user "_s});
    const IptvSource c =
        make(IptvSourceType::stalker, {.serverUrl = u"http://x.example"_s, .username = u"user"_s});
    EXPECT_EQ(a.dedupeKey(), b.dedupeKey());
    EXPECT_NE(a.dedupeKey(), c.dedupeKey());
}

TEST(IptvSource, ServerUrlCandidates) {
    const IptvSource s =
        make(IptvSourceType::jellyfin,
             {.serverUrl = u"http://a:8096/"_s,
              .alternateServerUrl = u" http://a:8096"_s,
              .extraServerUrls = {u"http://b"_s, u""_s, u"http://a:8096"_s, u"http://c/"_s}});
    EXPECT_EQ(s.serverUrlCandidates(), (QStringList{u"http://a:8096"_s, u"http://b"_s, u"http://c"_s}));
    EXPECT_TRUE(make(IptvSourceType::emby).serverUrlCandidates().isEmpty());
}

TEST(IptvSource, SupportsCatalogSearch) {
    EXPECT_TRUE(make(IptvSourceType::custom, {.catalogCapabilities = {u"browse"_s, u" SEARCH "_s}})
                    .supportsCatalogSearch());
    EXPECT_FALSE(
        make(IptvSourceType::custom, {.catalogCapabilities = {u"searching"_s}}).supportsCatalogSearch());
    EXPECT_FALSE(make(IptvSourceType::m3u, {.catalogCapabilities = {u"search"_s}}).supportsCatalogSearch());
}

TEST(IptvSource, ContributesMergedXmltv) {
    struct Row {
        const char* label;
        IptvSource source;
        std::optional<QString> resolved;
        bool expected;
    };
    const auto guide = std::optional<QString>(u"http://g/epg.xml"_s);
    const Row rows[] = {
        {"disabled xmltv", make(IptvSourceType::xmltv, {.epgUrl = guide, .enabled = false}), guide, false},
        {"disabled m3u", make(IptvSourceType::m3u, {.enabled = false}), guide, false},
        {"disabled custom", make(IptvSourceType::custom, {.epgUrl = guide, .enabled = false}), guide, false},
        {"xmltv, guide off", make(IptvSourceType::xmltv, {.epgUrl = guide, .epgEnabled = false}),
         std::nullopt, true},
        {"xmltv without url", make(IptvSourceType::xmltv, {.epgUrl = u"  "_s}), guide, false},
        {"custom own url", make(IptvSourceType::custom, {.epgUrl = guide}), std::nullopt, true},
        {"custom resolved", make(IptvSourceType::custom), guide, true},
        {"custom blank resolved wins", make(IptvSourceType::custom, {.epgUrl = guide}), u" "_s, false},
        {"custom guide off", make(IptvSourceType::custom, {.epgUrl = guide, .epgEnabled = false}), guide,
         false},
        {"m3u resolved", make(IptvSourceType::m3u), guide, true},
        {"m3u own url only", make(IptvSourceType::m3u, {.epgUrl = guide}), std::nullopt, false},
        {"xtream guide off", make(IptvSourceType::xtream, {.epgEnabled = false}), guide, false},
        {"plex blank resolved", make(IptvSourceType::plex), u"  "_s, false},
        {"jellyfin resolved", make(IptvSourceType::jellyfin), guide, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.source.contributesMergedXmltv(r.resolved), r.expected);
    }
}
