#pragma once

// The keys of the history's deletion marks as the profile snapshot exchanges them.

#include <QString>

#include <optional>

namespace zelv {

class HistorySyncData {
public:
    HistorySyncData() = delete;

    static inline const QString kUrlKeyPrefix = QStringLiteral("url:");
    // "url:" and the trimmed address; none for an empty one.
    static std::optional<QString> urlTombstoneKey(const QString& playUrl) {
        const QString url = playUrl.trimmed();
        if (url.isEmpty()) return std::nullopt;
        return kUrlKeyPrefix + url;
    }
};

} // namespace zelv
