#pragma once

// Masks credentials in diagnostic text before it is kept, echoed or written: registered secret
// values (also percent-encoded and JSON-escaped), and anything that looks like a credential by
// position (credential headers of any scheme, cookies, URL user-info, credential query
// parameters and JSON members, Xtream user/password path segments, pairing link keys).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace zelv {

class LogRedactor {
public:
    // Free-text masking needs this many characters; shorter secrets are masked only where they
    // stand in a credential position (a parameter value or a URL path segment).
    static constexpr qsizetype kMinSecretLength = 6;
    static inline const QString kMask = QStringLiteral("***");

    LogRedactor();
    ~LogRedactor();
    LogRedactor(const LogRedactor&) = delete;
    LogRedactor& operator=(const LogRedactor&) = delete;

    // The process-wide redactor.
    static LogRedactor& instance();

    // Trimmed; blank and absent values are ignored; duplicates are kept once.
    void registerSecret(const std::optional<QString>& value);
    void registerSecret(const QString& value) { registerSecret(std::optional<QString>(value)); }
    void registerSecrets(const QList<std::optional<QString>>& values);
    void registerSecrets(const QStringList& values);

    QString scrub(const QString& text) const;

    // Whether a query parameter of this name carries a credential (any case), as the scrubbing
    // masks it: stored keys that must hold no secret use the same names.
    static bool isCredentialParameter(QStringView name);

    // The registered secrets long enough for free-text masking, longest first.
    QStringList secrets() const;
    // The shorter ones, masked only in credential positions.
    QStringList shortSecrets() const;

private:
    struct Index;
    static QString maskSecrets(const QString& text, const Index& idx);
    void rebuildLocked();
    std::shared_ptr<const Index> index() const;

    mutable std::mutex m_mutex;
    QStringList m_secrets;               // raw, in registration order
    QStringList m_shortSecrets;          // raw, in registration order
    QHash<QString, QStringList> m_forms; // each secret's forms, made once
    std::shared_ptr<const Index> m_index;
};

} // namespace zelv
