/*
 * Serves typed preferences from an in-memory map and manages the process-wide store. The getters
 * read the map alone; the setters and remove() go through write(), which changes the map and then
 * hands the change to the backend's persist(). instance() opens the SQLite store on first demand,
 * and callers arriving meanwhile wait for the same opening. setInstance() replaces the store and
 * raises a generation counter, by which an opening still under way learns that it has been
 * overtaken.
 */
#include "storage/stores/preference_store.h"

#include "foundation/async/shared_task.h"
#include "foundation/host/platform_directories.h"
#include "storage/stores/sqlite_preference_store.h"

#include <QCoreApplication>

namespace zelv {

namespace {

// The store stays null until an opening succeeds or one is installed. The generation changes only
// in setInstance().
struct InstanceState {
    std::shared_ptr<PreferenceStore> store;
    SharedTask<std::shared_ptr<PreferenceStore>> opening;
    uint64_t generation = 0;
};

InstanceState& state() {
    static InstanceState s;
    return s;
}

QCoro::Task<std::shared_ptr<PreferenceStore>> openDefault() {
    std::shared_ptr<SqlitePreferenceStore> store =
        co_await SqlitePreferenceStore::open(PreferenceStore::defaultPath());
    // A normal quit must never lose a write that is still queued.
    if (auto* app = QCoreApplication::instance()) {
        // The connection lasts as long as the application object. A shared pointer in the lambda
        // would keep a replaced store alive until exit; with the weak one, the handler does
        // nothing once the store is gone.
        std::weak_ptr<SqlitePreferenceStore> weak = store;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
            if (auto s = weak.lock()) s->flushBlocking();
        });
    }
    co_return store;
}

} // namespace

PreferenceStore::~PreferenceStore() = default;

std::optional<QString> PreferenceStore::getString(const QString& key) const {
    const auto it = m_cache.constFind(key);
    if (it == m_cache.cend()) return std::nullopt;
    if (const auto* s = std::get_if<QString>(&it.value())) return *s;
    return std::nullopt;
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const {
    const auto it = m_cache.constFind(key);
    if (it == m_cache.cend()) return std::nullopt;
    if (const auto* b = std::get_if<bool>(&it.value())) return *b;
    return std::nullopt;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
    const auto it = m_cache.constFind(key);
    if (it == m_cache.cend()) return std::nullopt;
    if (const auto* l = std::get_if<QStringList>(&it.value())) return *l;
    return std::nullopt;
}

std::optional<PreferenceValue> PreferenceStore::value(const QString& key) const {
    const auto it = m_cache.constFind(key);
    if (it == m_cache.cend()) return std::nullopt;
    return it.value();
}

bool PreferenceStore::containsKey(const QString& key) const {
    return m_cache.contains(key);
}

QStringList PreferenceStore::keys(const QString& prefix) const {
    QStringList out;
    // The map is sorted, so the matching keys stand together from lowerBound() on and the loop can
    // stop at the first mismatch. With "profile.a.x", "profile.a.y" and "profile.b.x", the prefix
    // "profile.a." gives the first two. The empty prefix gives every key.
    for (auto it = m_cache.lowerBound(prefix); it != m_cache.cend() && it.key().startsWith(prefix); ++it)
        out.append(it.key());
    return out;
}

// A QCoro task starts running when it is called, so the cache has changed before the caller
// receives the task. If persist() fails, the awaiting caller gets the error and the cache keeps
// the new value.
QCoro::Task<> PreferenceStore::write(QString key, std::optional<PreferenceValue> value) {
    if (value)
        m_cache.insert(key, *value);
    else
        m_cache.remove(key);
    // persist() runs up to its first suspension here, so writes reach the backend in call order.
    co_await persist(std::move(key), std::move(value));
}

QCoro::Task<> PreferenceStore::setString(QString key, QString value) {
    return write(std::move(key), PreferenceValue(std::move(value)));
}

QCoro::Task<> PreferenceStore::setBool(QString key, bool value) {
    return write(std::move(key), PreferenceValue(value));
}

QCoro::Task<> PreferenceStore::setStringList(QString key, QStringList value) {
    return write(std::move(key), PreferenceValue(std::move(value)));
}

QCoro::Task<> PreferenceStore::remove(QString key) {
    // nullopt stands for removal, both in write() and in persist().
    return write(std::move(key), std::nullopt);
}

QCoro::Task<> PreferenceStore::flush() {
    return persistBarrier();
}

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::instance() {
    auto& s = state();
    // Copies: QCoro moves from an lvalue given to co_return.
    if (s.store) {
        std::shared_ptr<PreferenceStore> current = s.store;
        co_return current;
    }
    // Remembered before the wait, to notice a setInstance() during it. If the count goes from 0 to
    // 1 meanwhile, the opened store is not installed, and this caller gets the installed store, or
    // the opened one if nullptr was set. On failure the same test avoids clearing a newer opening.
    const uint64_t generation = s.generation;
    if (!s.opening.isValid()) s.opening = SharedTask<std::shared_ptr<PreferenceStore>>(openDefault());
    // A local copy, because setInstance() may reset s.opening while this call is suspended.
    SharedTask<std::shared_ptr<PreferenceStore>> opening = s.opening;
    try {
        std::shared_ptr<PreferenceStore> store = co_await opening.future();
        // An instance installed meanwhile wins.
        if (s.generation == generation && !s.store) s.store = store;
        std::shared_ptr<PreferenceStore> current = s.store ? s.store : store;
        co_return current;
    } catch (...) {
        // A failed opening is not kept: the next caller tries again.
        if (s.generation == generation) s.opening = {};
        throw;
    }
}

void PreferenceStore::setInstance(std::shared_ptr<PreferenceStore> store) {
    auto& s = state();
    // Has to change even when the new store is nullptr; otherwise an opening already under way
    // would still install its result.
    ++s.generation;
    s.opening = {};
    s.store = std::move(store);
}

std::shared_ptr<PreferenceStore> PreferenceStore::currentInstance() {
    // Also null while the first opening is still running.
    return state().store;
}

QString PreferenceStore::defaultPath() {
    return PlatformDirectories::current().documentsDirectory() + QStringLiteral("/ZELV/") + kFileName;
}

// The cache is the only storage here, and write() has already updated it, so there is nothing left
// to wait for.
QCoro::Task<> MemoryPreferenceStore::persist(QString, std::optional<PreferenceValue>) {
    co_return;
}

QCoro::Task<> MemoryPreferenceStore::persistBarrier() {
    co_return;
}

} // namespace zelv
