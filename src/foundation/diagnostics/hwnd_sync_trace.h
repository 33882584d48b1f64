#pragma once

// Follows one catalogue sync of one source and logs each step (tag "hwnd") with the time since
// the trace began; for a sync the user started, since the click. Loop only.

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

namespace zelv {

class HwndSyncTrace : public std::enable_shared_from_this<HwndSyncTrace> {
public:
    // A new trace registered as the source's active one (replacing any earlier one silently).
    static std::shared_ptr<HwndSyncTrace> begin(const QString& kind, const QString& sourceId);
    static std::shared_ptr<HwndSyncTrace> of(const QString& sourceId);
    // The user pressed the source's sync button: a new "user-sync" trace timed from now.
    static std::shared_ptr<HwndSyncTrace> clickSync(const QString& sourceId, const QString& sourceName);
    // Marks "desktop-<event>" on every active trace.
    static void noteDesktop(const QString& event);
    static void clearAllForTesting();

    void mark(const QString& step, const QString& detail = {});
    void end(const QString& detail);
    void noteSqlChunk(int64_t decodeMs, int64_t pumpMs, int64_t rows, int64_t writeMs);

    const QString& kind() const { return m_kind; }
    const QString& source() const { return m_source; }
    int64_t chunks() const { return m_chunks; }

    // The first 8 characters of an id.
    static QString shortId(const QString& id) { return id.left(8); }

    HwndSyncTrace(QString kind, QString shortSource);

private:
    int64_t elapsedMs() const;

    QString m_kind;
    QString m_source;
    int64_t m_startMicros = 0;
    int64_t m_lastMarkMs = 0;
    int64_t m_chunks = 0;
    int64_t m_rows = 0;
    int64_t m_decodeMs = 0;
    int64_t m_writeMs = 0;
    int64_t m_pumpMs = 0;
};

} // namespace zelv
