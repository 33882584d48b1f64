#pragma once

// The rows of the live For-You view: the channels watched last, the favourites, what airs now
// on channels the user knows, more of the group watched most, and channels in the user's
// language. The library gathers the lists; this only picks and orders, never showing a channel
// twice outside the row of what is on now.

#include "models/epg_program.h"
#include "models/for_you_shelf.h"
#include "models/media_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelv {

// The user's locale as the rows name it: its match code ("FR", "US") and the words that mark
// a group as its own (the library's locale hints make both).
struct ForYouLocale {
    QString matchCode{};
    QStringList tokens{};
};

class ForYouLiveRecommender {
public:
    static constexpr int kDefaultPerShelf = 12;

    // The programme airing now on a channel, or none.
    using NowPlaying = std::function<std::optional<EpgProgram>(const MediaItem&)>;
    using Keep = std::function<bool(const MediaItem&)>;

    ForYouLiveRecommender() = delete;

    // Favourites, recents and locale samples are best first; the samples hold at most twice the
    // per-shelf limit. Rows without items are left out.
    static QList<ForYouShelf> build(const QList<MediaItem>& favorites, const ForYouLocale& locale,
                                    const QList<MediaItem>& localeSamples, const NowPlaying& nowPlaying,
                                    int perShelf, const QList<MediaItem>& recents);

    // Up to `limit` items, in order, that `keep` accepts (when given) and whose id is not in
    // `seen`; their ids join `seen`.
    static QList<MediaItem> takeUnique(const QList<MediaItem>& items, QSet<QString>& seen,
                                       int limit = kDefaultPerShelf, const Keep& keep = {});

    // The group the user watches most: a recent channel weighs more the more recent it is, a
    // favourite weighs 8. Ties go to the group that got its weight first.
    static std::optional<QString> topAffinityGroup(const QList<MediaItem>& favorites,
                                                   const QList<MediaItem>& recents);
};

} // namespace zelv
