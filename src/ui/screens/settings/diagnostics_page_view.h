#pragma once

// The diagnostics page's view state over the process's logger: its two switches (mirrored on
// every change of the logger), the storage the log folder uses, the recent lines newest first,
// and copy, share, clear and open-folder. The logger redacts every line before it keeps it, so
// what is copied or shared holds no password or token.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace zelv {

class DiagnosticsPageView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loggingEnabled READ loggingEnabled NOTIFY changed)
    Q_PROPERTY(bool verboseHitch READ verboseHitch NOTIFY changed)
    Q_PROPERTY(QString storageUsed READ storageUsed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QStringList recentLines READ recentLines NOTIFY changed)

public:
    explicit DiagnosticsPageView(QObject* parent = nullptr);
    ~DiagnosticsPageView() override;

    // "0 B", "1023 B", "1.0 KB", "1.5 KB", "1024 KB", "5.0 GB": one decimal below 10 above bytes.
    static QString formatBytes(int64_t bytes);

    bool loggingEnabled() const { return m_enabled; }
    bool verboseHitch() const { return m_verbose; }
    QString storageUsed() const { return formatBytes(m_bytes); }
    bool busy() const { return m_busy; }
    QStringList recentLines() const;

    Q_INVOKABLE void setLoggingEnabled(bool on);
    Q_INVOKABLE void setVerboseHitch(bool on);
    Q_INVOKABLE void copyLog();
    Q_INVOKABLE void share();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void openFolder();

Q_SIGNALS:
    void changed();

private:
    void mirror();
    void refreshUsage();
    void setBusy(bool busy);
    QCoro::Task<> runSetEnabled(bool on);
    QCoro::Task<> runCopy();
    QCoro::Task<> runShare();
    QCoro::Task<> runClear();
    QCoro::Task<> runOpenFolder();

    bool m_enabled = true;
    bool m_verbose = false;
    int64_t m_bytes = 0;
    bool m_busy = false;
    int m_listener = -1;
    TaskScope m_scope;
};

} // namespace zelv
