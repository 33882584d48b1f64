#pragma once

// The portable form of a profile's sources, as the library builds and imports it: the sources in
// list order and their secrets (passwords and Plex account tokens) left out, kept in the clear in
// each source, or encrypted as one block with a passphrase (PBKDF2-HMAC-SHA-256 key,
// AES-256-GCM). Also the merge of imported sources into the local list.

#include "base/date_time.h"
#include "base/zelv_error.h"
#include "models/iptv_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace zelv {

enum class SourcesSecretsMode { omitted, encrypted, plaintext };
enum class SourcesImportMode { replace, merge };
QString toName(SourcesSecretsMode mode);
QString toName(SourcesImportMode mode);

// "Passphrase required", "Unsupported KDF", "Invalid secrets payload" or "Wrong passphrase".
class SourcesExportPassphraseException : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// The encrypted secrets block: the key-derivation parameters and the ciphertext with its 16-byte tag.
struct SourcesExportSecrets {
    // What this code writes; a block read from a file is opened only within the bounds below,
    // so a crafted file cannot hold a worker for long nor weaken the key.
    static constexpr int kIterations = 600000;
    static constexpr int kMinIterations = 1;
    static constexpr int kMaxIterations = 2000000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kNonceBytes = 12;
    static constexpr int kMinPassphraseLength = 8;
    QString kdf = QStringLiteral("pbkdf2-hmac-sha256");
    int iterations = kIterations;
    QByteArray salt{};
    QByteArray nonce{};
    QByteArray ciphertext{};

    // The entries (key, value) as the plaintext lists them.
    using Entries = QList<std::pair<QString, QString>>;
    static QCoro::Task<SourcesExportSecrets> encrypt(Entries entries, QString passphrase);
    static QCoro::Task<Entries> decrypt(SourcesExportSecrets block, QString passphrase);
};

class SourcesExportDocument {
public:
    static constexpr int kSchema = 1;

    // Fails with "Passphrase required to encrypt source secrets" (an argument error) in encrypted
    // mode without a passphrase when a source has a secret, and with "Passphrase must be at least
    // 8 characters" for a shorter one; without any secret the document is created as omitted.
    static QCoro::Task<SourcesExportDocument> create(QList<IptvSource> sources, SourcesSecretsMode mode,
                                                     std::optional<QString> passphrase, DateTime exportedAt);

    int schema() const { return m_schema; }
    const DateTime& exportedAt() const { return m_exportedAt; }
    SourcesSecretsMode secretsMode() const { return m_mode; }
    // In memory the sources of a new document still hold their secrets.
    const QList<IptvSource>& sources() const { return m_sources; }
    const std::optional<SourcesExportSecrets>& secrets() const { return m_secrets; }

    // The sources ready to import; an encrypted document gets its secrets back. Fails with
    // SourcesExportPassphraseException.
    static QCoro::Task<QList<IptvSource>> materialize(SourcesExportDocument document,
                                                      std::optional<QString> passphrase);

    SourcesExportDocument(int schema, DateTime exportedAt, SourcesSecretsMode mode, QList<IptvSource> sources,
                          std::optional<SourcesExportSecrets> secrets);

private:
    int m_schema;
    DateTime m_exportedAt;
    SourcesSecretsMode m_mode;
    QList<IptvSource> m_sources;
    std::optional<SourcesExportSecrets> m_secrets;
};

// replace: the imported list. merge: an imported source matching a local one by id, else by a
// non-empty dedupe key, takes its place with the local id and creation time, the imported counts
// when at least 1 and sync times when present (else the local ones), everything else imported;
// the others are appended in import order. It neither saves nor colours.
QList<IptvSource> mergeImportedSources(const QList<IptvSource>& local, const QList<IptvSource>& imported,
                                       SourcesImportMode mode);

// What an import would change, counted by id alone.
struct SourcesImportPreview {
    SourcesImportMode mode = SourcesImportMode::merge;
    int added = 0;
    int updated = 0;
    // Only in replace mode.
    int removed = 0;
    // Only in merge mode.
    int kept = 0;
    bool operator==(const SourcesImportPreview&) const = default;
};
SourcesImportPreview previewSourcesImport(const QList<QString>& existingIds,
                                          const QList<QString>& incomingIds, SourcesImportMode mode);

// The server a source's secrets were given for: its dedupe key and alternate server. A secret
// from an export applies only to a source that still names the same one.
QString sourceSecretEndpoint(const IptvSource& source);

} // namespace zelv
