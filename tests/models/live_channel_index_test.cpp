#include "models/live_channel_index.h"

#include "base/json.h"
#include "models/iptv/live_channel_index_builder.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

LiveChannelIndex read(const char* json) {
    return LiveChannelIndex::fromJson(JsonDocument::parse(json).root().toObject());
}

LiveChannelIndex sample() {
    LiveChannelIndex::Data d;
    d.fingerprint = QStringLiteral("fp-1");
    d.allIds = {QStringLiteral("tf1-fhd"), QStringLiteral("m6"), QStringLiteral("arte")};
    // Groups in order of first appearance, not sorted.
    d.idsByGroup.insert(QStringLiteral("News"), {QStringLiteral("tf1-fhd"), QStringLiteral("arte")});
    d.idsByGroup.insert(QStringLiteral("Entertainment"), {QStringLiteral("m6")});
    d.variantCountById.insert(QStringLiteral("tf1-fhd"), 2);
    d.variantCountById.insert(QStringLiteral("m6"), 1);
    d.variantCountById.insert(QStringLiteral("arte"), 1);
    d.familyByChannelId.insert(QStringLiteral("tf1-hd"), QStringLiteral("src|tf1"));
    d.familyByChannelId.insert(QStringLiteral("tf1-fhd"), QStringLiteral("src|tf1"));
    d.variantIdsByFamily.insert(QStringLiteral("src|tf1"),
                                {QStringLiteral("tf1-fhd"), QStringLiteral("tf1-hd")});
    return LiveChannelIndex(std::move(d));
}

constexpr const char* kSampleJson = R"({"fingerprint":"fp-1","allIds":["tf1-fhd","m6","arte"],)"
                                    R"("idsByGroup":{"News":["tf1-fhd","arte"],"Entertainment":["m6"]},)"
                                    R"("variantCountById":{"tf1-fhd":2,"m6":1,"arte":1},)"
                                    R"("familyByChannelId":{"tf1-hd":"src|tf1","tf1-fhd":"src|tf1"},)"
                                    R"("variantIdsByFamily":{"src|tf1":["tf1-fhd","tf1-hd"]}})";

} // namespace

TEST(LiveChannelIndex, JsonRoundTripKeepsOrder) {
    const LiveChannelIndex index = sample();
    EXPECT_EQ(index.toJson(), kSampleJson);
    const LiveChannelIndex back = read(kSampleJson);
    EXPECT_EQ(back.toJson(), kSampleJson);
    EXPECT_EQ(back.idsByGroup().keys(),
              (QStringList{QStringLiteral("News"), QStringLiteral("Entertainment")}));
    EXPECT_EQ(back.variantIdsByFamily(), index.variantIdsByFamily());
}

TEST(LiveChannelIndex, EmptyIndexWritesEveryKey) {
    EXPECT_EQ(LiveChannelIndex().toJson(),
              R"({"fingerprint":"","allIds":[],"idsByGroup":{},)"
              R"("variantCountById":{},"familyByChannelId":{},"variantIdsByFamily":{}})");
    const LiveChannelIndex empty = read("{}");
    EXPECT_TRUE(empty.fingerprint().isEmpty());
    EXPECT_TRUE(empty.allIds().isEmpty());
    EXPECT_TRUE(empty.idsByGroup().isEmpty());
}

TEST(LiveChannelIndex, LenientReader) {
    struct Case {
        const char* json;
        const char* expected; // the index written back
    };
    const Case cases[] = {
        // Numbers and other values in id lists become their texts; empty texts are dropped.
        {R"({"fingerprint":42,"allIds":[1,"",2.5,true,null," "]})",
         R"({"fingerprint":"42","allIds":["1","2.5","true","null"," "],"idsByGroup":{},"variantCountById":{},)"
         R"("familyByChannelId":{},"variantIdsByFamily":{}})"},
        {R"({"fingerprint":null,"allIds":"a,b"})",
         R"({"fingerprint":"","allIds":[],"idsByGroup":{},"variantCountById":{},)"
         R"("familyByChannelId":{},"variantIdsByFamily":{}})"},
        // Counts: numbers truncated, texts parsed, anything else 1; empty keys dropped.
        {R"({"variantCountById":{"a":"3","b":"x","c":2.7,"d":-2.7,"e":" 4 ","f":true,"g":null,"":5,"h":"2.5"}})",
         R"({"fingerprint":"","allIds":[],"idsByGroup":{},)"
         R"("variantCountById":{"a":3,"b":1,"c":2,"d":-2,"e":4,"f":1,"g":1,"h":1},)"
         R"("familyByChannelId":{},"variantIdsByFamily":{}})"},
        // Families: empty key or empty value text dropped; non-texts in text form.
        {R"({"familyByChannelId":{"a":"","b":"fam","":"fam","c":7}})",
         R"({"fingerprint":"","allIds":[],"idsByGroup":{},"variantCountById":{},)"
         R"("familyByChannelId":{"b":"fam","c":"7"},"variantIdsByFamily":{}})"},
        // Maps that are not objects are empty; member lists that are not arrays are empty.
        {R"({"idsByGroup":["News"],"variantIdsByFamily":{"f":"a","g":[3,""],"":["x"]},"familyByChannelId":[]})",
         R"({"fingerprint":"","allIds":[],"idsByGroup":{},"variantCountById":{},)"
         R"("familyByChannelId":{},"variantIdsByFamily":{"f":[],"g":["3"]}})"},
        // Counts in another order than the listed ids, non-ASCII ids, repeated family keys.
        {R"({"allIds":["b","\u00e9t\u00e9","a","c"],"variantCountById":{"a":1,"b":2,"\u00e9t\u00e9":3,"c":4},)"
         R"("familyByChannelId":{"x":"f","y":"f","z":"","w":"f","v":"g\u00e9","u":"g\u00e9"}})",
         R"({"fingerprint":"","allIds":["b","été","a","c"],"idsByGroup":{},)"
         R"("variantCountById":{"a":1,"b":2,"été":3,"c":4},)"
         R"("familyByChannelId":{"x":"f","y":"f","w":"f","v":"gé","u":"gé"},"variantIdsByFamily":{}})"},
        // One text named in several sections, as key and as value, in text and number form.
        {R"({"allIds":["a","\u00e9"],"idsByGroup":{"\u00e9":["\u00e9","a",1]},)"
         R"("familyByChannelId":{"a":"\u00e9","1":"a"},"variantIdsByFamily":{"a":["1","a"],"\u00e9":["\u00e9"]}})",
         R"({"fingerprint":"","allIds":["a","é"],"idsByGroup":{"é":["é","a","1"]},"variantCountById":{},)"
         R"("familyByChannelId":{"a":"é","1":"a"},"variantIdsByFamily":{"a":["1","a"],"é":["é"]}})"},
        // A duplicate key: the later value wins, in the first one's place.
        {R"({"idsByGroup":{"A":["1"],"B":["2"],"A":["3"]}})",
         R"({"fingerprint":"","allIds":[],"idsByGroup":{"A":["3"],"B":["2"]},"variantCountById":{},)"
         R"("familyByChannelId":{},"variantIdsByFamily":{}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.json).toJson(), c.expected) << c.json;
}

TEST(LiveChannelIndex, IdsForGroup) {
    const LiveChannelIndex index = sample();
    EXPECT_EQ(index.idsForGroup(QString()), index.allIds());
    EXPECT_EQ(index.idsForGroup(QStringLiteral("News")),
              (QStringList{QStringLiteral("tf1-fhd"), QStringLiteral("arte")}));
    EXPECT_TRUE(index.idsForGroup(QStringLiteral("Sports")).isEmpty());
    EXPECT_TRUE(index.idsForGroup(QStringLiteral(" News")).isEmpty()); // not trimmed
    EXPECT_EQ(index.variantCountById().value(QStringLiteral("tf1-fhd")), 2);
    EXPECT_EQ(index.familyByChannelId().find(QStringLiteral("m6")), nullptr);
}

// A large document (the maps indexed, ids shared between sections) gives back the index that was
// written, non-ASCII and repeated ids included; a section given twice is read as its later one.
TEST(LiveChannelIndex, ALargeDocumentReadsBackAsWritten) {
    QList<LiveIndexRow> rows;
    for (int i = 0; i < 40000; ++i) {
        static const char16_t* const kTags[] = {u" HD", u" FHD", u" 4K", u""};
        LiveIndexRow r;
        r.id = (i % 11 == 0 ? QStringLiteral("\u00e9") : QStringLiteral("c")) +
               QString::number(i % 97 == 0 ? i / 2 : i);
        r.title = QStringLiteral("Chan ") + QString::number(i / 3) + QString::fromUtf16(kTags[i % 4]);
        r.group = QStringLiteral("G") + QString::number(i % 13);
        if (i % 7 != 0) r.sourceId = QStringLiteral("s");
        rows.append(std::move(r));
    }
    const LiveChannelIndex built = buildLiveChannelIndex(rows, {}, QStringLiteral("fp"));
    ASSERT_GT(built.familyByChannelId().size(), 20000);
    const std::string json = built.toJson();
    const LiveChannelIndex back = read(json.c_str());
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.fingerprint(), QStringLiteral("fp"));
    for (const auto& [id, family] : built.familyByChannelId())
        ASSERT_EQ(back.familyByChannelId().value(id), family) << id.toStdString();
    for (const QString& id : built.allIds())
        ASSERT_EQ(back.variantCountById().value(id, -1), built.variantCountById().value(id))
            << id.toStdString();

    std::string twice = json;
    twice.insert(twice.size() - 1, R"(,"idsByGroup":{"G1":["x"],"G0":["y"],"G1":["z"]})");
    const LiveChannelIndex again = read(twice.c_str());
    EXPECT_EQ(again.idsByGroup().entries(),
              (QList<std::pair<QString, QStringList>>{{QStringLiteral("G1"), {QStringLiteral("z")}},
                                                      {QStringLiteral("G0"), {QStringLiteral("y")}}}));
    EXPECT_EQ(again.variantIdsByFamily(), built.variantIdsByFamily());
}
