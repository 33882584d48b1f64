#pragma once

// The preference store on disk: one SQLite file (write-ahead log) with a table of key → typed
// value, read whole into the cache when opened. Writes are committed on the store's own writer
// thread in the order they were made, each in a transaction, so a crash leaves every write
// either whole or absent; the destructor and flushBlocking() wait for the queue, so a normal
// quit never loses a write.

#include "base/date_time.h"
#include "storage/stores/preference_store.h"

#include <QStringList>

#include <memory>

namespace zelv {

class LoopContext;

class SqlitePreferenceStore final : public PreferenceStore {
public:
    // Opens (creating it, 0600, in a 0700 folder) and loads the file. A file that is not a
    // database is copied aside as "<file>.damaged-<time>" and a new one started; a row that
    // can't be read is copied aside as a text key "<key>.damaged-<time>" and left untouched.
    // Both are reported (damageReports(), reportDamage()). Other failures fail the opening.
    static QCoro::Task<std::shared_ptr<SqlitePreferenceStore>> open(QString path,
                                                                    const Clock* clock = nullptr);
    ~SqlitePreferenceStore() override;

    const QString& path() const { return m_path; }
    void flushBlocking() override;
    // What was found unreadable when the file was opened.
    const QStringList& damageReports() const { return m_damage; }

protected:
    QCoro::Task<> persist(QString key, std::optional<PreferenceValue> value) override;
    QCoro::Task<> persistBarrier() override;

private:
    struct Writer;
    struct LoopSide;
    explicit SqlitePreferenceStore(QString path);
    QCoro::Task<> enqueue(bool barrier, QString key, std::optional<PreferenceValue> value);

    QString m_path;
    QStringList m_damage;
    std::shared_ptr<LoopSide> m_loop;
    std::shared_ptr<Writer> m_writer;
    std::shared_ptr<LoopContext> m_context; // where the writer's results come back
};

} // namespace zelv
