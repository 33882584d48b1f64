// The sources export document as text: the key order and indentation, secrets only where the
// mode says, and the reading rules (what is refused, what is skipped).

#include "storage/stores/sources_export_text.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

IptvSource withSecrets(QString id) {
    IptvSource::Fields f;
    f.id = id;
    f.name = u"Panel "_s + id;
    f.type = IptvSourceType::xtream;
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.serverUrl = u"http://127.0.0.1:1/"_s + id;
    f.username = u"ann"_s;
    f.password = u"pw-"_s + id;
    f.plexAccountToken = u"tok-"_s + id;
    return IptvSource(std::move(f));
}

SourcesExportDocument made(SourcesSecretsMode mode, std::optional<QString> phrase = std::nullopt) {
    return runTask(SourcesExportDocument::create({withSecrets(u"a"_s), withSecrets(u"b"_s)}, mode, phrase,
                                                 DateTime::fromMicros(1740852245123456, true)));
}

std::optional<SourcesExportDocument> decoded(const char* text) {
    return tryDecodeSourcesExport(QByteArray(text));
}

} // namespace

TEST(SourcesExportJson, EncodesInTheFormatsOrderWithSecretsOnlyInPlaintext) {
    const QString omitted = encodeSourcesExport(made(SourcesSecretsMode::omitted));
    EXPECT_TRUE(omitted.startsWith(u"{\n  \"schema\": 1,\n  \"kind\": \"zelv-sources\",\n"
                                   u"  \"exportedAt\": \"2025-03-01T18:04:05.123456Z\",\n"
                                   u"  \"secretsMode\": \"omitted\",\n  \"sources\": [\n    {\n"_s))
        << omitted.left(300).toStdString();
    EXPECT_FALSE(omitted.contains(u"pw-a"_s));
    EXPECT_FALSE(omitted.contains(u"\"password\""_s));
    EXPECT_FALSE(omitted.contains(u"\"plexAccountToken\""_s));
    EXPECT_FALSE(omitted.contains(u"\"secrets\""_s));

    const QString encrypted = encodeSourcesExport(made(SourcesSecretsMode::encrypted, u"long phrase"_s));
    EXPECT_FALSE(encrypted.contains(u"pw-a"_s));
    EXPECT_FALSE(encrypted.contains(u"tok-b"_s));
    EXPECT_TRUE(encrypted.contains(
        u"\"secrets\": {\n    \"kdf\": \"pbkdf2-hmac-sha256\",\n    \"iterations\": 600000,"_s))
        << encrypted.right(400).toStdString();

    const QString plaintext = encodeSourcesExport(made(SourcesSecretsMode::plaintext));
    EXPECT_TRUE(plaintext.contains(u"\"password\": \"pw-a\""_s));
    EXPECT_TRUE(plaintext.contains(u"\"plexAccountToken\": \"tok-b\""_s));
}

TEST(SourcesExportJson, ReadsBackWhatItWritesAndTheSecretsOnlyWithThePassphrase) {
    const std::optional<SourcesExportDocument> back = tryDecodeSourcesExport(
        encodeSourcesExport(made(SourcesSecretsMode::encrypted, u"long phrase"_s)).toUtf8());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->secretsMode(), SourcesSecretsMode::encrypted);
    EXPECT_EQ(back->exportedAt(), DateTime::fromMicros(1740852245123456, true));
    ASSERT_EQ(back->sources().size(), 2);
    EXPECT_FALSE(back->sources()[0].password().has_value());
    EXPECT_THROW(runTask(SourcesExportDocument::materialize(*back, u"wrong"_s)),
                 SourcesExportPassphraseException);
    const QList<IptvSource> open = runTask(SourcesExportDocument::materialize(*back, u" long phrase "_s));
    EXPECT_EQ(open[1].password(), u"pw-b"_s);
    EXPECT_EQ(open[0].plexAccountToken(), u"tok-a"_s);

    const std::optional<SourcesExportDocument> plain =
        tryDecodeSourcesExport(encodeSourcesExport(made(SourcesSecretsMode::plaintext)).toUtf8());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->sources()[0].password(), u"pw-a"_s);
}

TEST(SourcesExportJson, ReadingRules) {
    const char* source = R"({"id":"x","name":"X","type":"m3u","createdAt":"2026-01-01T00:00:00.000Z",)"
                         R"("playlistUrl":"http://127.0.0.1:1/x.m3u"})";
    const auto doc = [&](const std::string& head, const std::string& tail = {}) {
        return head + R"("sources":[)" + source + "]" + tail + "}";
    };
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    const QList<Case> cases = {
        {"a full document", doc(R"({"schema":1,"kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z",)"),
         true},
        {"no schema counts as 1", doc(R"({"kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z",)"),
         true},
        {"a newer schema", doc(R"({"schema":2,"kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z",)"),
         false},
        {"another kind", doc(R"({"kind":"zelv-other","exportedAt":"2026-01-01T00:00:00Z",)"), false},
        {"no export time", doc(R"({"kind":"zelv-sources",)"), false},
        {"a schema of text",
         doc(R"({"schema":"1","kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z",)"), false},
        {"encrypted without a block",
         doc(R"({"kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z","secretsMode":"encrypted",)"),
         false},
        {"a salt that is not Base64",
         doc(R"({"kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z","secretsMode":"encrypted",)",
             R"(,"secrets":{"salt":"***","nonce":"AAAA","ciphertext":"AAAA"})"),
         false},
        // Read, to be refused as an invalid payload when opened.
        {"an iteration count no writer uses",
         doc(R"({"kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z","secretsMode":"encrypted",)",
             R"(,"secrets":{"iterations":1000000000000,"salt":"AAAA","nonce":"AAAA","ciphertext":"AAAA"})"),
         true},
        {"not JSON", "{\"kind\": ", false},
        {"an array", "[]", false},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tryDecodeSourcesExport(QByteArray::fromStdString(c.text)).has_value(), c.reads) << c.name;

    // An unknown mode name reads as omitted; elements that are no source are skipped.
    const auto mixed =
        decoded(R"({"kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z","secretsMode":"odd",)"
                R"("sources":[1,"two",{"id":"y","type":"nope"},)"
                R"({"id":"x","name":"X","type":"m3u","createdAt":"2026-01-01T00:00:00.000Z",)"
                R"("playlistUrl":"http://127.0.0.1:1/x.m3u"}]})");
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->secretsMode(), SourcesSecretsMode::omitted);
    ASSERT_EQ(mixed->sources().size(), 1);
    EXPECT_EQ(mixed->sources()[0].id(), u"x"_s);
}
