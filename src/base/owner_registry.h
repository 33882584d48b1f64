#pragma once

// Callbacks keyed by the object that registered them, for services that are no QObject and
// tell more than one party: an owner is registered once (a second registration of the same
// owner is ignored), removes only its own entry, and may remove itself while being called.
// Services that are QObjects use signals instead.
// Not thread-safe: one thread uses it.

#include <algorithm>
#include <utility>
#include <vector>

namespace zelv {

template <typename Fn> class OwnerRegistry {
public:
    // False (and nothing changed) when the owner is registered already.
    bool add(const void* owner, Fn fn) {
        if (contains(owner)) return false;
        m_entries.push_back(Entry{owner, std::move(fn)});
        return true;
    }
    // Only this owner's entry goes.
    void remove(const void* owner) {
        std::erase_if(m_entries, [owner](const Entry& e) { return e.owner == owner; });
    }
    // The owner's entry takes the place of every other one.
    void replaceAll(const void* owner, Fn fn) {
        m_entries.clear();
        m_entries.push_back(Entry{owner, std::move(fn)});
    }
    void clear() { m_entries.clear(); }

    bool contains(const void* owner) const {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [owner](const Entry& e) { return e.owner == owner; });
    }
    bool isEmpty() const { return m_entries.empty(); }
    // The earliest entry's callback, or null when there is none.
    const Fn* first() const { return m_entries.empty() ? nullptr : &m_entries.front().fn; }

    // Calls every callback registered when the call began, in registration order, on a copy:
    // a callback may add or remove entries (its own too) meanwhile.
    template <typename... Args> void notify(Args&&... args) const {
        const std::vector<Entry> snapshot = m_entries;
        for (const Entry& e : snapshot)
            e.fn(args...);
    }

private:
    struct Entry {
        const void* owner = nullptr;
        Fn fn{};
    };
    std::vector<Entry> m_entries;
};

} // namespace zelv
