#pragma once

// Offline download settings of a profile.

#include "base/date_time.h"

#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

class DownloadSettings {
public:
    struct Fields {
        bool downloadAheadWhileWatching = false;
        int64_t downloadAheadCount = 2; // next episodes to fetch ahead
        bool wifiOnly = true;
        bool removeAfterWatch = false;
        bool downloadNewOnUpdate = false;
        Duration dvrPadBefore = std::chrono::minutes(5);
        Duration dvrPadAfter = std::chrono::minutes(10);
    };

    DownloadSettings() = default;
    explicit DownloadSettings(Fields fields) : m(fields) {}

    bool downloadAheadWhileWatching() const { return m.downloadAheadWhileWatching; }
    int64_t downloadAheadCount() const { return m.downloadAheadCount; }
    bool wifiOnly() const { return m.wifiOnly; }
    bool removeAfterWatch() const { return m.removeAfterWatch; }
    bool downloadNewOnUpdate() const { return m.downloadNewOnUpdate; }
    Duration dvrPadBefore() const { return m.dvrPadBefore; }
    Duration dvrPadAfter() const { return m.dvrPadAfter; }
    const Fields& fields() const { return m; }

    // The ahead count limited to 1 … 10.
    int64_t aheadCountClamped() const;

    struct Changes {
        std::optional<bool> downloadAheadWhileWatching{};
        std::optional<int64_t> downloadAheadCount{};
        std::optional<bool> wifiOnly{};
        std::optional<bool> removeAfterWatch{};
        std::optional<bool> downloadNewOnUpdate{};
        std::optional<Duration> dvrPadBefore{};
        std::optional<Duration> dvrPadAfter{};
    };
    DownloadSettings copyWith(const Changes& c) const;

    // The pads are written in whole minutes (seconds truncated).
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Missing or null keys take the defaults; numbers are truncated to integers; the pads are
    // minutes. A value of the wrong type throws JsonFormatError.
    static DownloadSettings fromJson(const JsonObject& o);

private:
    Fields m;
};

} // namespace zelv
