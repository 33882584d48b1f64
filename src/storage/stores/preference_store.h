#pragma once

// The device's key-value preference store: typed values (text, bool, list of texts) under text
// keys, served from an in-memory cache loaded at start. A write is applied to the cache at
// once, so the next read anywhere in the process sees it, and is persisted by the backend in
// the order the writes were made; the task a write returns completes once the write is durable
// (or fails with the backend's error). Loop thread only.

#include "base/zelv_error.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace zelv {

class PreferenceStoreError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

using PreferenceValue = std::variant<QString, bool, QStringList>;

class PreferenceStore {
public:
    static inline const QString kFileName = QStringLiteral("prefs.sqlite");

    virtual ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // nullopt when the key is absent or holds a value of another kind.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<PreferenceValue> value(const QString& key) const;
    bool containsKey(const QString& key) const;
    // The keys that begin with the prefix, in key order. Callers end a scope prefix with its
    // separator ("profile.a."), so that "a" never matches "ab".
    QStringList keys(const QString& prefix = {}) const;

    // The cache changes before these return; await them for durability and errors.
    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> setStringList(QString key, QStringList value);
    QCoro::Task<> remove(QString key);
    // Completes once every write made before it is durable.
    QCoro::Task<> flush();
    // The same, blocking the caller (at exit, when the loop may no longer run).
    virtual void flushBlocking() = 0;

    // The process-wide store: the installed one, else the SQLite store in the app data folder,
    // opened once (concurrent first callers share the opening).
    static QCoro::Task<std::shared_ptr<PreferenceStore>> instance();
    // Start-up or tests; nullptr drops the instance (the next instance() opens the default).
    static void setInstance(std::shared_ptr<PreferenceStore> store);
    // The instance if one is open or installed, without opening one.
    static std::shared_ptr<PreferenceStore> currentInstance();
    // <documents>/ZELV/prefs.sqlite of the current platform folders.
    static QString defaultPath();

protected:
    PreferenceStore() = default;
    // Loads the cache (backends do this once, before the store is handed out).
    void seed(QMap<QString, PreferenceValue> values) { m_cache = std::move(values); }
    // Persists one change (nullopt removes the key); the task completes when it is durable.
    // Called on the loop right after the cache changed, in write order.
    virtual QCoro::Task<> persist(QString key, std::optional<PreferenceValue> value) = 0;
    virtual QCoro::Task<> persistBarrier() = 0;

private:
    QCoro::Task<> write(QString key, std::optional<PreferenceValue> value);
    QMap<QString, PreferenceValue> m_cache;
};

// Keeps everything in memory: for tests, and for tools that must not touch the user's files.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    explicit MemoryPreferenceStore(QMap<QString, PreferenceValue> initial = {}) { seed(std::move(initial)); }
    void flushBlocking() override {}

protected:
    QCoro::Task<> persist(QString key, std::optional<PreferenceValue> value) override;
    QCoro::Task<> persistBarrier() override;
};

} // namespace zelv
