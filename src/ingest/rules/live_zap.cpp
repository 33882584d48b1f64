/*
 * Finds the channel a zap leads to, by stepping from the current index or by looking up a typed
 * number. Both functions only read what they are given and keep no state. An empty optional means
 * there is no channel to change to.
 */
#include "ingest/rules/live_zap.h"

#include "base/text.h"

#include <QString>

#include <cstdint>

namespace zelv {

namespace {

// The % operator keeps the sign of the dividend, so a negative remainder is lifted by count: -1 in
// a list of 5 gives 4. The count must not be 0.
int64_t wrap(int64_t value, int64_t count) {
    const int64_t r = value % count;
    return r < 0 ? r + count : r;
}

// A decimal integer with an optional sign and surrounding white space.
std::optional<int64_t> parseInteger(const QString& s) {
    const QString t = text::trim(s);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i == t.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        // Checked before multiplying, because signed overflow is undefined; a number too long for
        // 64 bits counts as no number.
        if (value > (INT64_MAX - (c - u'0')) / 10) return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

} // namespace

std::optional<int64_t> liveZapRelativeIndexSkipping(int64_t current, int64_t step, int64_t count,
                                                    const std::function<bool(int64_t)>& skip) {
    if (count <= 0 || step == 0) return std::nullopt;
    const int64_t stride = wrap(step, count);
    const int64_t start = current < 0 ? (step > 0 ? count - 1 : 0) : wrap(current, count);
    int64_t candidate = wrap(start + stride, count);
    // Count tries end the walk even when skip refuses everything. With step 1 the last candidate
    // is the current channel itself.
    for (int64_t tries = 0; tries < count; ++tries) {
        if (!skip || !skip(candidate)) return candidate;
        candidate = wrap(candidate + stride, count);
    }
    return std::nullopt;
}

std::optional<MediaItem> resolveLiveZapNumber(const QList<MediaItem>& zapList, int64_t number) {
    if (number < 1 || zapList.isEmpty()) return std::nullopt;
    const QString typed = QString::number(number);
    for (const MediaItem& channel : zapList) {
        const std::optional<QString>& channelNumber = channel.channelId();
        if (!channelNumber) continue;
        if (*channelNumber == typed || parseInteger(*channelNumber) == number) return channel;
    }
    // Reached only when no channel carries the number: 3 then gives the third entry, index 2.
    if (number <= zapList.size()) return zapList.at(number - 1);
    return std::nullopt;
}

} // namespace zelv
