#pragma once

// The pairing server's TLS identity: a self-signed P-256 certificate made once per installation
// and kept with its key in one private file (mode 0600); a missing or damaged file is made anew.
// Its fingerprint, the SHA-256 of the public key's SubjectPublicKeyInfo, travels in pair links
// and the QR code, so a phone pins exactly this key.

#include "foundation/network/local_http_server.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace zelv {

struct PairingCertificate {
    LocalTlsIdentity identity;
    // URL-safe Base64 without "=" of the SPKI SHA-256 (43 characters).
    QString fingerprint;

    // The file under the support folder ("pairing/pairing_tls.pem"), read or made on a worker.
    static QCoro::Task<PairingCertificate> loadOrCreate(QString file);
    static QString defaultFile();

    // The fingerprint of a certificate's public key.
    static QString fingerprintOf(const QSslCertificate& certificate);
    // What both screens show of a fingerprint: its first 16 characters in groups of four.
    static QString displayForm(const QString& fingerprint);
};

} // namespace zelv
