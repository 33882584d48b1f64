/*
 * Loads the pairing server's TLS key and certificate from a PEM file, or makes and stores a new
 * pair, then derives the fingerprint from the certificate. The file and key work runs on a worker
 * thread: readIdentity tests what is stored, and when it gives nothing, makeIdentity supplies a
 * replacement that is written and read back through the same tests. A new pair means a new
 * fingerprint, so links carrying the old one no longer match.
 */
#include "services/pairing/pairing_certificate.h"

#include "base/zelv_error.h"
#include "foundation/async/worker.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace zelv {

namespace {

constexpr qint64 kMaxFileBytes = 64 * 1024;
// Comes to 630,720,000 seconds, which still fits a 32-bit long.
constexpr long kValidSeconds = 20L * 365 * 24 * 3600;

struct Pem {
    QByteArray key;
    QByteArray certificate;
};

QByteArray bioText(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer; the QByteArray copies it, so the text outlives
    // the BIO.
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(n));
}

// A fresh P-256 key and a self-signed certificate for it, as PEM.
Pem makeIdentity() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) throw ZelvError(QStringLiteral("Could not make the pairing certificate"));
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) throw ZelvError(QStringLiteral("No secure random bytes"));
    // With the top bit clear the serial's DER form stays at 16 bytes at most, with no leading zero
    // byte to keep it positive.
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    // Starting a day in the past lets a device whose clock runs some hours behind still find the
    // certificate valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Zelv pairing"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Signing comes last because the signature covers all the fields set above; a later change
    // would invalidate it.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        throw ZelvError(QStringLiteral("Could not sign the pairing certificate"));
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
    if (PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certBio.get(), cert.get()) != 1)
        throw ZelvError(QStringLiteral("Could not write the pairing certificate"));
    return {bioText(keyBio.get()), bioText(certBio.get())};
}

// None when the file is missing, too large, or its key and certificate do not belong together.
std::optional<LocalTlsIdentity> readIdentity(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes) return std::nullopt;
    const QByteArray text = f.readAll();
    // Both parsers get the whole text, and each picks out its own kind of PEM block.
    const QSslKey key(text, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    const QList<QSslCertificate> certs = QSslCertificate::fromData(text, QSsl::Pem);
    if (key.isNull() || certs.size() != 1 || certs[0].isNull()) return std::nullopt;
    // An expired certificate counts as unusable, so the caller makes a new pair.
    if (certs[0].expiryDate() < QDateTime::currentDateTimeUtc()) return std::nullopt;
    // The key must be the certificate's: compare the public halves through OpenSSL.
    const QByteArray keyDer = key.toDer();
    // The d2i functions advance the pointer they are given, so they get a separate one, and the
    // DER bytes must stay alive through the call.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(keyDer.constData());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(d2i_AutoPrivateKey(nullptr, &p, keyDer.size()),
                                                             EVP_PKEY_free);
    const QByteArray certDer = certs[0].toDer();
    const unsigned char* c = reinterpret_cast<const unsigned char*>(certDer.constData());
    std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &c, certDer.size()), X509_free);
    if (!pkey || !x509 || X509_check_private_key(x509.get(), pkey.get()) != 1) return std::nullopt;
    return LocalTlsIdentity{certs[0], key};
}

LocalTlsIdentity loadOrCreateBlocking(const QString& file) {
    if (auto identity = readIdentity(file)) {
        makeFilePrivate(file);
        return *identity;
    }
    ensurePrivateDirectory(QFileInfo(file).absolutePath());
    const Pem pem = makeIdentity();
    // Key and certificate share one file and one atomic write, so an interrupted save cannot leave
    // a new key beside an old certificate.
    const QByteArray bytes = pem.key + pem.certificate;
    writeFileAtomically(file, QByteArrayView(bytes));
    makeFilePrivate(file);
    // Reading back applies the tests the next start will apply, so a file that would fail then is
    // noticed now.
    auto identity = readIdentity(file);
    if (!identity) throw ZelvError(QStringLiteral("Could not read the pairing certificate back"));
    return *identity;
}

} // namespace

QString PairingCertificate::defaultFile() {
    return PlatformDirectories::current().supportDirectory() + QStringLiteral("/pairing/pairing_tls.pem");
}

QString PairingCertificate::fingerprintOf(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &p, der.size()), X509_free);
    if (!x509) return QString();
    // A null pointer makes OpenSSL allocate the output, which is freed after hashing. Only the
    // public key structure is hashed, not the certificate, so another certificate for the same key
    // would have the same fingerprint.
    unsigned char* spki = nullptr;
    const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509.get()), &spki);
    if (n <= 0) return QString();
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(spki), n),
                                                       QCryptographicHash::Sha256);
    OPENSSL_free(spki);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<PairingCertificate> PairingCertificate::loadOrCreate(QString file) {
    LocalTlsIdentity identity =
        co_await runOnWorkerThread<LocalTlsIdentity>([file] { return loadOrCreateBlocking(file); });
    PairingCertificate out;
    out.fingerprint = fingerprintOf(identity.certificate);
    out.identity = std::move(identity);
    co_return out;
}

QString PairingCertificate::displayForm(const QString& fingerprint) {
    QStringList groups;
    // AbCdEfGhIjKlMnOpQr shows as "AbCd EfGh IjKl MnOp"; shorter input gives fewer groups, and
    // empty input an empty string.
    for (int i = 0; i < 16 && i < fingerprint.size(); i += 4)
        groups << fingerprint.mid(i, 4);
    return groups.join(u' ');
}

} // namespace zelv
