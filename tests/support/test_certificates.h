#pragma once

// A throw-away certificate authority for TLS tests: a CA certificate and leaf certificates for
// the names a test serves, written as PEM files into a temporary folder.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace zelv::test {

struct TestCertificate {
    QString certFile;
    QString keyFile;
};

class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The CA certificate, for NetworkSettings::caFile.
    const QString& caFile() const { return m_caFile; }
    // A leaf for the given DNS names (and 127.0.0.1), signed by this CA.
    TestCertificate issue(const QStringList& dnsNames);
    // A leaf signed by a different, unknown CA.
    TestCertificate issueUntrusted(const QStringList& dnsNames);

private:
    struct Keys;
    QTemporaryDir m_dir;
    QString m_caFile;
    std::unique_ptr<Keys> m_keys;
    int m_serial = 1;
};

} // namespace zelv::test
