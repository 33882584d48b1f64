#pragma once

// Brings up diagnostics in the interface role: the log (with its switches in the device's
// preference store), printed texts and toolkit errors into the log, uncaught errors under
// "uncaught", the stall watchdog wired to the log, and the session header.

#include "foundation/diagnostics/log_preferences.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelv {

class PreferenceStore;

// The log's two switches over the preference store; writes go out after the next frame.
class StoreLogPreferences final : public LogPreferences {
public:
    // None: the process-wide store, opened on first use.
    explicit StoreLogPreferences(std::shared_ptr<PreferenceStore> store = nullptr);
    QCoro::Task<std::optional<bool>> readBool(QString key) override;
    QCoro::Task<> writeBool(QString key, bool value) override;

private:
    QCoro::Task<std::shared_ptr<PreferenceStore>> store();
    std::shared_ptr<PreferenceStore> m_store;
};

struct DiagnosticsStartup {
    // Once per process; later calls do nothing. Completes once the hooks are installed (the
    // header line follows on its own).
    static QCoro::Task<> start();
};

} // namespace zelv
