/*
 * Decodes the key and the signature, then has OpenSSL verify the manifest in one call. Each step
 * that fails ends in false, so a caller can't tell a malformed key from a mismatch.
 */
#include "services/app_services/update_signature.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace zelv {

namespace {

// Surrounding white space, such as a final line break, is dropped; another character outside the
// alphabet fails the decoding. The size check matters because OpenSSL is handed raw pointers with
// these lengths.
std::optional<QByteArray> strictBase64(const QByteArray& text, qsizetype size) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size) return std::nullopt;
    return decoded.decoded;
}

} // namespace

bool manifestSignatureValid(const QByteArray& manifest, const QByteArray& signatureBase64,
                            const QString& publicKeyBase64) {
    const auto key = strictBase64(publicKeyBase64.toLatin1(), 32);
    const auto signature = strictBase64(signatureBase64, 64);
    if (!key || !signature) return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->constData()),
                                    size_t(key->size())),
        &EVP_PKEY_free);
    if (!pkey) return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // digest here.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Compared with 1 because errors may come back as negative numbers, which would convert to
    // true.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                            size_t(signature->size()),
                            reinterpret_cast<const unsigned char*>(manifest.constData()),
                            size_t(manifest.size())) == 1;
}

} // namespace zelv
