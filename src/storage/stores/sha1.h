#pragma once

// OpenSSL's SHA-1 (with the processor's SHA instructions where there are) instead of Qt's
// portable one: the same digest in a fraction of the time, for the content fingerprints that
// every row of a source goes through on each sync.

#include "base/zelv_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <openssl/evp.h>

namespace zelv {

class Sha1 {
public:
    Sha1() : m_ctx(EVP_MD_CTX_new()) {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha1(), nullptr) != 1) {
            EVP_MD_CTX_free(m_ctx);
            throw ZelvError(QStringLiteral("SHA-1 is not available"));
        }
    }
    ~Sha1() { EVP_MD_CTX_free(m_ctx); }
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void addData(QByteArrayView bytes) {
        if (EVP_DigestUpdate(m_ctx, bytes.data(), size_t(bytes.size())) != 1)
            throw ZelvError(QStringLiteral("SHA-1 failed"));
    }
    // Lower-case hex of the digest.
    QString hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_ctx, digest, &size) != 1) throw ZelvError(QStringLiteral("SHA-1 failed"));
        return QString::fromLatin1(
            QByteArray::fromRawData(reinterpret_cast<const char*>(digest), qsizetype(size)).toHex());
    }

private:
    EVP_MD_CTX* m_ctx;
};

} // namespace zelv
