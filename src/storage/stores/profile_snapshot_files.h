#pragma once

// The two small start-up files of a profile: the live channel index
// ("live_channel_index.json", encoded and decoded on a worker thread since it can be large)
// and the home-shelf snapshot ("home_shelf_snapshot.json", on the loop). A load of a missing,
// empty, unreadable or foreign file answers none (a file that can't be decoded is copied aside
// first); the index's save absorbs its failures, the snapshot's save throws them (the previous
// file stays) so that its caller tries again.

#include "models/home_shelf_snapshot.h"
#include "models/live_channel_index.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zelv {

class LiveChannelIndexFile {
public:
    static inline const QString kFileName = QStringLiteral("live_channel_index.json");
    explicit LiveChannelIndexFile(std::function<QString()> profileFolder);
    QCoro::Task<> save(LiveChannelIndex index);
    QCoro::Task<std::optional<LiveChannelIndex>> load();

private:
    std::function<QString()> m_profileFolder;
};

class HomeShelfSnapshotFile {
public:
    static inline const QString kFileName = QStringLiteral("home_shelf_snapshot.json");
    explicit HomeShelfSnapshotFile(std::function<QString()> profileFolder);
    void save(const HomeShelfSnapshot& snapshot);
    std::optional<HomeShelfSnapshot> load();
    void clear();

private:
    std::function<QString()> m_profileFolder;
};

} // namespace zelv
