#pragma once

// The update manifest's signature: Ed25519 over the manifest's exact bytes, 64 bytes in base64
// beside it, checked with the build's raw 32-byte public key (base64) before a byte is parsed.

#include <QByteArray>
#include <QString>

namespace zelv {

// False for a key or signature that is not well-formed base64 of the right length, and for a
// signature that does not match.
bool manifestSignatureValid(const QByteArray& manifest, const QByteArray& signatureBase64,
                            const QString& publicKeyBase64);

} // namespace zelv
