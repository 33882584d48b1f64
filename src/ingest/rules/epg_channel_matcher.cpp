/*
 * Reduces channel ids and names to forms that can be compared, and merges programme lists. An id
 * passes through lower-casing, dotting, and prefix and suffix removal in normalizeId;
 * looseIdOfNormalized can then drop a short last part. mergeProgrammesYielding stands apart from
 * these: it removes duplicates and sorts, giving the UI a chance to run in between.
 */
#include "ingest/rules/epg_channel_matcher.h"

#include "base/text.h"
#include "foundation/async/ui_yield.h"
#include "models/iptv/channel_quality.h"

#include <QSet>

#include <algorithm>
#include <string_view>

namespace zelv {

namespace {

inline bool isIdSeparator(char16_t c) {
    return c == u'.' || c == u'_' || text::isEcmaSpace(c);
}

// Runs of white space, underscores and dots become one dot; none at either end.
QString dotted(QStringView s) {
    // A dot is written only when another character follows, so " a__b. " becomes "a.b". Hyphens
    // are kept.
    QString out;
    out.reserve(s.size());
    bool pendingDot = false;
    for (QChar ch : s) {
        if (isIdSeparator(ch.unicode())) {
            pendingDot = true;
            continue;
        }
        if (pendingDot && !out.isEmpty()) out.append(u'.');
        pendingDot = false;
        out.append(ch);
    }
    return out;
}

// Where a trailing quality suffix "[.\-]?(?:uhd|4k|fhd|full\.?hd|hd|sd|hevc|h\.?265)$" begins
// (the leftmost match is the longest one); the size when there is none.
qsizetype qualitySuffixStart(QStringView s) {
    static constexpr std::u16string_view suffixes[] = {u"uhd", u"4k", u"fhd",  u"full.hd", u"fullhd",
                                                       u"hd",  u"sd", u"hevc", u"h.265",   u"h265"};
    qsizetype start = s.size();
    for (std::u16string_view suffix : suffixes) {
        const QStringView tail(suffix.data(), qsizetype(suffix.size()));
        if (!s.endsWith(tail)) continue;
        qsizetype p = s.size() - tail.size();
        if (p > 0 && (s[p - 1] == u'.' || s[p - 1] == u'-')) --p;
        // For "cnn.fhd" the suffix "hd" would start at 5, while "fhd" with its dot starts at 3;
        // the minimum removes all of it.
        start = std::min(start, p);
    }
    return start;
}

bool isAsciiLower(QStringView s) {
    for (QChar c : s)
        if (c.unicode() < u'a' || c.unicode() > u'z') return false;
    return true;
}

} // namespace

EpgChannelQuery EpgChannelQuery::of(const MediaItem& channel) {
    return {
        .guideId = channel.epgChannelId(), .channelName = channel.channelName(), .title = channel.title()};
}

// Lower-casing comes first because the prefixes and suffixes are compared in lower case, and
// dotting turns "Full HD" into the "full.hd" they expect. "TVG-CNN HD" becomes "tvg-cnn.hd",
// "cnn.hd", then "cnn". One prefix and one suffix at most are removed. The result can be empty, as
// for "HD", and callers must handle that.
QString EpgChannelMatcher::normalizeId(QStringView id) {
    const QString lowered = text::trim(id.toString()).toLower();
    if (lowered.isEmpty()) return {};
    QString s = dotted(lowered);
    static constexpr std::u16string_view prefixes[] = {u"tvg.",     u"tvg-", u"channel.",
                                                       u"channel-", u"epg.", u"epg-"};
    for (std::u16string_view prefix : prefixes) {
        const QStringView p(prefix.data(), qsizetype(prefix.size()));
        if (s.startsWith(p)) {
            s.remove(0, p.size());
            break;
        }
    }
    s.truncate(qualitySuffixStart(s));
    // Removing a prefix can expose a dot at the front: "tvg-.cnn" leaves ".cnn", which this turns
    // into "cnn".
    return dotted(s);
}

QString EpgChannelMatcher::looseId(QStringView id) {
    return looseIdOfNormalized(normalizeId(id));
}

// Drops a last part of two or three letters a to z: "cnn.us" gives "cnn", while "sport.1" and
// "discovery.plus" stay. Input without such a part comes back unchanged, which callers can use to
// tell that nothing was loosened.
QString EpgChannelMatcher::looseIdOfNormalized(const QString& normalizedId) {
    QString normalized = normalizedId;
    const qsizetype dot = normalized.lastIndexOf(u'.');
    if (dot <= 0) return normalized;
    const QStringView last = QStringView(normalized).mid(dot + 1);
    if (last.size() < 2 || last.size() > 3 || !isAsciiLower(last)) return normalized;
    normalized.truncate(dot);
    return normalized;
}

QString EpgChannelMatcher::normalizeName(const QString& name) {
    return ChannelQuality::normalizeKey(ChannelQuality::baseTitle(name));
}

// The list is taken by value so that the coroutine owns it across its suspensions. Programmes with
// a blank channel id are dropped, and of those equal in trimmed channel, start, end and title the
// first is kept, with its channel id as it came.
QCoro::Task<QList<EpgProgram>> EpgChannelMatcher::mergeProgrammesYielding(QList<EpgProgram> programmes) {
    QList<EpgProgram> kept;
    kept.reserve(programmes.size());
    QSet<QString> seen;
    seen.reserve(programmes.size());
    const std::optional<QString> label = QStringLiteral("epg-merge-programmes");
    SliceWatch watch;
    for (qsizetype i = 0; i < programmes.size(); ++i) {
        const EpgProgram& p = programmes.at(i);
        const QString channel = text::trim(p.channelId());
        if (!channel.isEmpty()) {
            const QString key = channel + u'|' + QString::number(p.start().millis()) + u'|' +
                                QString::number(p.end().millis()) + u'|' + p.title();
            if (!seen.contains(key)) {
                seen.insert(key);
                kept.append(p);
            }
        }
        // Checked inline: a coroutine frame per item would cost more than the item.
        if (isSliceCheckpoint(i, kDefaultSliceCheckMask)) co_await yieldUiIfDue(watch, label);
    }
    // Orders by start, then channel id. The stable sort keeps the input order of programmes equal
    // in both, such as two with different titles.
    std::stable_sort(kept.begin(), kept.end(), [](const EpgProgram& a, const EpgProgram& b) {
        if (a.start() != b.start()) return a.start() < b.start();
        return a.channelId() < b.channelId();
    });
    co_await yieldUiIfDue(watch, label); // the sort counts in the slice
    co_return kept;
}

} // namespace zelv
