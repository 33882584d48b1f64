/*
 * Checks the JSON exchanged with the sync worker in both directions: SyncJob and SyncEvent values
 * are written and compared as text, and hand-written text is read back and checked field by field.
 * Small helpers parse a string and pass its root object to fromJson, so the cases can stay plain
 * strings. Reading a job forgives odd list and map entries but throws JsonFormatError when the
 * source or op is unusable, while reading an event throws on a value of the wrong type.
 */
#include "ingest/sync_worker/sync_job.h"

#include "base/json.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// Used both parsed and as raw text spliced after "source": in hand-written jobs, so it has to stay
// one complete JSON object.
const char* kSource = R"({"id":"s1","name":"Box","type":"xtream","createdAt":"2024-01-01T00:00:00.000Z",)"
                      R"("serverUrl":"http://127.0.0.1:1","username":"u","password":"p4ssw0rd"})";

// JsonFormatError passes through to the caller, which the refusal test relies on. The document is
// a local that outlives the fromJson call, so the root object is read while its document still
// exists.
SyncJob readJob(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return SyncJob::fromJson(doc.root().toObject());
}

SyncEvent readEvent(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return SyncEvent::fromJson(doc.root().toObject());
}

IptvSource xtreamSource() {
    const JsonDocument doc = JsonDocument::parse(kSource);
    return IptvSource::fromJson(doc.root().toObject());
}

TEST(SyncJobCodec, WritesKeysInProtocolOrderAndOnlyWhatIsSet) {
    SyncJob bare;
    bare.op = SyncOp::xtreamVod;
    bare.profileId = u"p1"_s;
    bare.source = xtreamSource();
    // The reason was never assigned, yet it is written as manual; empty maps and lists, the
    // trigger, the proxy and the deadlines leave no key at all. Comparing the whole text catches a
    // stray key as well as a changed order.
    EXPECT_EQ(bare.toJson(),
              std::string(R"({"v":1,"t":"job","op":"xtreamVod","reason":"manual","profileId":"p1",)"
                          R"("source":)") +
                  bare.source.toJson() + "}");

    SyncJob full = bare;
    full.op = SyncOp::xtreamLive;
    full.reason = SyncReason::deep;
    full.trigger = u"start-up"_s;
    // z.tv goes in before a.tv so that insertion order and sorted order differ. A map that sorted
    // its keys would fail both the text check and the keys() check after the round trip.
    full.epgDisplayNames.insert(u"z.tv"_s, u"Zed"_s);
    full.epgDisplayNames.insert(u"a.tv"_s, u"Ay"_s);
    full.preferredLiveQualities.insert(u"fam"_s, u"ch9"_s);
    full.liveCategories.append(IptvCategory({.id = u"7"_s, .name = u"News"_s}));
    full.epgUrls = {u"http://127.0.0.1/a.xml"_s};
    full.warmEpgUrls = {u"http://127.0.0.1/a.xml"_s};
    ProxySettings::Fields proxy;
    proxy.enabled = true;
    proxy.host = u"127.0.0.1"_s;
    proxy.port = 3128;
    proxy.password = u"pr0xyPass"_s;
    full.proxy = ProxySettings(proxy);
    full.epgDeadlines = SyncEpgDeadlines{1500, 2};
    const std::string text = full.toJson();
    const char* order[] = {R"("v":1)",
                           R"("t":"job")",
                           R"("op":"xtreamLive")",
                           R"("reason":"deep")",
                           R"("profileId")",
                           R"("source")",
                           R"("epgDisplayNames":{"z.tv":"Zed","a.tv":"Ay"})",
                           R"("preferredLiveQualities")",
                           R"("liveCategories")",
                           R"("epgUrls")",
                           R"("warmEpgUrls")",
                           R"("trigger":"start-up")",
                           R"("proxy":{)",
                           R"("epgDeadlines":{"feedMs":1500,"lowSpeedSeconds":2})"};
    // Each search starts where the previous match began, so a key that is present but written too
    // early is not found. For example, "v":1 matches at index 1, just after the brace, and
    // "t":"job" is then looked for from index 1 onwards.
    size_t at = 0;
    for (const char* key : order) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " after " << at << " in " << text;
        at = found;
    }
    // Works only while no value put into the job contains a space; a channel named "Zed One" would
    // fail here although the output is still compact.
    EXPECT_EQ(text.find(' '), std::string::npos) << "compact";

    // Round trip: every field comes back, the proxy with its password.
    const SyncJob back = readJob(text);
    EXPECT_EQ(back.op, SyncOp::xtreamLive);
    EXPECT_EQ(back.reason, SyncReason::deep);
    EXPECT_EQ(back.profileId, u"p1"_s);
    EXPECT_EQ(back.source.password(), std::optional<QString>(u"p4ssw0rd"_s));
    EXPECT_EQ(back.epgDisplayNames.keys(), (QStringList{u"z.tv"_s, u"a.tv"_s}));
    EXPECT_EQ(back.preferredLiveQualities.value(u"fam"_s), u"ch9"_s);
    ASSERT_EQ(back.liveCategories.size(), 1);
    EXPECT_EQ(back.liveCategories.first().name(), u"News"_s);
    EXPECT_EQ(back.trigger, u"start-up"_s);
    // Stops the test when the proxy is absent, because the next lines dereference it.
    ASSERT_TRUE(back.proxy.has_value());
    EXPECT_EQ(back.proxy->port(), 3128);
    EXPECT_EQ(back.proxy->password(), u"pr0xyPass"_s);
    EXPECT_EQ(back.epgDeadlines, (SyncEpgDeadlines{1500, 2}));
    // Deadlines that were not written come back as no value, not as a pair of zeros.
    EXPECT_FALSE(readJob(bare.toJson()).epgDeadlines.has_value());
}

TEST(SyncJobCodec, AnInactiveProxyIsNotWritten) {
    SyncJob job;
    job.source = xtreamSource();
    job.proxy = ProxySettings(); // disabled
    // The bare word is searched for, without quotes, so the source text must not contain it
    // either.
    EXPECT_EQ(job.toJson().find("proxy"), std::string::npos);
    EXPECT_FALSE(readJob(job.toJson()).proxy.has_value());
}

// Every case has a valid source and op, since those two are not read leniently. None of the
// table's cases carries v, t or profileId, so reading a job does not insist on them.
TEST(SyncJobCodec, ReadsLeniently) {
    const std::string source = kSource;
    struct Case {
        const char* name;
        std::string json;
        SyncReason reason;
        QStringList epgUrls;
    };
    // Of the four entries in the mixed epgUrls array two survive: " /a.xml " is trimmed to
    // "/a.xml" and the number 12 becomes "12", while the empty and the two-space entries vanish. A
    // bare string instead of an array gives an empty list, not a list of one.
    const Case cases[] = {
        {"missing reason", R"({"op":"xmltvEpg","source":)" + source + "}", SyncReason::manual, {}},
        {"unknown reason",
         R"({"op":"xmltvEpg","reason":"later","source":)" + source + "}",
         SyncReason::manual,
         {}},
        {"known reason",
         R"({"op":"xmltvEpg","reason":"idle","source":)" + source + "}",
         SyncReason::idle,
         {}},
        {"urls: numbers as text, blanks dropped, trimmed",
         R"({"op":"xmltvEpg","source":)" + source + R"(,"epgUrls":[" /a.xml ","",12,"  "]})",
         SyncReason::manual,
         {u"/a.xml"_s, u"12"_s}},
        {"urls not a list",
         R"({"op":"xmltvEpg","source":)" + source + R"(,"epgUrls":"/a.xml"})",
         SyncReason::manual,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyncJob job = readJob(c.json);
        EXPECT_EQ(job.reason, c.reason);
        EXPECT_EQ(job.epgUrls, c.epgUrls);
    }
    // In a map of strings, 1 is read as "1" and true as "true". The 3 among the categories is no
    // object and is skipped, leaving one category, and a numeric profileId is kept as its text.
    const SyncJob odd = readJob(
        R"({"op":"xtreamLive","source":)" + source +
        R"(,"epgDisplayNames":{"a":1,"b":true},"liveCategories":[{"id":"1","name":"N","kind":"live"},3],)"
        R"("profileId":7})");
    EXPECT_EQ(odd.epgDisplayNames.value(u"a"_s), u"1"_s);
    EXPECT_EQ(odd.epgDisplayNames.value(u"b"_s), u"true"_s);
    EXPECT_EQ(odd.liveCategories.size(), 1);
    EXPECT_EQ(odd.profileId, u"7"_s);
}

TEST(SyncJobCodec, RefusesJobsItCannotRun) {
    const std::string source = kSource;
    struct Case {
        const char* name;
        std::string json;
        QString message;
    };
    // The first row has two faults, and its message shows that the source is checked before the
    // op. A missing op is reported as an unknown op with an empty name, so that message ends right
    // after the colon and space.
    const Case cases[] = {
        {"source missing and op unknown", R"({"op":"nope"})", u"SyncJob missing source"_s},
        {"source not an object", R"({"op":"xmltvEpg","source":"s1"})", u"SyncJob missing source"_s},
        {"op unknown", R"({"op":"xtreamSeries","source":)" + source + "}", u"Unknown SyncOp: xtreamSeries"_s},
        {"op missing", R"({"source":)" + source + "}", u"Unknown SyncOp: "_s},
        {"source of an unknown type",
         R"({"op":"xmltvEpg","source":{"id":"x","name":"X","type":"gopher","createdAt":"2024-01-01"}})",
         u"Unknown IPTV source type: gopher"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readJob(c.json);
            // Reached only when readJob returns normally; without it, a job that was wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const JsonFormatError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(SyncEventCodec, WritesTheProtocolLines) {
    struct Case {
        SyncEvent event;
        const char* line;
    };
    // Zero and false are written out, as in sqlCount 0 and finalized false, whereas committed,
    // total, the fingerprints, failedFeeds and damaged appear only when they were given. The first
    // done row also shows that written is false when the argument is left out.
    const Case cases[] = {
        {SyncEvent::hello(), R"({"v":1,"t":"hello"})"},
        {SyncEvent::progress(u"live"_s, u"fetching"_s),
         R"({"v":1,"t":"progress","phase":"live","status":"fetching","finalized":false})"},
        {SyncEvent::progress(u"vod"_s, u"saved"_s, 10, 10, true),
         R"({"v":1,"t":"progress","phase":"vod","status":"saved","committed":10,"total":10,"finalized":true})"},
        {SyncEvent::done(false, 0), R"({"v":1,"t":"done","skipped":false,"sqlCount":0,"written":false})"},
        {SyncEvent::done(true, 5, u"fp"_s, u"ix"_s, false),
         R"({"v":1,"t":"done","skipped":true,"sqlCount":5,"fingerprint":"fp","indexFingerprint":"ix","written":false})"},
        {SyncEvent::done(false, 9, {}, {}, true, {u"http://127.0.0.1/b.xml"_s}),
         R"({"v":1,"t":"done","skipped":false,"sqlCount":9,"written":true,"failedFeeds":["http://127.0.0.1/b.xml"]})"},
        {SyncEvent::done(false, 3, {}, {}, true, {}, {u"epg_programs.db.damaged-20260101T000000Z"_s}),
         R"({"v":1,"t":"done","skipped":false,"sqlCount":3,"written":true,)"
         R"("damaged":["epg_programs.db.damaged-20260101T000000Z"]})"},
        {SyncEvent::errorEvent(u"boom"_s), R"({"v":1,"t":"error","error":"boom"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.event.toJson(), c.line);
    }
}

TEST(SyncEventCodec, ReadsBackWithTruncationAndStrictTypes) {
    const SyncEvent p =
        readEvent(R"({"t":"progress","phase":"live","status":"saving","committed":12.9,"total":40})");
    // The fraction is cut off, not rounded: 12.9 gives 12, not 13.
    EXPECT_EQ(p.committed, std::optional<int64_t>(12));
    EXPECT_EQ(p.total, std::optional<int64_t>(40));
    // The line had no finalized key, and the reader keeps that apart from an explicit false.
    EXPECT_FALSE(p.finalized.has_value());

    const SyncEvent d =
        readEvent(R"({"t":"done","skipped":false,"sqlCount":3,"written":true,"failedFeeds":["u1"]})");
    EXPECT_EQ(d.failedFeeds, QStringList{u"u1"_s});
    EXPECT_EQ(readEvent(R"({"t":"done","sqlCount":3})").failedFeeds, QStringList());
    EXPECT_EQ(readEvent(R"({"t":"done","sqlCount":3,"damaged":["a.damaged-1","b.damaged-2"]})").damaged,
              (QStringList{u"a.damaged-1"_s, u"b.damaged-2"_s}));
    EXPECT_EQ(readEvent(R"({"t":"done","sqlCount":3})").damaged, QStringList());
    // A line without t reads as an event with an empty type instead of throwing, so a caller has
    // to look at t before using the rest.
    EXPECT_EQ(readEvent(R"({"v":1})").t, QString());

    // Each line has one value of the wrong type: quoted text for a boolean or a number, 1 for a
    // boolean, an object for text, and a lone string for a list. The last one differs from jobs,
    // where a string in place of epgUrls reads as an empty list.
    const char* unreadable[] = {
        R"({"t":"progress","finalized":"false"})",
        R"({"t":"progress","committed":"3"})",
        R"({"t":"done","skipped":1})",
        R"({"t":"error","error":{"text":"x"}})",
        R"({"t":"done","damaged":"epg_programs.db.damaged-1"})",
    };
    for (const char* line : unreadable) {
        SCOPED_TRACE(line);
        EXPECT_THROW(readEvent(line), JsonFormatError);
    }
}

} // namespace
} // namespace zelv
