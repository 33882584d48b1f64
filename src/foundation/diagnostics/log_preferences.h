#pragma once

// The logger's two device-wide switches live in the platform's preference store, which sits
// in a higher layer; start-up hands the logger an adapter. Writes are expected to be deferred
// past the next frame by the adapter (settings setters persist after the frame).

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelv {

class LogPreferences {
public:
    static inline const QString kLoggingEnabledKey = QStringLiteral("diagnostics_logging_enabled");
    static inline const QString kVerboseHitchKey = QStringLiteral("diagnostics_verbose_hitch");

    virtual ~LogPreferences() = default;
    // nullopt when the key is absent; throws when the store can't be read.
    virtual QCoro::Task<std::optional<bool>> readBool(QString key) = 0;
    // Throws when the value can't be stored.
    virtual QCoro::Task<> writeBool(QString key, bool value) = 0;
};

} // namespace zelv
