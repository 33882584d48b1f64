/*
 * Turns live channels into text ids and back, with one writer and one parser for each id form.
 * Both writers end in startSuffix, and both parsers cut at the last "@" and give what follows to
 * readMillis, so writer and parser have to change together. Nothing is kept between calls, and a
 * parser answers nullopt for text it cannot take.
 */
#include "services/media_servers/live_server_item_ids.h"

#include <QUrl>

#include <cstdint>

namespace zelv {

namespace {

const QString kLivePrefix = QStringLiteral("live:");
// Beyond this a count of milliseconds is no time (the range of ECMAScript dates).
constexpr int64_t kMaxEpochMillis = 8'640'000'000'000'000;

enum class SignedNumber { plain, padded };

// A decimal whole number with an optional sign; `padded` allows blanks around it.
std::optional<int64_t> readMillis(QStringView text, SignedNumber form) {
    if (form == SignedNumber::padded) text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    // A lone sign has no digits to read.
    if (i == text.size()) return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // The characters are digits by now, so this catches a number too large for 64 bits.
    if (!ok) return std::nullopt;
    return int64_t(v);
}

QString startSuffix(const std::optional<DateTime>& startAt) {
    return startAt ? u'@' + QString::number(startAt->toUtc().millis()) : QString();
}

} // namespace

QString plexLiveServerItemId(const QString& channelId, const QString& dvrKey,
                             std::optional<DateTime> startAt) {
    // ":" and "@" are not among the kept characters: "a@b:c" becomes "a%40b%3Ac" and cannot be
    // mistaken for a separator.
    const QString encoded =
        QString::fromLatin1(QUrl::toPercentEncoding(channelId, QByteArrayLiteral("!*'()")));
    return kLivePrefix + dvrKey + u':' + encoded + startSuffix(startAt);
}

std::optional<PlexLiveItemId> parsePlexLiveServerItemId(const QString& text) {
    if (!text.startsWith(kLivePrefix)) return std::nullopt;
    QStringView rest = QStringView(text).mid(kLivePrefix.size());
    PlexLiveItemId out;
    // When the text after "@" is no number, nothing is cut and the "@" stays in the channel id.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 1) {
        if (const std::optional<int64_t> ms = readMillis(rest.mid(at + 1), SignedNumber::plain)) {
            if (*ms > kMaxEpochMillis || *ms < -kMaxEpochMillis) return std::nullopt;
            out.start = DateTime::fromMillis(*ms, true);
            rest = rest.left(at);
        }
    }
    const qsizetype colon = rest.indexOf(u':');
    // Both sides of the first ":" need a character, so "live::7" and "live:3:" are refused.
    if (colon < 1 || colon >= rest.size() - 1) return std::nullopt;
    out.dvrKey = rest.left(colon).trimmed().toString();
    out.channelId = QUrl::fromPercentEncoding(rest.mid(colon + 1).toUtf8()).trimmed();
    if (out.dvrKey.isEmpty() || out.channelId.isEmpty()) return std::nullopt;
    return out;
}

QString jellyfinLiveServerItemId(const QString& channelId, std::optional<DateTime> startAt) {
    return kLivePrefix + channelId.trimmed() + startSuffix(startAt);
}

std::optional<JellyfinLiveItemId> parseJellyfinLiveServerItemId(const QString& text) {
    if (!text.startsWith(kLivePrefix)) return std::nullopt;
    // Trimming first means a cut at position 1 or later leaves a channel id that is not blank.
    const QStringView rest = QStringView(text).mid(kLivePrefix.size()).trimmed();
    if (rest.isEmpty()) return std::nullopt;
    JellyfinLiveItemId out;
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at < 1) {
        out.channelId = rest.toString();
        return out;
    }
    // The suffix is cut even when it is no number: "live:12@x" gives channel "12" without a start.
    out.channelId = rest.left(at).trimmed().toString();
    if (const std::optional<int64_t> ms = readMillis(rest.mid(at + 1), SignedNumber::padded)) {
        if (*ms > kMaxEpochMillis || *ms < -kMaxEpochMillis) return std::nullopt;
        out.start = DateTime::fromMillis(*ms, true);
    }
    return out;
}

} // namespace zelv
