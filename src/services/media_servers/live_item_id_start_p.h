#pragma once

// The start that ends a media server's live item id: "@" and UTC milliseconds since the epoch.

#include "base/date_time.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace zelv {

enum class Blanks { refused, allowed };

// A decimal whole number with an optional sign; `allowed` takes blanks around it.
inline std::optional<int64_t> readEpochMillis(QStringView text, Blanks blanks) {
    if (blanks == Blanks::allowed) text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const qsizetype first = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (first == text.size()) return std::nullopt;
    for (qsizetype k = first; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return int64_t(v);
}

// Within the range of ECMAScript dates, which the servers' clients write.
inline bool holdsTime(int64_t millis) {
    constexpr int64_t kMaxEpochMillis = 8'640'000'000'000'000;
    return millis <= kMaxEpochMillis && millis >= -kMaxEpochMillis;
}

inline QString startSuffix(const std::optional<DateTime>& startAt) {
    return startAt ? u'@' + QString::number(startAt->toUtc().millis()) : QString();
}

} // namespace zelv
