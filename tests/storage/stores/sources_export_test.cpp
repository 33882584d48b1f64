#include "storage/stores/sources_export.h"

#include "foundation/network/network_errors.h"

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

// A row an earlier imported source moved to another address is matched by its new address, not
// its old one; a later one of the old address is new.
TEST(SourcesExport, MergeMatchesTheAddressesAsTheyStandAfterEarlierRows) {
    const QList<IptvSource> local = {source(u"a"_s, u"http://p.test/one.m3u"_s),
                                     source(u"b"_s, u"http://p.test/two.m3u"_s)};
    const QList<IptvSource> imported = {
        source(u"a"_s, u"http://p.test/three.m3u"_s), source(u"x"_s, u"http://p.test/one.m3u"_s),
        source(u"y"_s, u"http://p.test/three.m3u"_s), source(u"b"_s, u"http://p.test/one.m3u"_s),
        source(u"z"_s, u"http://p.test/one.m3u"_s)};
    const QList<IptvSource> merged = mergeImportedSources(local, imported, SourcesImportMode::merge);
    QStringList rows;
    for (const IptvSource& s : merged)
        rows.append(s.id() + u' ' + s.playlistUrl().value_or(QString()));
    EXPECT_EQ(rows, (QStringList{u"a http://p.test/three.m3u"_s, u"b http://p.test/one.m3u"_s,
                                 u"x http://p.test/one.m3u"_s}))
        << rows.join(u" | "_s).toStdString();
}

// The secrets block opens with its passphrase only; damage is told apart from a wrong phrase.
TEST(SourcesExport, SecretsBlock) {
    const SourcesExportSecrets::Entries entries = {{u"a"_s, u"pw"_s}, {u"p::plexAccount"_s, u"tok"_s}};
    const SourcesExportSecrets block = runTask(SourcesExportSecrets::encrypt(entries, u"long phrase"_s));
    EXPECT_EQ(block.salt.size(), 16);
    EXPECT_EQ(block.nonce.size(), 12);
    EXPECT_EQ(block.iterations, 600000);
    EXPECT_EQ(runTask(SourcesExportSecrets::decrypt(block, u"long phrase"_s)), entries);
    EXPECT_EQ(failureOf(block, u"Long phrase"_s), u"Wrong passphrase"_s);
    SourcesExportSecrets tampered = block;
    tampered.ciphertext[0] = char(tampered.ciphertext[0] ^ 1);
    EXPECT_EQ(failureOf(tampered, u"long phrase"_s), u"Wrong passphrase"_s);
    SourcesExportSecrets truncated = block;
    truncated.ciphertext = block.ciphertext.left(16);
    EXPECT_EQ(failureOf(truncated, u"long phrase"_s), u"Invalid secrets payload"_s);
    SourcesExportSecrets otherKdf = block;
    otherKdf.kdf = u"scrypt"_s;
    EXPECT_EQ(failureOf(otherKdf, u"long phrase"_s), u"Unsupported KDF"_s);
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
        runTask(SourcesExportDocument::create(sources, SourcesSecretsMode::encrypted, u"xenon gas"_s, at));
    EXPECT_FALSE(sealed.sources()[0].password());
    const QList<IptvSource> back = runTask(SourcesExportDocument::materialize(sealed, u" xenon gas "_s));
    EXPECT_EQ(back[0].password(), u"pw"_s);
    EXPECT_FALSE(back[1].password());
    try {
        runTask(SourcesExportDocument::materialize(sealed, u"  "_s));
        ADD_FAILURE() << "a blank passphrase opened the document";
    } catch (const SourcesExportPassphraseException& e) {
        EXPECT_EQ(e.message(), u"Passphrase required"_s);
    }
}

// A block read from a file opens only within the bounds this code accepts; anything else is an
// invalid payload before any key is derived (a crafted count would hold the worker for long, a
// short salt weakens the key).
TEST(SourcesExport, OpensOnlyBlocksWithinBounds) {
    const SourcesExportSecrets good =
        runTask(SourcesExportSecrets::encrypt({{u"a"_s, u"pw"_s}}, u"long phrase"_s));
    struct Case {
        const char* name;
        int iterations;
        int saltBytes;
        int nonceBytes;
    };
    const Case cases[] = {
        {"no iterations", 0, 16, 12},         {"more iterations than accepted", 2000001, 16, 12},
        {"a 15-byte salt", 600000, 15, 12},   {"a 17-byte salt", 600000, 17, 12},
        {"an 11-byte nonce", 600000, 16, 11}, {"a 16-byte nonce", 600000, 16, 16},
    };
    for (const Case& c : cases) {
        SourcesExportSecrets block = good;
        block.iterations = c.iterations;
        block.salt = QByteArray(c.saltBytes, 'a');
        block.nonce = QByteArray(c.nonceBytes, 'n');
        EXPECT_EQ(failureOf(block, u"long phrase"_s), u"Invalid secrets payload"_s) << c.name;
    }
    // The bounds themselves are accepted: the block goes on to authentication.
    SourcesExportSecrets lowest = good;
    lowest.iterations = 1;
    EXPECT_EQ(failureOf(lowest, u"long phrase"_s), u"Wrong passphrase"_s);
}

// Writing asks for a passphrase of at least 8 characters (after trimming); reading takes any.
TEST(SourcesExport, WritingNeedsALongEnoughPassphrase) {
    IptvSource::Fields secret;
    secret.password = u"pw"_s;
    const QList<IptvSource> sources = {source(u"a"_s, u"http://p.test/a.m3u"_s, secret)};
    const auto failure = [&](QString phrase) -> QString {
        try {
            runTask(
                SourcesExportDocument::create(sources, SourcesSecretsMode::encrypted, phrase, DateTime()));
        } catch (const ArgumentError& e) {
            return e.message();
        }
        return u"(no failure)"_s;
    };
    EXPECT_EQ(failure(u"   "_s), u"Invalid argument(s): Passphrase required to encrypt source secrets"_s);
    EXPECT_EQ(failure(u" 1234567 "_s), u"Invalid argument(s): Passphrase must be at least 8 characters"_s);
    EXPECT_EQ(failure(u"12345678"_s), u"(no failure)"_s);
}

// Each secret travels with the server it was given for: a file whose address was edited after
// the export opens without that source's password or token, the others keep theirs.
TEST(SourcesExport, AnEditedServerGetsNoSecret) {
    IptvSource::Fields xtream;
    xtream.id = u"x"_s;
    xtream.type = IptvSourceType::xtream;
    xtream.name = u"X"_s;
    xtream.createdAt = DateTime::utc(2026, 1, 1);
    xtream.serverUrl = u"http://127.0.0.1:8080"_s;
    xtream.username = u"ann"_s;
    xtream.password = u"xpw"_s;
    xtream.alternateServerUrl = u"http://127.0.0.1:8081"_s;
    IptvSource::Fields tokenOnly;
    tokenOnly.plexAccountToken = u"tok"_s;
    const QList<IptvSource> sources = {IptvSource(xtream),
                                       source(u"p"_s, u"http://p.test/p.m3u"_s, tokenOnly)};
    const SourcesExportDocument sealed = runTask(
        SourcesExportDocument::create(sources, SourcesSecretsMode::encrypted, u"long phrase"_s, DateTime()));
    const auto entries = runTask(SourcesExportSecrets::decrypt(*sealed.secrets(), u"long phrase"_s));
    QStringList keys;
    for (const auto& e : entries)
        keys << e.first;
    // An empty password adds no entry of its own.
    EXPECT_EQ(keys, (QStringList{u"x::endpoint"_s, u"x"_s, u"p::endpoint"_s, u"p::plexAccount"_s}));

    const auto opened = [&](IptvSource::Changes edit) {
        QList<IptvSource> edited = sealed.sources();
        edited[0] = edited[0].copyWith(edit);
        const SourcesExportDocument doc(1, sealed.exportedAt(), SourcesSecretsMode::encrypted, edited,
                                        sealed.secrets());
        return runTask(SourcesExportDocument::materialize(doc, u"long phrase"_s));
    };
    const QList<IptvSource> same = opened({});
    EXPECT_EQ(same[0].password(), u"xpw"_s);
    // Credentials inside an address come back whole: the check sees the address as exported.
    const QString withQuery = u"http://p.test/list.m3u?username=ann&password=secret"_s;
    const SourcesExportDocument addressed = runTask(SourcesExportDocument::create(
        {source(u"q"_s, withQuery)}, SourcesSecretsMode::encrypted, u"long phrase"_s, DateTime()));
    EXPECT_NE(addressed.sources()[0].playlistUrl(), withQuery);
    EXPECT_EQ(runTask(SourcesExportDocument::materialize(addressed, u"long phrase"_s))[0].playlistUrl(),
              withQuery);
    EXPECT_EQ(same[1].plexAccountToken(), u"tok"_s);
    IptvSource::Changes host;
    host.serverUrl = u"http://127.0.0.2:8080"_s;
    IptvSource::Changes port;
    port.serverUrl = u"http://127.0.0.1:9090"_s;
    IptvSource::Changes alternate;
    alternate.alternateServerUrl = u"http://127.0.0.3:8081"_s;
    IptvSource::Changes user;
    user.username = u"bob"_s;
    for (const IptvSource::Changes& edit : {host, port, alternate, user}) {
        const QList<IptvSource> back = opened(edit);
        EXPECT_FALSE(back[0].password().has_value()) << back[0].serverUrl().value_or(QString()).toStdString();
        EXPECT_EQ(back[1].plexAccountToken(), u"tok"_s);
    }
}

// Matching is by id alone, one count per side of the difference.
TEST(SourcesExport, PreviewCountsById) {
    struct Case {
        QList<QString> existing, incoming;
        SourcesImportMode mode;
        SourcesImportPreview expected;
    };
    const QList<Case> cases = {
        {{u"a"_s, u"b"_s, u"c"_s},
         {u"b"_s, u"d"_s},
         SourcesImportMode::replace,
         {SourcesImportMode::replace, 1, 1, 2, 0}},
        {{u"a"_s, u"b"_s, u"c"_s},
         {u"b"_s, u"d"_s},
         SourcesImportMode::merge,
         {SourcesImportMode::merge, 1, 1, 0, 2}},
        {{}, {u"a"_s, u"a"_s}, SourcesImportMode::merge, {SourcesImportMode::merge, 1, 0, 0, 0}},
        {{u"a"_s}, {}, SourcesImportMode::replace, {SourcesImportMode::replace, 0, 0, 1, 0}},
        {{}, {}, SourcesImportMode::merge, {SourcesImportMode::merge, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const SourcesImportPreview p = previewSourcesImport(c.existing, c.incoming, c.mode);
        EXPECT_EQ(p, c.expected) << c.existing.join(u',').toStdString() << " <- "
                                 << c.incoming.join(u',').toStdString() << " " << toName(c.mode).toStdString()
                                 << ": " << p.added << "/" << p.updated << "/" << p.removed << "/" << p.kept;
    }
}
