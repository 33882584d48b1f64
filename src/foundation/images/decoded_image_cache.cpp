/*
 * Hands out decoded pictures by key, sharing one load among callers that ask while it runs.
 * resolve() tries the kept pictures, then the pending loads, and otherwise starts runLoad(), which
 * stores the picture and settles the promise the callers wait on. m_entries, m_order and m_bytes
 * change together: each entry has one node in the order list, and m_bytes is the sum of the
 * entries' sizes.
 */
#include "foundation/images/decoded_image_cache.h"

#include "foundation/images/zelv_image_cache.h"

namespace zelv {

DecodedImageCache& DecodedImageCache::instance() {
    static DecodedImageCache cache;
    return cache;
}

QCoro::Task<QImage> DecodedImageCache::resolve(ZelvImageProvider key) {
    return resolve(std::move(key), ZelvImageCache::instance());
}

QCoro::Task<QImage> DecodedImageCache::resolve(ZelvImageProvider key, ZelvImageCache& cache) {
    if (auto hit = find(key)) co_return *hit;
    if (auto it = m_pending.constFind(key); it != m_pending.constEnd()) {
        // Copied out of the table, since the entry can be removed while this coroutine waits.
        const Promise<QImage> running = it->promise;
        co_return co_await running.future();
    }
    const Pending pending{m_nextLoadId++, Promise<QImage>()};
    // Inserted before the load starts, because runLoad() looks for its own entry even when it
    // finishes without suspending.
    m_pending.insert(key, pending);
    runLoad(key, &cache, pending);
    co_return co_await pending.promise.future();
}

QCoro::Task<> DecodedImageCache::runLoad(ZelvImageProvider key, ZelvImageCache* cache, Pending pending) {
    QImage image;
    std::exception_ptr error;
    try {
        image = co_await key.loadImage(*cache, *this);
    } catch (...) {
        error = std::current_exception();
    }
    // Kept only while this load is still the key's pending one (not evicted meanwhile).
    if (auto it = m_pending.find(key); it != m_pending.end() && it->id == pending.id) {
        // If load 1 was evicted and load 2 started for the same key, load 1 fails the id test and
        // neither erases nor stores; its own callers still get its picture. Erasing after a
        // failure too lets the next resolve() try again.
        m_pending.erase(it);
        if (!error) store(key, image);
    }
    if (error)
        pending.promise.fail(error);
    else
        pending.promise.complete(image);
}

std::optional<QImage> DecodedImageCache::find(const ZelvImageProvider& key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return std::nullopt;
    // Moves the node to the recently used end; the entry's iterator to it stays valid.
    m_order.splice(m_order.end(), m_order, it->order);
    return it->image;
}

bool DecodedImageCache::evict(const ZelvImageProvider& key) {
    bool removed = m_pending.remove(key) > 0;
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        m_bytes -= it->image.sizeInBytes();
        m_order.erase(it->order);
        m_entries.erase(it);
        removed = true;
    }
    return removed;
}

void DecodedImageCache::clear() {
    m_entries.clear();
    m_order.clear();
    m_pending.clear();
    m_bytes = 0;
}

void DecodedImageCache::setMaximumSize(int entries) {
    m_maximumSize = std::max(0, entries);
    shrink();
}

void DecodedImageCache::setMaximumSizeBytes(int64_t bytes) {
    m_maximumSizeBytes = std::max<int64_t>(0, bytes);
    shrink();
}

void DecodedImageCache::store(const ZelvImageProvider& key, const QImage& image) {
    const int64_t size = image.sizeInBytes();
    // A picture larger than the whole byte limit is refused, since shrink() would empty the cache,
    // this picture included, to get under the limit.
    if (m_maximumSize == 0 || size > m_maximumSizeBytes) return;
    // Removes an older picture under this key, so its bytes are not counted twice and its order
    // node is not left behind.
    evict(key);
    m_order.push_back(key);
    m_entries.insert(key, Entry{image, std::prev(m_order.end())});
    m_bytes += size;
    shrink();
}

void DecodedImageCache::shrink() {
    while (!m_order.empty() && (int(m_entries.size()) > m_maximumSize || m_bytes > m_maximumSizeBytes)) {
        const ZelvImageProvider oldest = m_order.front();
        auto it = m_entries.find(oldest);
        m_bytes -= it->image.sizeInBytes();
        m_entries.erase(it);
        m_order.pop_front();
    }
}

} // namespace zelv
