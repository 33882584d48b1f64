#pragma once

// Catch-up and time-shift: whether a channel can replay, which copy of its quality family the
// archive comes from, the catch-up items the player opens (id "dvr-<stream id>-<start ms>"), the
// URLs it may try, the live channel behind a stored clip and the titles shown for both, and the
// recordings cut from an Xtream archive ("dvr-dl-…" ids) handed to the download manager.
//
// Items are values built on demand; nothing here is cached. A channel, source or programme that
// cannot replay gives none, false or an empty list, never an exception. Everything runs on the
// event loop; only the async variants wait (for the live database's families).

#include "base/date_time.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class LibraryCatchup {
public:
    // The deepest archive an item reaches, and the reach of one built without an archive.
    static constexpr int64_t kMaxReachDays = 14;
    static constexpr int64_t kReachWithoutArchiveDays = 1;
    // A catch-up item is at most this long; one without a length lasts a minute.
    static constexpr Duration kMaxItemLength = std::chrono::hours(3);
    static constexpr Duration kShortestItem = std::chrono::seconds(60);
    // A clip belongs to the programme airing this long after its start.
    static constexpr Duration kProgrammeProbe = std::chrono::seconds(30);
    // What the player gets instead of URLs for a media server's time-shift.
    static inline const QString kMediaServerTimeshift = QStringLiteral("media-server-timeshift");

    LibraryCatchup(LibraryContext& ctx, LibraryProvider& lib);

    // ---- channels ----
    // The archive copy through the live database's family while it serves the channels (the
    // synchronous form is the live families').
    QCoro::Task<std::optional<MediaItem>> resolveCatchupChannelAsync(MediaItem channel);
    // Whether a stored catch-up item can still be played: its start within its days (held to
    // 0..14) of now. Other kinds always can.
    bool isCatchupAvailable(const MediaItem& item) const;

    // ---- items ----
    // The candidates the player tries, in order: an Xtream archive's URLs, the media-server
    // marker, or none.
    QStringList timeshiftUrlsFor(const MediaItem& channel, Duration duration, const DateTime& start);

    struct DvrOptions {
        bool allowWithoutCatchup = false;
        // An item never reaches past the live edge (off for the player's seek).
        bool clampToLive = true;
        std::optional<Duration> duration{};
    };
    std::optional<MediaItem> liveDvrItem(const MediaItem& channel, const DateTime& start,
                                         const QString& title, DvrOptions options);
    std::optional<MediaItem> liveDvrItem(const MediaItem& channel, const DateTime& start,
                                         const QString& title) {
        return liveDvrItem(channel, start, title, DvrOptions{});
    }
    // A media server's time-shift item id for the archive channel at the start; none for
    // another origin or an id that does not parse.
    static std::optional<QString> mediaServerTimeshiftServerItemId(const MediaItem& archive,
                                                                   const DateTime& start);

    // The item replaying the programme ("<title> (Catchup)"); none without an archive copy
    // unless the programme carries the archive flag.
    std::optional<MediaItem> catchupItem(const MediaItem& channel, const EpgProgram& programme);
    QCoro::Task<std::optional<MediaItem>> catchupItemAsync(MediaItem channel, EpgProgram programme);
    // What history stores for a time-shift position: the programme's catch-up item when the
    // guide has one at `at`, else a "(DVR)" item at `at`; progress held to 0..1.
    std::optional<MediaItem> catchupHistoryItem(const MediaItem& channel, const DateTime& at,
                                                double progress);

    // ---- the channel behind a clip ----
    // The in-memory live channel of the clip's source and stream, else one made from the clip
    // ("live-<source id>-<stream id>"); none unless a catch-up item with both ids.
    std::optional<MediaItem> liveChannelForCatchup(const MediaItem& item);
    // The programme the clip replays: the one airing 30 s after its start.
    std::optional<EpgProgram> programForCatchup(const MediaItem& item);
    // The title every list shows for a live or catch-up item.
    QString liveOrCatchupDisplayTitle(const MediaItem& item);
    // The channel whose title is shown for the item.
    MediaItem resolvedLiveForDisplay(const MediaItem& item);

    // ---- recordings ----
    struct DownloadOptions {
        bool allowWithoutCatchup = false;
        Duration padAfter{0};
        Duration padBefore{0};
        std::optional<QString> thumbnailUrl{};
    };
    // A recording of an Xtream archive, padded and held to what the archive has (at most 4 h).
    std::optional<MediaItem> liveDvrItemForDownloadAt(const MediaItem& channel, Duration duration,
                                                      const DateTime& start,
                                                      const std::optional<QString>& title,
                                                      DownloadOptions options);
    std::optional<MediaItem> liveDvrItemForDownload(const MediaItem& channel, Duration padAfter,
                                                    Duration padBefore, const EpgProgram& programme);
    // Whether a recording was queued with the download manager.
    QCoro::Task<bool> enqueueCatchupDownloadAt(MediaItem channel, Duration duration, DateTime start,
                                               QString title);
    QCoro::Task<bool> enqueueCatchupDownloadForClip(MediaItem clip);
    // The programme's recording with the given pads, else the download settings' DVR pads.
    QCoro::Task<bool> enqueueCatchupDownload(MediaItem channel, EpgProgram programme,
                                             std::optional<Duration> padAfter = std::nullopt,
                                             std::optional<Duration> padBefore = std::nullopt);

private:
    std::optional<MediaItem> buildDvrItem(const MediaItem& requested, const std::optional<MediaItem>& archive,
                                          const DateTime& start, const QString& title, DvrOptions options);
    std::optional<MediaItem> catchupItemFrom(const MediaItem& channel,
                                             const std::optional<MediaItem>& archive,
                                             const EpgProgram& programme);
    QCoro::Task<bool> enqueue(std::optional<MediaItem> item);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv
