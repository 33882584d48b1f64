#pragma once

// What the process learns from its host: environment variables, the path of the running
// executable, and the answers of the host channel "zelv/tv_platform". Start-up code reads them
// through this interface so tests can supply their own values.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace zelv {

// The three answers of the television probe. An invalid QVariant is "no answer"; the reader
// checks each answer's type.
struct TvProbeAnswers {
    QVariant isAndroidTv{};
    QVariant isEmulator{};
    QVariant memoryClassMb{};
};

class HostEnvironment {
public:
    virtual ~HostEnvironment() = default;

    // nullopt when unset.
    virtual std::optional<QString> variable(const QString& name) const = 0;
    virtual QMap<QString, QString> variables() const = 0;
    // The running executable with links resolved.
    virtual QString executablePath() const = 0;
    // Sends the three requests of "zelv/tv_platform"; throws when the host does not answer.
    virtual QCoro::Task<TvProbeAnswers> probeTvPlatform() const = 0;

    // The process's host: the one installed at start-up, else the real system.
    static const HostEnvironment& current();
    // Start-up (or a test) only; nullptr restores the real system.
    static void install(std::shared_ptr<const HostEnvironment> host);
};

// The real process: its environment and executable. The Linux host program answers no host
// channel, so the television probe always fails here.
class SystemHostEnvironment final : public HostEnvironment {
public:
    std::optional<QString> variable(const QString& name) const override;
    QMap<QString, QString> variables() const override;
    QString executablePath() const override;
    QCoro::Task<TvProbeAnswers> probeTvPlatform() const override;
};

// Fixed values, for tests and tools.
class FixedHostEnvironment final : public HostEnvironment {
public:
    struct Values {
        QMap<QString, QString> variables{};
        QString executablePath{};
        // nullopt: the host does not answer the channel.
        std::optional<TvProbeAnswers> tvProbe{};
    };

    explicit FixedHostEnvironment(Values values) : m_values(std::move(values)) {}

    std::optional<QString> variable(const QString& name) const override;
    QMap<QString, QString> variables() const override { return m_values.variables; }
    QString executablePath() const override { return m_values.executablePath; }
    QCoro::Task<TvProbeAnswers> probeTvPlatform() const override;

private:
    Values m_values;
};

// Raised by a probe the host does not answer.
class HostChannelUnavailable : public std::runtime_error {
public:
    explicit HostChannelUnavailable(const char* channel) : std::runtime_error(channel) {}
};

} // namespace zelv
