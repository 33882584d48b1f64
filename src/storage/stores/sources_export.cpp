// The sources export document: secrets (passwords, tokens, the credentials inside playlist and
// guide addresses, which the sources keep masked) in one AES-256-GCM block keyed from the
// passphrase, and the merge of an import. The key derivation (600000 rounds when written) runs on
// a worker thread.

#include "storage/stores/sources_export.h"

#include "base/json.h"
#include "foundation/network/network_errors.h"
#include "models/address_credentials.h"
#include "storage/stores/pin_hash.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace zelv {

namespace {

constexpr int kSaltBytes = SourcesExportSecrets::kSaltBytes;
constexpr int kNonceBytes = SourcesExportSecrets::kNonceBytes;
constexpr int kTagBytes = 16;
// Keys of the encrypted entries. A password is stored under the bare source id, the others under
// the id with a suffix: source "abc" may give "abc::endpoint", "abc" and "abc::playlistUrl".
// Writing and reading share these constants, and with a changed suffix the entries of documents
// already written would no longer be found.
const QString kPlexAccountSuffix = QStringLiteral("::plexAccount");
const QString kEndpointSuffix = QStringLiteral("::endpoint");
const QString kPlaylistUrlSuffix = QStringLiteral("::playlistUrl");
const QString kEpgUrlSuffix = QStringLiteral("::epgUrl");

bool hasText(const std::optional<QString>& v) {
    return v && !v->isEmpty();
}

// An address without credentials is not a secret: it stays readable in the document and gets no
// entry.
bool hasCredentials(const std::optional<QString>& address) {
    return address && addressHasCredentials(*address);
}

bool hasSecret(const IptvSource& s) {
    return hasText(s.password()) || hasText(s.plexAccountToken()) || hasCredentials(s.playlistUrl()) ||
           hasCredentials(s.epgUrl());
}

std::optional<QString> masked(const std::optional<QString>& address) {
    if (!address) return address;
    return maskAddressCredentials(*address);
}

// Passwords and tokens are removed outright, but addresses are masked, so the import still has
// something to compare the full address with.
IptvSource withoutSecrets(const IptvSource& s) {
    if (!hasSecret(s)) return s;
    IptvSource::Fields f = s.fields();
    f.password.reset();
    f.plexAccountToken.reset();
    f.playlistUrl = masked(f.playlistUrl);
    f.epgUrl = masked(f.epgUrl);
    return IptvSource(std::move(f));
}

// The full address from the block when it masks to exactly the exported one.
std::optional<QString> fullAddress(const std::optional<QString>& exported, const QString* full) {
    // If the address in the document was edited after the export, the stored one masks to
    // something else and the edited one is kept. A null pointer means that the block has no such
    // entry.
    if (!exported || !full || maskAddressCredentials(*full) != *exported) return exported;
    return *full;
}

// Fails rather than going on with bytes of lesser quality, since the salt and the nonce both come
// from here.
QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw ZelvError(QStringLiteral("No secure random bytes for the export secrets"));
    return out;
}

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Returns the ciphertext followed by its 16-byte tag. GCM adds no padding, so 100 bytes of text
// give 116.
QByteArray sealGcm(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain) {
    CipherContext c;
    if (!c.ctx) throw ZelvError(QStringLiteral("Encryption is not available"));
    auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    QByteArray out(plain.size() + kTagBytes, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int len = 0, fin = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and then the key and
    // nonce are set. The tag exists once the final step has run, and is written straight behind
    // the ciphertext.
    if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, k, n) != 1 ||
        EVP_EncryptUpdate(c.ctx, o, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, o + len, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, o + len + fin) != 1)
        throw ZelvError(QStringLiteral("Encryption failed"));
    out.resize(len + fin + kTagBytes);
    return out;
}

// None when the tag does not match.
std::optional<QByteArray> openGcm(const QByteArray& key, const QByteArray& nonce, const QByteArray& sealed) {
    CipherContext c;
    if (!c.ctx) throw ZelvError(QStringLiteral("Decryption is not available"));
    // Splits off the tag that sealGcm appended. The input must be longer than the tag, which
    // decrypt checks before calling.
    const QByteArray body = sealed.left(sealed.size() - kTagBytes);
    QByteArray tag = sealed.right(kTagBytes);
    QByteArray out(body.size() + 16, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int len = 0, fin = 0;
    if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(c.ctx, o, &len, reinterpret_cast<const unsigned char*>(body.constData()),
                          int(body.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        throw ZelvError(QStringLiteral("Decryption failed"));
    // The tag is compared here, so the bytes decrypted above are unproven until this succeeds and
    // are dropped if it fails. The setup errors above throw instead, which keeps them apart from a
    // wrong key.
    if (EVP_DecryptFinal_ex(c.ctx, o + len, &fin) != 1) return std::nullopt;
    out.resize(len + fin);
    return out;
}

// Keeps the order of the entries. The list is built with putEntry, so no name appears twice in the
// object.
QByteArray entriesJson(const SourcesExportSecrets::Entries& entries) {
    JsonWriter w;
    w.beginObject();
    for (const auto& [k, v] : entries)
        w.key(k).value(v);
    w.endObject();
    return QByteArray::fromStdString(w.take());
}

// A later duplicate key replaces the earlier one in place.
void putEntry(SourcesExportSecrets::Entries& entries, const QString& key, const QString& value) {
    // With a=1 and b=2 in the list, putting a=3 gives a=3, b=2.
    for (auto& e : entries) {
        if (e.first == key) {
            e.second = value;
            return;
        }
    }
    entries.append({key, value});
}

// The decrypted secrets by key; a repeated key keeps its later value.
using SecretsByKey = QHash<QString, QString>;

// Turns the list into a hash, so that applying secrets to many sources needs no scan of the
// entries for each of them.
SecretsByKey secretsByKey(const SourcesExportSecrets::Entries& entries) {
    SecretsByKey out;
    out.reserve(entries.size());
    for (const auto& [k, v] : entries)
        out.insert(k, v);
    return out;
}

IptvSource applyImportedSecrets(const IptvSource& source, const SecretsByKey& secrets) {
    // A file whose server was edited after the export gets none of the secrets given for the
    // other one.
    const auto endpoint = secrets.constFind(source.id() + kEndpointSuffix);
    if (endpoint != secrets.cend() && *endpoint != sourceSecretEndpoint(source)) return source;
    const auto password = secrets.constFind(source.id());
    const auto token = secrets.constFind(source.id() + kPlexAccountSuffix);
    const auto playlist = secrets.constFind(source.id() + kPlaylistUrlSuffix);
    const auto guide = secrets.constFind(source.id() + kEpgUrlSuffix);
    // Without an entry for this source there is nothing to put back, and it is returned unchanged.
    if (password == secrets.cend() && token == secrets.cend() && playlist == secrets.cend() &&
        guide == secrets.cend())
        return source;
    IptvSource::Fields f = source.fields();
    // An empty secret never replaces what the source already holds.
    if (password != secrets.cend() && !password->isEmpty()) f.password = *password;
    if (token != secrets.cend() && !token->isEmpty()) f.plexAccountToken = *token;
    f.playlistUrl = fullAddress(f.playlistUrl, playlist == secrets.cend() ? nullptr : &*playlist);
    f.epgUrl = fullAddress(f.epgUrl, guide == secrets.cend() ? nullptr : &*guide);
    return IptvSource(std::move(f));
}

} // namespace

QString toName(SourcesSecretsMode mode) {
    switch (mode) {
    case SourcesSecretsMode::omitted:
        return QStringLiteral("omitted");
    case SourcesSecretsMode::encrypted:
        return QStringLiteral("encrypted");
    case SourcesSecretsMode::plaintext:
        return QStringLiteral("plaintext");
    }
    // Reached for a value outside the enumeration. The switch has no default, so that a compiler
    // can warn when a new mode is not handled.
    return {};
}

QString toName(SourcesImportMode mode) {
    return mode == SourcesImportMode::replace ? QStringLiteral("replace") : QStringLiteral("merge");
}

// Takes the passphrase as it comes: its trimming and minimum length are the work of create. A
// fresh salt gives a new key for each export even with the same passphrase, and the nonce is fresh
// too, since GCM must not use one twice with the same key.
QCoro::Task<SourcesExportSecrets> SourcesExportSecrets::encrypt(Entries entries, QString passphrase) {
    SourcesExportSecrets block;
    block.salt = randomBytes(kSaltBytes);
    const QByteArray key = co_await PinHash::derive(passphrase, block.salt, kIterations);
    block.nonce = randomBytes(kNonceBytes);
    block.ciphertext = sealGcm(key, block.nonce, entriesJson(entries));
    co_return block;
}

QCoro::Task<SourcesExportSecrets::Entries> SourcesExportSecrets::decrypt(SourcesExportSecrets block,
                                                                         QString passphrase) {
    if (block.kdf != u"pbkdf2-hmac-sha256")
        throw SourcesExportPassphraseException(QStringLiteral("Unsupported KDF"));
    // Checked before any derivation: a file cannot make the worker run for minutes, nor open
    // with a weakened salt or a nonce of another size.
    if (block.iterations < kMinIterations || block.iterations > kMaxIterations ||
        block.salt.size() != kSaltBytes || block.nonce.size() != kNonceBytes)
        throw SourcesExportPassphraseException(QStringLiteral("Invalid secrets payload"));
    const QByteArray key = co_await PinHash::derive(passphrase, block.salt, block.iterations);
    // A block that is all tag holds no text. Even an empty JSON object takes 2 bytes and so makes
    // 18 with its tag.
    if (block.ciphertext.size() <= kTagBytes)
        throw SourcesExportPassphraseException(QStringLiteral("Invalid secrets payload"));
    const std::optional<QByteArray> plain = openGcm(key, block.nonce, block.ciphertext);
    // The tag fails alike for a wrong passphrase and for altered bytes; the two can't be told
    // apart, so both get this message.
    if (!plain) throw SourcesExportPassphraseException(QStringLiteral("Wrong passphrase"));
    QString error;
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(plain->toStdString(), &error);
    if (!doc) throw SourcesExportPassphraseException(QStringLiteral("Wrong passphrase"));
    const JsonValue root = doc->root();
    if (!root.isObject()) throw SourcesExportPassphraseException(QStringLiteral("Invalid secrets payload"));
    Entries out;
    const JsonObject object = root.toObject();
    for (const JsonObject::Member& m : object.members()) {
        // Values that are not strings are skipped, and the remaining entries still count.
        if (!m.value.isString()) continue;
        out.append({QString::fromUtf8(m.key.data(), qsizetype(m.key.size())), m.value.toString()});
    }
    co_return out;
}

SourcesExportDocument::SourcesExportDocument(int schema, DateTime exportedAt, SourcesSecretsMode mode,
                                             QList<IptvSource> sources,
                                             std::optional<SourcesExportSecrets> secrets)
    : m_schema(schema), m_exportedAt(exportedAt), m_mode(mode), m_sources(std::move(sources)),
      m_secrets(std::move(secrets)) {}

// Builds the document in the mode asked for, with one exception: encrypted without a secret in the
// sources becomes omitted, and then no passphrase is needed. The secrets are collected from the
// original sources, while the document carries the stripped ones.
QCoro::Task<SourcesExportDocument> SourcesExportDocument::create(QList<IptvSource> sources,
                                                                 SourcesSecretsMode mode,
                                                                 std::optional<QString> passphrase,
                                                                 DateTime exportedAt) {
    const DateTime at = exportedAt.toUtc();
    bool anySecret = false;
    for (const IptvSource& s : sources)
        anySecret |= hasSecret(s);
    if (mode == SourcesSecretsMode::plaintext)
        co_return SourcesExportDocument(kSchema, at, mode, std::move(sources), std::nullopt);
    // Only plaintext documents hold secrets in their sources: what is left out stays out even
    // before the document is written.
    QList<IptvSource> stripped;
    stripped.reserve(sources.size());
    for (const IptvSource& s : sources)
        stripped.append(withoutSecrets(s));
    if (mode == SourcesSecretsMode::encrypted && anySecret) {
        // Trimmed here and again in materialize, so spaces around the phrase change neither the
        // key nor the length that is checked next.
        const QString phrase = passphrase.value_or(QString()).trimmed();
        if (phrase.isEmpty())
            throw ArgumentError(QStringLiteral("Passphrase required to encrypt source secrets"));
        if (phrase.size() < SourcesExportSecrets::kMinPassphraseLength)
            throw ArgumentError(QStringLiteral("Passphrase must be at least 8 characters"));
        SourcesExportSecrets::Entries entries;
        for (const IptvSource& s : sources) {
            // A source without secrets gets no entries, not even its endpoint.
            if (!hasSecret(s)) continue;
            // Of the source as the document carries it (addresses masked), as the import sees it.
            putEntry(entries, s.id() + kEndpointSuffix, sourceSecretEndpoint(withoutSecrets(s)));
            if (hasText(s.password())) putEntry(entries, s.id(), *s.password());
            if (hasText(s.plexAccountToken()))
                putEntry(entries, s.id() + kPlexAccountSuffix, *s.plexAccountToken());
            if (hasCredentials(s.playlistUrl()))
                putEntry(entries, s.id() + kPlaylistUrlSuffix, *s.playlistUrl());
            if (hasCredentials(s.epgUrl())) putEntry(entries, s.id() + kEpgUrlSuffix, *s.epgUrl());
        }
        SourcesExportSecrets block = co_await SourcesExportSecrets::encrypt(std::move(entries), phrase);
        co_return SourcesExportDocument(kSchema, at, SourcesSecretsMode::encrypted, std::move(stripped),
                                        std::move(block));
    }
    // Also the end of an encrypted request that found nothing to encrypt, so the document's mode
    // can differ from the one asked for.
    co_return SourcesExportDocument(kSchema, at, SourcesSecretsMode::omitted, std::move(stripped),
                                    std::nullopt);
}

// Gives the sources ready for import. Those of a plaintext document already hold their secrets,
// and those of an omitted one stay without them; for both the passphrase is ignored. A wrong
// passphrase throws before a source is changed.
QCoro::Task<QList<IptvSource>> SourcesExportDocument::materialize(SourcesExportDocument document,
                                                                  std::optional<QString> passphrase) {
    if (document.m_mode != SourcesSecretsMode::encrypted || !document.m_secrets)
        co_return QList<IptvSource>(document.m_sources);
    const QString phrase = passphrase.value_or(QString()).trimmed();
    if (phrase.isEmpty()) throw SourcesExportPassphraseException(QStringLiteral("Passphrase required"));
    const SourcesExportSecrets::Entries entries =
        co_await SourcesExportSecrets::decrypt(*document.m_secrets, phrase);
    const SecretsByKey secrets = secretsByKey(entries);
    QList<IptvSource> out;
    out.reserve(document.m_sources.size());
    for (const IptvSource& s : std::as_const(document.m_sources))
        out.append(applyImportedSecrets(s, secrets));
    co_return out;
}

// Matches each imported source with a local row by id, or else by a dedupe key that isn't empty. A
// matched row takes the imported fields but keeps its local id, creation time and place, and keeps
// its counts and sync times where the import has none.
QList<IptvSource> mergeImportedSources(const QList<IptvSource>& local, const QList<IptvSource>& imported,
                                       SourcesImportMode mode) {
    if (mode == SourcesImportMode::replace) return imported;
    QList<IptvSource> out = local;
    // Unmatched sources wait here and are not indexed, so imported sources are compared with local
    // rows and not with each other.
    QList<IptvSource> added;
    // The first local row of each id, and the rows of each dedupe key in order: a scan per
    // imported source made hundreds of them take longer than a frame.
    QHash<QString, int> byId;
    QHash<QString, QList<int>> byKey;
    QStringList keys; // each row's dedupe key as it stands
    keys.reserve(out.size());
    for (int i = 0; i < out.size(); ++i) {
        // The first row wins when local ids repeat.
        if (!byId.contains(out[i].id())) byId.insert(out[i].id(), i);
        keys.append(out[i].dedupeKey());
        if (!keys.last().isEmpty()) byKey[keys.last()].append(i);
    }
    for (const IptvSource& in : imported) {
        // A match by id comes before one by key, even if the key belongs to another row. Local ids
        // never change in the merge, so this index needs no update.
        int match = byId.value(in.id(), -1);
        const QString key = in.dedupeKey();
        if (match < 0 && !key.isEmpty()) {
            const auto rows = byKey.constFind(key);
            if (rows != byKey.cend() && !rows->isEmpty()) match = rows->first();
        }
        if (match < 0) {
            added.append(in);
            continue;
        }
        // Refers to the row that is overwritten below, so what must survive is copied into the
        // changes first.
        const IptvSource& cur = out[match];
        IptvSource::Changes c;
        c.id = cur.id();
        c.createdAt = cur.createdAt();
        // A count below 1 is taken as unknown: 120 local channels stay when the import says 0, and
        // become 80 when it says 80.
        c.channelCount = in.channelCount() >= 1 ? in.channelCount() : cur.channelCount();
        c.vodCount = in.vodCount() >= 1 ? in.vodCount() : cur.vodCount();
        c.lastSyncedAt = in.lastSyncedAt() ? in.lastSyncedAt() : cur.lastSyncedAt();
        c.lastVodSyncedAt = in.lastVodSyncedAt() ? in.lastVodSyncedAt() : cur.lastVodSyncedAt();
        // A copy, because the next steps replace the stored key, and the old one is needed to take
        // the row out of its former list.
        const QString before = keys[match];
        out[match] = in.copyWith(c);
        // The key reads none of the fields kept from the local row.
        const QString& after = key;
        keys[match] = key;
        if (before != after) {
            if (!before.isEmpty()) byKey[before].removeOne(match);
            if (!after.isEmpty()) {
                // Keeps the rows sorted, since the lookup above takes the first. If row 2 gains a
                // key held by rows 0 and 3, it goes in at position 1, giving 0, 2, 3.
                QList<int>& rows = byKey[after];
                rows.insert(std::lower_bound(rows.begin(), rows.end(), match) - rows.begin(), match);
            }
        }
    }
    // Local rows keep their order; the new sources follow in the order of the import.
    out.append(added);
    return out;
}

// Counts by id alone, with repeats dropped. With a, b, c present and b, c, c, d incoming, 2 are
// updated and 1 is added; the absent a counts as removed when replacing and as kept when merging.
SourcesImportPreview previewSourcesImport(const QList<QString>& existingIds,
                                          const QList<QString>& incomingIds, SourcesImportMode mode) {
    const QSet<QString> existing(existingIds.cbegin(), existingIds.cend());
    const QSet<QString> incoming(incomingIds.cbegin(), incomingIds.cend());
    SourcesImportPreview p;
    p.mode = mode;
    for (const QString& id : incoming)
        ++(existing.contains(id) ? p.updated : p.added);
    int absent = 0;
    for (const QString& id : existing)
        absent += incoming.contains(id) ? 0 : 1;
    (mode == SourcesImportMode::replace ? p.removed : p.kept) = absent;
    return p;
}

// Joins the dedupe key and the normalized alternate server, with a line break to hold them apart.
// The export stores this text and the import compares it exactly, so a change to its form would
// make the import withhold the secrets of documents already written.
QString sourceSecretEndpoint(const IptvSource& source) {
    return source.dedupeKey() + u'\n' + normalizeSourceEndpoint(source.alternateServerUrl());
}

} // namespace zelv
