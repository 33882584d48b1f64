#include "models/recommendations/local_recommender.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

QString trimmed(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

int64_t watchedMicros(const MediaItem& item) {
    return item.lastWatchedAt() ? item.lastWatchedAt()->micros() : 0;
}

} // namespace

bool LocalRecommender::isContinueUpNext(const MediaItem& item) {
    return item.tags().contains(kUpNextTag);
}

bool LocalRecommender::isContinueWatchingCandidate(const MediaItem& item) {
    const double p = item.progress();
    if (std::isnan(p)) return false;
    if (p > 0.02 && p < 0.95) return true;
    return item.isEpisode() && isContinueUpNext(item) && p < 0.95;
}

QString LocalRecommender::continueWatchingKey(const MediaItem& item, const TitleKeys& keys) {
    if (item.anilistId() && *item.anilistId() > 0) return u"al:" + QString::number(*item.anilistId());
    if (const QString simkl = trimmed(item.simklId()); !simkl.isEmpty()) return u"simkl:" + simkl;
    const bool seriesLike = item.kind() == MediaKind::series || item.isEpisode();
    if (!seriesLike) {
        const bool live = item.kind() == MediaKind::live || item.kind() == MediaKind::catchup;
        if (!live) {
            if (item.tmdbId() && *item.tmdbId() > 0) return u"tmdb:" + QString::number(*item.tmdbId());
            if (keys.groupKey)
                if (const std::optional<QString> family = keys.groupKey(item)) return u"vod:" + *family;
        }
        return u"id:" + item.id();
    }
    if (item.tmdbId() && *item.tmdbId() > 0) return u"tmdb:" + QString::number(*item.tmdbId());
    if (const QString series = trimmed(item.seriesId()); !series.isEmpty()) return u"series:" + series;
    if (const QString stream = trimmed(item.streamId()); !stream.isEmpty()) return u"stream:" + stream;
    return u"id:" + item.id();
}

QList<MediaItem> LocalRecommender::continueWatching(const QList<MediaItem>& history,
                                                    const TitleKeys& keys) const {
    QList<MediaItem> candidates;
    for (const MediaItem& entry : history)
        if (isContinueWatchingCandidate(entry)) candidates.append(entry);
    std::stable_sort(candidates.begin(), candidates.end(), [](const MediaItem& a, const MediaItem& b) {
        return watchedMicros(a) > watchedMicros(b);
    });
    QList<MediaItem> out;
    QSet<QString> taken;
    for (const MediaItem& entry : std::as_const(candidates)) {
        if (out.size() >= kContinueWatchingLimit) break;
        const QString key = continueWatchingKey(entry, keys);
        if (taken.contains(key)) continue;
        taken.insert(key);
        out.append(entry);
    }
    return out;
}

} // namespace zelv
