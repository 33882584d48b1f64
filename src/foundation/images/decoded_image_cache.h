#pragma once

// The decoded-image cache of the interface: pictures keyed by their provider, bounded by a total
// byte size and an entry count (least recently used goes first), with loads in progress joined
// by key. Evicting a key also drops its load in progress, whose picture is then not kept.
// Lives on the event loop.

#include "foundation/async/promise.h"
#include "foundation/images/zelv_image_provider.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>

#include <cstdint>
#include <list>
#include <optional>

namespace zelv {

class DecodedImageCache {
public:
    static constexpr int kDefaultMaximumSize = 1000;
    static constexpr int64_t kDefaultMaximumSizeBytes = 100LL << 20;

    DecodedImageCache() = default;
    DecodedImageCache(const DecodedImageCache&) = delete;
    DecodedImageCache& operator=(const DecodedImageCache&) = delete;

    static DecodedImageCache& instance();

    // The cached picture, or a joined or new load through the provider.
    QCoro::Task<QImage> resolve(ZelvImageProvider key, ZelvImageCache& cache);
    QCoro::Task<QImage> resolve(ZelvImageProvider key);
    std::optional<QImage> find(const ZelvImageProvider& key);
    bool contains(const ZelvImageProvider& key) const { return m_entries.contains(key); }
    bool isPending(const ZelvImageProvider& key) const { return m_pending.contains(key); }
    // Removes the picture or the load in progress; true when there was one.
    bool evict(const ZelvImageProvider& key);
    // Drops every kept picture; loads in progress go on but are not kept.
    void clear();

    int maximumSize() const { return m_maximumSize; }
    int64_t maximumSizeBytes() const { return m_maximumSizeBytes; }
    void setMaximumSize(int entries);
    void setMaximumSizeBytes(int64_t bytes);
    int currentSize() const { return int(m_entries.size()); }
    int64_t currentSizeBytes() const { return m_bytes; }

private:
    struct Entry {
        QImage image;
        std::list<ZelvImageProvider>::iterator order;
    };
    struct Pending {
        uint64_t id = 0;
        Promise<QImage> promise;
    };
    QCoro::Task<> runLoad(ZelvImageProvider key, ZelvImageCache* cache, Pending pending);
    void store(const ZelvImageProvider& key, const QImage& image);
    void shrink();

    QHash<ZelvImageProvider, Entry> m_entries;
    std::list<ZelvImageProvider> m_order; // least recently used first
    QHash<ZelvImageProvider, Pending> m_pending;
    uint64_t m_nextLoadId = 1;
    int64_t m_bytes = 0;
    int m_maximumSize = kDefaultMaximumSize;
    int64_t m_maximumSizeBytes = kDefaultMaximumSizeBytes;
};

} // namespace zelv
