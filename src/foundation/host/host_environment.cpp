/*
 * Routes questions about the process to an installed host or, failing that, to the real system.
 * The system variant asks Qt and the environment, and the fixed one answers from its stored
 * values. Both report an unanswered television probe as HostChannelUnavailable.
 */
#include "foundation/host/host_environment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace zelv {

namespace {
std::shared_ptr<const HostEnvironment> g_installed;

const HostEnvironment& systemHost() {
    static const SystemHostEnvironment kSystem;
    return kSystem;
}
} // namespace

const HostEnvironment& HostEnvironment::current() {
    return g_installed ? *g_installed : systemHost();
}

// Replacing the host may destroy the old one, so a reference obtained from current() must not be
// kept across this call.
void HostEnvironment::install(std::shared_ptr<const HostEnvironment> host) {
    g_installed = std::move(host);
}

std::optional<QString> SystemHostEnvironment::variable(const QString& name) const {
    const QByteArray key = name.toLocal8Bit();
    // Tested separately because qEnvironmentVariable returns an empty string for an unset variable
    // too; one set to nothing must not become nullopt.
    if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

QMap<QString, QString> SystemHostEnvironment::variables() const {
    QMap<QString, QString> out;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        out.insert(key, env.value(key));
    return out;
}

QString SystemHostEnvironment::executablePath() const {
    // Portable mode runs before anything needs the application object, so fall back to the
    // kernel's link when there is none yet.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QStringLiteral("/proc/self/exe");
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist, and then the unresolved path is
    // returned.
    return resolved.isEmpty() ? path : resolved;
}

QCoro::Task<TvProbeAnswers> SystemHostEnvironment::probeTvPlatform() const {
    throw HostChannelUnavailable("zelv/tv_platform");
    // Never reached, but co_return makes this function a coroutine, so the exception is kept in
    // the task and raised when it is awaited.
    co_return TvProbeAnswers{};
}

std::optional<QString> FixedHostEnvironment::variable(const QString& name) const {
    const auto it = m_values.variables.constFind(name);
    if (it == m_values.variables.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<TvProbeAnswers> FixedHostEnvironment::probeTvPlatform() const {
    if (!m_values.tvProbe) throw HostChannelUnavailable("zelv/tv_platform");
    co_return *m_values.tvProbe;
}

} // namespace zelv
