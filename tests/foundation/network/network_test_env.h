#pragma once

// The setting every network test runs in: the test CA trusted, a system resolver that answers
// only from a table (and fails at once otherwise), no DNS-over-HTTPS resolvers unless a test
// adds local ones, and the log kept in memory so its lines can be checked. Nothing leaves
// 127.0.0.1.

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/http_headers.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/network_settings.h"
#include "support/coro_test.h"
#include "support/test_certificates.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>

namespace zelv::test {

class TableResolver final : public SystemResolver {
public:
    QHash<QString, QList<IpAddress>> answers;
    QStringList asked;

    QCoro::Task<QList<IpAddress>> lookup(QString host) override {
        asked.append(host);
        if (auto it = answers.constFind(host); it != answers.constEnd()) co_return *it;
        throw SocketException(
            QStringLiteral("Failed host lookup: '%1' (OS Error: Name or service not known, errno = -2)")
                .arg(host));
    }
};

inline IpAddress ip(const char* text) {
    return *IpAddress::parse(QString::fromLatin1(text));
}

inline HttpHeaders headers(std::initializer_list<std::pair<const char*, const char*>> fields) {
    HttpHeaders h;
    for (const auto& [name, value] : fields)
        h.add(QString::fromUtf8(name), QString::fromUtf8(value));
    return h;
}

class NetworkTest : public ::testing::Test {
protected:
    static TestCertificateAuthority& ca() {
        static TestCertificateAuthority authority;
        return authority;
    }

    void SetUp() override {
        resolver = std::make_shared<TableResolver>();
        settings.caFile = ca().caFile();
        settings.systemResolver = resolver;
        settings.dohResolvers.clear();
        NetworkSettings::install(settings);
        static QTemporaryDir logDir;
        ZelvLogOptions options;
        options.logFolder = logDir.path();
        options.console = [](LogLevel, const QString&) {};
        ZelvLog::instance().configure(std::move(options));
    }
    void TearDown() override { NetworkSettings::restoreDefaults(); }

    // Re-installs `settings` after a test changed it.
    void apply() {
        settings.systemResolver = resolver;
        NetworkSettings::install(settings);
    }

    static bool logged(const QString& fragment) {
        for (const QString& line : ZelvLog::instance().recentLines())
            if (line.contains(fragment)) return true;
        return false;
    }

    // The error a task ends with; null when it succeeded.
    template <typename T> static std::exception_ptr failureOf(QCoro::Task<T> task) {
        try {
            runTask(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    std::shared_ptr<TableResolver> resolver;
    NetworkSettings settings;
};

} // namespace zelv::test
