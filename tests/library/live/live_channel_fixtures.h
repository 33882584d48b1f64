/*
 * Builds live M3U channels from short specs, reduces channel lists to ids for comparison, and
 * prepares a parental lock that starts locked.
 */
#pragma once

// Live channels and a real parental lock for the live store and category tests.

#include "base/date_time.h"
#include "models/media_item.h"
#include "services/app_services/stored_parental_lock_provider.h"

#include "support/coro_test.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace zelv::test {

struct LiveChannelSpec {
    QString id;
    std::optional<QString> group = std::nullopt;
    // Left out, the channel belongs to source "a"; std::nullopt makes one without a source.
    std::optional<QString> sourceId = QStringLiteral("a");
    bool adult = false;
    QString title = {};
};

inline MediaItem liveChannel(const LiveChannelSpec& spec) {
    MediaItem::Data d;
    d.id = spec.id;
    // An empty title falls back to the id, so a spec holding only "c1" is titled "c1".
    d.title = spec.title.isEmpty() ? spec.id : spec.title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = spec.sourceId;
    d.group = spec.group;
    d.streamId = spec.id;
    d.playUrl = QStringLiteral("http://x.test/") + spec.id;
    d.isAdult = spec.adult;
    return MediaItem(std::move(d));
}

// Keeps order and repeats, so comparing the result also catches misplaced or duplicated channels.
inline QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& i : items)
        ids.append(i.id());
    return ids;
}

// The profile's stored lock, loaded, with a PIN and locked.
inline std::shared_ptr<StoredParentalLockProvider> lockedParentalLock(const QString& profileId) {
    auto lock = std::make_shared<StoredParentalLockProvider>(profileId, Clock::system());
    runTask(lock->load());
    runTask(lock->setPin(QStringLiteral("1234")));
    // Locks last, once the load and the PIN change have finished.
    lock->lockSession();
    return lock;
}

} // namespace zelv::test
