#include "storage/stores/sources_export.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

IptvSource source(QString id, QString playlist, IptvSource::Fields f = {}) {
    f.id = std::move(id);
    f.type = IptvSourceType::m3u;
    f.name = u"S "_s + f.id;
    f.playlistUrl = std::move(playlist);
    if (f.createdAt == DateTime()) f.createdAt = DateTime::utc(2026, 1, 1);
    return IptvSource(std::move(f));
}

QString failureOf(SourcesExportSecrets block, QString phrase) {
    try {
        runTask(SourcesExportSecrets::decrypt(std::move(block), std::move(phrase)));
    } catch (const SourcesExportPassphraseException& e) {
        return e.message();
    }
    return u"(no failure)"_s;
}

} // namespace

// A match by id or by dedupe key takes the local place, id and creation time; counts and sync
// times the import lacks stay; the rest is appended in import order.
TEST(SourcesExport, MergeKeepsLocalIdentity) {
    const DateTime t1 = DateTime::utc(2026, 2, 1), t2 = DateTime::utc(2026, 2, 2);
    IptvSource::Fields a;
    a.channelCount = 5;
    a.lastSyncedAt = t1;
    a.createdAt = DateTime::utc(2025, 5, 5);
    IptvSource::Fields b;
    b.vodCount = 3;
    const QList<IptvSource> local = {source(u"a"_s, u"http://p.test/a.m3u"_s, a),
                                     source(u"b"_s, u"http://p.test/b.m3u"_s, b)};
    IptvSource::Fields b2;
    b2.vodCount = 9;
    b2.lastSyncedAt = t2;
    const QList<IptvSource> imported = {source(u"c"_s, u"http://p.test/c.m3u"_s),
                                        source(u"other"_s, u"HTTP://P.TEST/a.m3u/"_s),
                                        source(u"b"_s, u"http://p.test/elsewhere.m3u"_s, b2)};
    const QList<IptvSource> merged = mergeImportedSources(local, imported, SourcesImportMode::merge);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].id(), u"a"_s);
    EXPECT_EQ(merged[0].name(), u"S other"_s);
    EXPECT_EQ(merged[0].createdAt(), DateTime::utc(2025, 5, 5));
    EXPECT_EQ(merged[0].channelCount(), 5);
    EXPECT_EQ(merged[0].lastSyncedAt(), t1);
    EXPECT_EQ(merged[1].id(), u"b"_s);
    EXPECT_EQ(merged[1].playlistUrl(), u"http://p.test/elsewhere.m3u"_s);
    EXPECT_EQ(merged[1].vodCount(), 9);
    EXPECT_EQ(merged[1].lastSyncedAt(), t2);
    EXPECT_EQ(merged[2].id(), u"c"_s);
    const QList<IptvSource> replaced = mergeImportedSources(local, imported, SourcesImportMode::replace);
    ASSERT_EQ(replaced.size(), 3);
    EXPECT_EQ(replaced[1].id(), u"other"_s);
}

// The secrets block opens with its passphrase only; damage is told apart from a wrong phrase.
TEST(SourcesExport, SecretsBlock) {
    const SourcesExportSecrets::Entries entries = {{u"a"_s, u"pw"_s}, {u"p::plexAccount"_s, u"tok"_s}};
    const SourcesExportSecrets block = runTask(SourcesExportSecrets::encrypt(entries, u"phrase"_s));
    EXPECT_EQ(block.salt.size(), 16);
    EXPECT_EQ(block.nonce.size(), 12);
    EXPECT_EQ(block.iterations, 120000);
    EXPECT_EQ(runTask(SourcesExportSecrets::decrypt(block, u"phrase"_s)), entries);
    EXPECT_EQ(failureOf(block, u"Phrase"_s), u"Wrong passphrase"_s);
    SourcesExportSecrets tampered = block;
    tampered.ciphertext[0] = char(tampered.ciphertext[0] ^ 1);
    EXPECT_EQ(failureOf(tampered, u"phrase"_s), u"Wrong passphrase"_s);
    SourcesExportSecrets truncated = block;
    truncated.ciphertext = block.ciphertext.left(16);
    EXPECT_EQ(failureOf(truncated, u"phrase"_s), u"Invalid secrets payload"_s);
    SourcesExportSecrets otherKdf = block;
    otherKdf.kdf = u"scrypt"_s;
    EXPECT_EQ(failureOf(otherKdf, u"phrase"_s), u"Unsupported KDF"_s);
}

// Only a plaintext document keeps secrets in its sources; an encrypted one gives them back with
// the passphrase.
TEST(SourcesExport, CreateAndMaterialize) {
    IptvSource::Fields secret;
    secret.password = u"pw"_s;
    const QList<IptvSource> sources = {source(u"a"_s, u"http://p.test/a.m3u"_s, secret),
                                       source(u"b"_s, u"http://p.test/b.m3u"_s)};
    const DateTime at = DateTime::utc(2026, 3, 1, 12);
    const SourcesExportDocument plain =
        runTask(SourcesExportDocument::create(sources, SourcesSecretsMode::plaintext, std::nullopt, at));
    EXPECT_EQ(plain.sources()[0].password(), u"pw"_s);
    EXPECT_EQ(plain.schema(), 1);
    EXPECT_EQ(plain.exportedAt(), at);
    const SourcesExportDocument omitted =
        runTask(SourcesExportDocument::create(sources, SourcesSecretsMode::omitted, u"x"_s, at));
    EXPECT_FALSE(omitted.sources()[0].password());
    EXPECT_FALSE(omitted.secrets());
    EXPECT_FALSE(runTask(SourcesExportDocument::materialize(omitted, std::nullopt))[0].password());
    const SourcesExportDocument sealed =
        runTask(SourcesExportDocument::create(sources, SourcesSecretsMode::encrypted, u"x"_s, at));
    EXPECT_FALSE(sealed.sources()[0].password());
    const QList<IptvSource> back = runTask(SourcesExportDocument::materialize(sealed, u" x "_s));
    EXPECT_EQ(back[0].password(), u"pw"_s);
    EXPECT_FALSE(back[1].password());
    try {
        runTask(SourcesExportDocument::materialize(sealed, u"  "_s));
        ADD_FAILURE() << "a blank passphrase opened the document";
    } catch (const SourcesExportPassphraseException& e) {
        EXPECT_EQ(e.message(), u"Passphrase required"_s);
    }
}
