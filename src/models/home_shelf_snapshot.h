#pragma once

// The saved copy of what the home screen last showed, so that a start or a profile switch can
// paint familiar shelves before the library has loaded.

#include "base/date_time.h"
#include "models/media_item.h"
#include "models/recommendations/home_type_affinity.h"

#include <QList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelv {

class JsonValue;
class JsonWriter;

class HomeShelfSnapshot {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr int kShelfCount = 9;
    // Decoding keeps at most this many items per shelf; the stamp looks at no more.
    static constexpr qsizetype kMaxShelfItems = 24;

    struct Data {
        DateTime savedAt{};                  // UTC
        QList<MediaItem> continueWatching{}; // JSON key "continue"
        QList<MediaItem> watching{};
        QList<MediaItem> movies{};
        QList<MediaItem> series{};
        QList<MediaItem> forYou{};
        QList<MediaItem> myList{};
        QList<MediaItem> trending{};
        QList<MediaItem> popular{};
        QList<MediaItem> recentLive{};
        bool watchLive = false;
        QList<HomeContentType> typeOrder{}; // empty when no order was recorded
    };

    HomeShelfSnapshot(); // empty, saved at the epoch
    explicit HomeShelfSnapshot(Data data);

    const Data& data() const { return *m_d; }
    const DateTime& savedAt() const { return m_d->savedAt; }
    const QList<MediaItem>& continueWatching() const { return m_d->continueWatching; }
    const QList<MediaItem>& watching() const { return m_d->watching; }
    const QList<MediaItem>& movies() const { return m_d->movies; }
    const QList<MediaItem>& series() const { return m_d->series; }
    const QList<MediaItem>& forYou() const { return m_d->forYou; }
    const QList<MediaItem>& myList() const { return m_d->myList; }
    const QList<MediaItem>& trending() const { return m_d->trending; }
    const QList<MediaItem>& popular() const { return m_d->popular; }
    const QList<MediaItem>& recentLive() const { return m_d->recentLive; }
    bool watchLive() const { return m_d->watchLive; }
    const QList<HomeContentType>& typeOrder() const { return m_d->typeOrder; }

    // The nine shelves in their fixed order, and their JSON keys.
    std::array<const QList<MediaItem>*, kShelfCount> shelves() const;
    static const std::array<std::string_view, kShelfCount>& shelfKeys();

    // Any shelf not empty, or the watch-live section shown.
    bool hasContent() const;
    // Changes whenever the visible content changes; only comparable within one run.
    int64_t contentStamp() const;
    // Every shelf filtered by the predicate; this same snapshot when nothing was removed.
    HomeShelfSnapshot whereItems(const std::function<bool(const MediaItem&)>& keep) const;
    // The same underlying snapshot (what whereItems returns when it removes nothing).
    bool isIdenticalTo(const HomeShelfSnapshot& other) const { return m_d == other.m_d; }

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Never fails: a value of the wrong shape or a newer format version gives nullopt.
    static std::optional<HomeShelfSnapshot> tryDecode(const JsonValue& value);
    // The file's text; unparsable JSON gives nullopt too.
    static std::optional<HomeShelfSnapshot> tryDecodeText(std::string_view json);

private:
    static QList<MediaItem> readShelf(const JsonValue& value, std::string_view key);
    static uint64_t idsFinger(const QList<MediaItem>& shelf);

    std::shared_ptr<const Data> m_d;
};

} // namespace zelv
