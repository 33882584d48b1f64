/*
 * Builds two self-signed roots when an authority is constructed and signs week-long leaf
 * certificates with one or the other on request. Everything goes through makeCert(): the
 * constructor passes no issuer, while issue() and issueUntrusted() pass a stored root and its key.
 * Only the first root is written out, so a client that loads caFile() can verify leaves from
 * issue() but not those from issueUntrusted(). The files vanish with the authority's temporary
 * folder, so it must outlive any use of the returned paths.
 */
#include "test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace zelv::test {

namespace {

EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("key generation failed");
    return key;
}

// Parses value in OpenSSL's configuration syntax, where a leading "critical" marks the extension
// as critical. X509_add_ext stores a copy, so the parsed object is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes a self-signed certificate, for which issuerKey must be key itself. The
// caller owns the result and frees it with X509_free.
X509* makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, int serial, bool ca,
               const QStringList& dnsNames) {
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* issuerCert = issuer ? issuer : cert;
    if (ca) {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Each name brings a trailing comma, which the IP entry then follows: a.test and b.test
        // give DNS:a.test,DNS:b.test,IP:127.0.0.1. An empty list leaves just the IP entry.
        QString san;
        for (const QString& n : dnsNames)
            san += QStringLiteral("DNS:") + n + u',';
        san += QStringLiteral("IP:127.0.0.1");
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, issuerCert, NID_subject_alt_name, san.toLatin1().constData());
        addExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
    }
    // The hash is taken from the certificate's public key, so this must follow X509_set_pubkey.
    // Signing comes last because the signature covers the fields and extensions set above.
    addExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
    X509_sign(cert, issuerKey, EVP_sha256());
    return cert;
}

void writeCert(const QString& path, X509* cert) {
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void writeKey(const QString& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    // No cipher and no passphrase: the key is stored unencrypted, so a server can load it without
    // a prompt.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

} // namespace

struct TestCertificateAuthority::Keys {
    EVP_PKEY* caKey = nullptr;
    X509* caCert = nullptr;
    EVP_PKEY* otherKey = nullptr;
    X509* otherCert = nullptr;
    // Freeing null does nothing, so a constructor that throws halfway still releases what it had
    // stored.
    ~Keys() {
        X509_free(caCert);
        EVP_PKEY_free(caKey);
        X509_free(otherCert);
        EVP_PKEY_free(otherKey);
    }
};

TestCertificateAuthority::TestCertificateAuthority() : m_keys(std::make_unique<Keys>()) {
    m_keys->caKey = newKey();
    m_keys->caCert = makeCert(m_keys->caKey, "Zelv Test CA", nullptr, m_keys->caKey, m_serial++, true, {});
    m_keys->otherKey = newKey();
    m_keys->otherCert =
        makeCert(m_keys->otherKey, "Unknown CA", nullptr, m_keys->otherKey, m_serial++, true, {});
    m_caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    writeCert(m_caFile, m_keys->caCert);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificate TestCertificateAuthority::issue(const QStringList& dnsNames) {
    // The roots take serials 1 and 2, so the first leaf of either kind gets 3 and issue() would
    // name its files leaf3.pem and leaf3.key.
    const int serial = m_serial++;
    EVP_PKEY* key = newKey();
    const QByteArray cn = dnsNames.value(0, QStringLiteral("localhost")).toLatin1();
    X509* cert = makeCert(key, cn.constData(), m_keys->caCert, m_keys->caKey, serial, false, dnsNames);
    TestCertificate out{m_dir.filePath(QStringLiteral("leaf%1.pem").arg(serial)),
                        m_dir.filePath(QStringLiteral("leaf%1.key").arg(serial))};
    writeCert(out.certFile, cert);
    writeKey(out.keyFile, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

TestCertificate TestCertificateAuthority::issueUntrusted(const QStringList& dnsNames) {
    const int serial = m_serial++;
    EVP_PKEY* key = newKey();
    X509* cert = makeCert(key, "untrusted", m_keys->otherCert, m_keys->otherKey, serial, false, dnsNames);
    TestCertificate out{m_dir.filePath(QStringLiteral("untrusted%1.pem").arg(serial)),
                        m_dir.filePath(QStringLiteral("untrusted%1.key").arg(serial))};
    writeCert(out.certFile, cert);
    writeKey(out.keyFile, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

} // namespace zelv::test
