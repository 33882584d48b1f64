/*
 * Fills a list of titles to watch next from sources tried in turn, stopping as soon as it is full.
 * The two public methods differ only in how they obtain the group sample, directly or by a
 * coroutine; both then hand it to the same fill.
 */
#include "library/home/vod_suggestions.h"

#include "base/text.h"
#include "library/core/library_provider.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_theme.h"

#include <QSet>

namespace zelv {

namespace {

QString groupOf(const MediaItem& item) {
    return item.group() ? text::trim(*item.group()) : QString();
}

} // namespace

VodSuggestions::VodSuggestions(LibraryContext& ctx, LibraryProvider& lib) : m_lib(lib) {
    Q_UNUSED(ctx);
}

QList<MediaItem> VodSuggestions::vodSuggestionsFor(const MediaItem& item, int count) {
    if (count < 1) return {};
    const QString group = groupOf(item);
    // Twice the count is requested because fill drops episodes, duplicates and the item itself. An
    // item without a group skips this step.
    const QList<MediaItem> sample =
        group.isEmpty() ? QList<MediaItem>{} : m_lib.vod().browse().vodShelfSample(group, 2 * count);
    return fill(item, sample, count);
}

// The item is taken by value, since the coroutine still needs it after the wait.
QCoro::Task<QList<MediaItem>> VodSuggestions::vodSuggestionsForAsync(MediaItem item, int count) {
    if (count < 1) co_return QList<MediaItem>{};
    LivenessToken alive = m_lib.livenessToken();
    const QString group = groupOf(item);
    QList<MediaItem> sample;
    if (!group.isEmpty()) sample = co_await m_lib.vod().browse().vodShelfSampleAsync(group, 2 * count);
    if (!alive) co_return QList<MediaItem>{};
    co_return fill(item, sample, count);
}

// The result can be shorter than count when the sources run out.
QList<MediaItem> VodSuggestions::fill(const MediaItem& item, const QList<MediaItem>& sample, int count) {
    QList<MediaItem> out;
    if (count < 1) return out;
    // Seeding the set with the item and its series keeps both out through the same test that stops
    // duplicates.
    QSet<QString> taken{item.id()};
    if (item.seriesId() && !item.seriesId()->isEmpty()) taken.insert(*item.seriesId());
    QSet<QString> genres;
    for (const QString& g : item.genres())
        genres.insert(g.toLower());
    // True once the list is full.
    auto take = [&](const MediaItem& m) {
        if (m.kind() == MediaKind::live || m.kind() == MediaKind::catchup || m.isEpisode()) return false;
        if (taken.contains(m.id())) return false;
        taken.insert(m.id());
        out.append(m);
        return out.size() >= count;
    };
    for (const MediaItem& m : sample)
        if (take(m)) return out;
    for (const MediaItem& m : m_lib.home().recommendations().recommendations()) {
        // An item without genres accepts all recommendations.
        if (!genres.isEmpty()) {
            bool shares = false;
            for (const QString& g : m.genres())
                shares = shares || genres.contains(g.toLower());
            if (!shares) continue;
        }
        if (take(m)) return out;
    }
    // For a film and a count of 10, up to 20 film previews are tried, then up to 10 series
    // previews.
    const bool series = item.kind() == MediaKind::series;
    VodGroupIndex& groups = m_lib.vod().groups();
    for (const MediaItem& m : groups.vodPreview(2 * count, series))
        if (take(m)) return out;
    for (const MediaItem& m : groups.vodPreview(count, !series))
        if (take(m)) return out;
    return out;
}

} // namespace zelv
