// Catch-up channels, items and time-shift URLs. The archive copy of a channel is the live
// families' choice; the URLs and windows are the pure helpers of the Xtream and download models.

#include "library/guide/library_catchup.h"

#include "foundation/async/liveness.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_pins.h"
#include "library/live/live_store.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/downloads/catchup_air_date.h"
#include "models/downloads/dvr_download_math.h"
#include "models/iptv/channel_quality.h"
#include "models/iptv/xtream_url.h"
#include "models/playback_preferences.h"
#include "services/downloads/download_manager.h"
#include "services/media_servers/jellyfin_live_ids.h"
#include "services/media_servers/plex_live_ids.h"

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

// Builds replay and recording items out of live channels, and finds the channel and programme
// behind such an item again. Playback items come from buildDvrItem, whose callers choose the
// archive copy first; recordings come from liveDvrItemForDownloadAt and go through enqueue to the
// download manager. In both, the requested channel supplies what is shown, such as name and
// picture, while the archive copy supplies the stream, source and depth behind the URL. The way
// back relies on those same stored ids and on the subtitle holding the channel's name. Clock,
// sources, guides and settings are read anew on each call.
constexpr int64_t kDayMicros = 24LL * 3600 * 1'000'000;
constexpr Duration kOneSecond = std::chrono::seconds(1);

// Makes an unset value and an empty one look alike, so callers need a single isEmpty() test.
QString textOf(const std::optional<QString>& v) {
    return v.value_or(QString());
}

// The first of the values that is set and not empty.
std::optional<QString> firstFilled(const std::optional<QString>& a, const std::optional<QString>& b) {
    // With nothing filled, a value that is set but empty still wins over an unset one: unset and
    // "" give "", not none.
    if (a && !a->isEmpty()) return a;
    if (b && !b->isEmpty()) return b;
    return a ? a : b;
}

// NaN needs its own branch: it compares false with both bounds, so clamp would hand it back
// unchanged.
double heldProgress(double progress) {
    return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
}

// An archive's depth as an item reaches it: its days up to two weeks, a day without any.
int64_t reachDays(const MediaItem& archive) {
    // 30 days give 14, 3 give 3 and 0 gives 1. The single day only matters to items allowed
    // without catch-up, as the builders turn the others away before asking for the reach.
    return archive.catchupDays() > 0 ? std::min(archive.catchupDays(), LibraryCatchup::kMaxReachDays)
                                     : LibraryCatchup::kReachWithoutArchiveDays;
}

} // namespace

// Both are kept as references, so they must outlive this object.
LibraryCatchup::LibraryCatchup(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

// ---- channels ----

QCoro::Task<std::optional<MediaItem>> LibraryCatchup::resolveCatchupChannelAsync(MediaItem channel) {
    // A channel that has both days and a stream id is its own archive copy, and no query is made.
    // The channel is taken by value because the coroutine may outlive the caller's copy.
    if (channel.catchupDays() > 0 && !textOf(channel.streamId()).isEmpty()) co_return channel;
    // Nothing of this object is used after the wait, which is why no liveness token is held here.
    const QList<MediaItem> variants = co_await m_lib.live().families().qualityVariantsForAsync(channel);
    co_return ChannelQuality::pickCatchupSibling(variants);
}

// A clip with 20 days is held to 14, so one that started 15 days ago is gone, while one starting
// exactly on the limit still counts. No days means not available here, unlike in reachDays, which
// grants one.
bool LibraryCatchup::isCatchupAvailable(const MediaItem& item) const {
    if (item.kind() != MediaKind::catchup) return true;
    const std::optional<DateTime> start = catchupStartOf(item);
    if (!start) return false;
    const int64_t days = std::clamp<int64_t>(item.catchupDays(), 0, kMaxReachDays);
    if (days == 0) return false;
    return !start->isBefore(m_ctx.clock.now().addMicros(-days * kDayMicros));
}

// ---- items ----

QStringList LibraryCatchup::timeshiftUrlsFor(const MediaItem& channel, Duration duration,
                                             const DateTime& start) {
    // Without an archive copy the channel itself is tried, so its own source and stream id decide
    // the outcome.
    const MediaItem c = m_lib.live().families().resolveCatchupChannel(channel).value_or(channel);
    const std::optional<IptvSource> source = m_lib.sources().sourceById(textOf(c.sourceId()));
    const QString streamId = textOf(c.streamId());
    if (!source || streamId.isEmpty()) return {};
    if (source->type() == IptvSourceType::xtream)
        return catchupUrlCandidates(*source, streamId, start, duration);
    // The marker carries neither start nor duration. A blank server item id gives an empty list,
    // since no time-shift item could be addressed with it.
    if (isMediaServer(source->type()) && !textOf(c.serverItemId()).trimmed().isEmpty())
        return {kMediaServerTimeshift};
    return {};
}

std::optional<MediaItem> LibraryCatchup::liveDvrItem(const MediaItem& channel, const DateTime& start,
                                                     const QString& title, DvrOptions options) {
    return buildDvrItem(channel, m_lib.live().families().resolveCatchupChannel(channel), start, title,
                        options);
}

// Shared by every playback item. The archive copy is passed in so that the synchronous and the
// awaiting callers can each find it their own way.
std::optional<MediaItem> LibraryCatchup::buildDvrItem(const MediaItem& requested,
                                                      const std::optional<MediaItem>& archive,
                                                      const DateTime& start, const QString& title,
                                                      DvrOptions options) {
    if (!archive && !options.allowWithoutCatchup) return std::nullopt;
    const MediaItem& c = archive ? *archive : requested;
    const std::optional<IptvSource> source = m_lib.sources().sourceById(textOf(c.sourceId()));
    const QString streamId = textOf(c.streamId());
    if (!source || streamId.isEmpty()) return std::nullopt;
    // A copy can be given and still have no days, so the permission is asked for a second time
    // here.
    if (c.catchupDays() <= 0 && !options.allowWithoutCatchup) return std::nullopt;

    const DateTime now = m_ctx.clock.now();
    // The start is moved into [now - reach, now] before anything is derived from it, so toLive
    // cannot be negative. With 3 days of reach, a start 5 days back becomes exactly 3 days back;
    // the wanted length is not shortened by the move.
    const DateTime earliest = now.addMicros(-reachDays(c) * kDayMicros);
    DateTime from = start.toLocal();
    if (from.isAfter(now)) from = now;
    if (from.isBefore(earliest)) from = earliest;
    const Duration toLive(now.micros() - from.micros());
    // Without a wanted length the item runs up to now. A start at this moment leaves 0, which
    // becomes a minute; a start 5 hours back is cut to 3 hours.
    Duration length = options.duration.value_or(toLive);
    if (length < kOneSecond) length = kShortestItem;
    if (length > kMaxItemLength) length = kMaxItemLength;
    // An hour asked for from 30 minutes ago becomes 30 minutes. Below one second to live the cut
    // is skipped, or it would undo the minimum set above. The result may still be under a minute:
    // a start 10 seconds ago gives 10 seconds.
    if (options.clampToLive && toLive < length && toLive >= kOneSecond) length = toLive;

    MediaItem::Data d;
    // The id uses the moved start, not the requested one, and leaves out the length, so two items
    // of one stream from the same start share it.
    d.id = u"dvr-" + streamId + u'-' + QString::number(from.millis());
    d.title = title;
    d.kind = MediaKind::catchup;
    // liveChannelForCatchup reads the channel's name back from the subtitle when the channel is no
    // longer in the store.
    d.subtitle = requested.title();
    d.thumbnailUrl = firstFilled(requested.thumbnailUrl(), c.thumbnailUrl());
    d.group = firstFilled(requested.group(), c.group());
    d.duration = length;
    // Stream and source id must come from the same copy as the URL: together they are the key by
    // which liveChannelForCatchup finds the channel again.
    d.channelId = c.channelId();
    d.streamId = c.streamId();
    d.epgChannelId = firstFilled(requested.epgChannelId(), c.epgChannelId());
    d.catchupDays = c.catchupDays();
    d.sourceId = c.sourceId();
    if (isMediaServer(source->type())) {
        // A media server's item gets no play URL; the start travels inside the server item id
        // instead. If that id cannot be made, there is no item.
        const std::optional<QString> serverItemId = mediaServerTimeshiftServerItemId(c, from);
        if (!serverItemId) return std::nullopt;
        d.origin = c.origin();
        d.serverItemId = serverItemId;
        d.resolution = toName(m_lib.mediaServerStreamQuality());
    } else if (source->type() == IptvSourceType::xtream) {
        d.origin = MediaOrigin::iptvXtream;
        d.playUrl = catchupUrl(*source, streamId, from, length);
    } else {
        return std::nullopt;
    }
    return MediaItem(std::move(d));
}

std::optional<QString> LibraryCatchup::mediaServerTimeshiftServerItemId(const MediaItem& archive,
                                                                        const DateTime& start) {
    const QString id = textOf(archive.serverItemId()).trimmed();
    if (id.isEmpty()) return std::nullopt;
    if (archive.origin() == MediaOrigin::plex) {
        // The stored id is taken apart and rebuilt from the same channel id and DVR key with the
        // wanted start. An id that does not parse ends here, without the fallbacks used below.
        const std::optional<PlexLiveServerItemId> parsed = PlexLiveIds::parseLiveServerItemId(id);
        if (!parsed) return std::nullopt;
        return PlexLiveIds::liveServerItemId(parsed->channelId, parsed->dvrKey, start);
    }
    if (archive.origin() == MediaOrigin::jellyfin || archive.origin() == MediaOrigin::emby) {
        // Each fallback only when the one before is missing (an empty value stays).
        QString key;
        // The fallbacks serve an id that is filled but does not parse; an empty one has already
        // returned. A stream id of blanks trims to an empty key and gives none, without trying the
        // guide id.
        if (const std::optional<JellyfinLiveServerItemId> parsed = JellyfinLiveIds::parseLiveServerItemId(id))
            key = parsed->channelId;
        else if (archive.streamId())
            key = archive.streamId()->trimmed();
        else
            key = textOf(archive.epgChannelId()).trimmed();
        if (key.isEmpty()) return std::nullopt;
        return JellyfinLiveIds::liveServerItemId(key, start);
    }
    return std::nullopt;
}

// The programme's own archive flag can stand in for a missing copy, and also lets a copy without
// days through. The cut at the live edge stays on, so a programme from 20:00 to 21:00 asked for at
// 20:20 gives a 20-minute item.
std::optional<MediaItem> LibraryCatchup::catchupItemFrom(const MediaItem& channel,
                                                         const std::optional<MediaItem>& archive,
                                                         const EpgProgram& programme) {
    if (!archive && !programme.hasArchive()) return std::nullopt;
    DvrOptions options;
    options.allowWithoutCatchup = programme.hasArchive();
    options.duration = programme.duration();
    return buildDvrItem(channel, archive, programme.start(), programme.title() + u" (Catchup)", options);
}

std::optional<MediaItem> LibraryCatchup::catchupItem(const MediaItem& channel, const EpgProgram& programme) {
    return catchupItemFrom(channel, m_lib.live().families().resolveCatchupChannel(channel), programme);
}

QCoro::Task<std::optional<MediaItem>> LibraryCatchup::catchupItemAsync(MediaItem channel,
                                                                       EpgProgram programme) {
    // Taken before the wait and tested after it, because catchupItemFrom goes through m_lib, which
    // may be gone by then. Channel and programme are held by value for the same wait.
    const LivenessToken alive = m_lib.livenessToken();
    const std::optional<MediaItem> archive = co_await resolveCatchupChannelAsync(channel);
    if (!alive) co_return std::nullopt;
    co_return catchupItemFrom(channel, archive, programme);
}

std::optional<MediaItem> LibraryCatchup::catchupHistoryItem(const MediaItem& channel, const DateTime& at,
                                                            double progress) {
    const double held = heldProgress(progress);
    // Falls through to the "(DVR)" item both when the guide has no programme and when the
    // programme's item cannot be built.
    if (const std::optional<EpgProgram> programme = m_lib.epg().guides().programAt(channel, at)) {
        if (const std::optional<MediaItem> item = catchupItem(channel, *programme)) {
            const std::optional<QString>& image = programme->imageUrl();
            const Duration programmeLength = programme->duration();
            // The item may have been cut at the live edge, so the programme's full length is put
            // back: 20 minutes into an hour-long programme, history stores 60 minutes, not 20. A
            // programme shorter than a millisecond keeps the item's length. The programme's
            // picture goes before the channel's.
            return item->copyWith({
                .thumbnailUrl = image && !image->isEmpty() ? image : item->thumbnailUrl(),
                .duration =
                    programmeLength < std::chrono::milliseconds(1) ? item->duration() : programmeLength,
                .progress = held,
            });
        }
    }
    const QString title = m_lib.live().families().officialLiveTitle(channel) + u" (DVR)";
    // Uses the default options, so this path needs an archive copy with days and gives none
    // without one.
    const std::optional<MediaItem> item = liveDvrItem(channel, at, title);
    if (!item) return std::nullopt;
    return item->copyWith({.progress = held});
}

// ---- the channel behind a clip ----

std::optional<MediaItem> LibraryCatchup::liveChannelForCatchup(const MediaItem& item) {
    const QString streamId = textOf(item.streamId());
    const QString sourceId = textOf(item.sourceId());
    if (item.kind() != MediaKind::catchup || streamId.isEmpty() || sourceId.isEmpty()) return std::nullopt;
    // Both ids have to match, so an equal stream id from another source is not taken for this
    // channel.
    for (const MediaItem& channel : m_lib.live().store().liveChannels()) {
        if (textOf(channel.streamId()) == streamId && textOf(channel.sourceId()) == sourceId) return channel;
    }
    MediaItem::Data d;
    d.id = u"live-" + sourceId + u'-' + streamId;
    // The clip's subtitle is the channel name written by buildDvrItem; the clip's own title,
    // usually a programme's, is only the last resort.
    d.title = item.subtitle() && !item.subtitle()->isEmpty() ? *item.subtitle() : item.title();
    d.playUrl = item.playUrl();
    d.kind = MediaKind::live;
    d.origin = item.origin();
    d.subtitle = item.group();
    d.group = item.group();
    d.thumbnailUrl = item.thumbnailUrl();
    d.channelId = item.channelId();
    d.streamId = item.streamId();
    d.epgChannelId = item.epgChannelId();
    d.catchupDays = item.catchupDays();
    d.sourceId = item.sourceId();
    return MediaItem(std::move(d));
}

// The probe steps past the boundary between two programmes: a clip starting at 19:59:45 is looked
// up at 20:00:15 and finds the one that began at 20:00.
std::optional<EpgProgram> LibraryCatchup::programForCatchup(const MediaItem& item) {
    const std::optional<MediaItem> channel = liveChannelForCatchup(item);
    const std::optional<DateTime> start = catchupStartOf(item);
    if (!channel || !start) return std::nullopt;
    return m_lib.epg().guides().programAt(*channel, start->addMicros(kProgrammeProbe.count()));
}

MediaItem LibraryCatchup::resolvedLiveForDisplay(const MediaItem& item) {
    // The explicit return type makes every branch return a copy, so the result does not point into
    // the store or the pins.
    const auto shown = [&]() -> MediaItem {
        if (item.kind() == MediaKind::live) {
            const QHash<QString, MediaItem>& byId = m_lib.live().store().liveById();
            if (const auto it = byId.constFind(item.id()); it != byId.constEnd()) return *it;
            // Recent and favourite channels are searched only when the store lacks the id, recents
            // first; an item found nowhere stands for itself.
            const LivePins& pins = m_lib.live().pins();
            for (const MediaItem& c : pins.recentChannelItems())
                if (c.id() == item.id()) return c;
            for (const MediaItem& c : pins.favoriteChannelItems())
                if (c.id() == item.id()) return c;
            return item;
        }
        if (item.kind() == MediaKind::catchup) return liveChannelForCatchup(item).value_or(item);
        return item;
    }();
    return m_lib.live().families().resolveLiveChannel(shown);
}

QString LibraryCatchup::liveOrCatchupDisplayTitle(const MediaItem& item) {
    const QString name = m_lib.live().families().officialLiveTitle(resolvedLiveForDisplay(item));
    if (item.kind() == MediaKind::live) return name;
    // Trimmed, so "ends with" is the pattern's trailing blanks too.
    const QString title = item.title().trimmed();
    // A "(Catchup)" title names a programme and is kept, while a "(DVR)" title is rebuilt around
    // the channel's present name. Other catch-up items, such as those ending in "(Offline)", show
    // the channel name alone.
    if (title.endsWith(u"(Catchup)")) return title;
    if (title.endsWith(u"(DVR)")) return name + u" (DVR)";
    return name;
}

// ---- recordings ----

std::optional<MediaItem> LibraryCatchup::liveDvrItemForDownloadAt(const MediaItem& channel, Duration duration,
                                                                  const DateTime& start,
                                                                  const std::optional<QString>& title,
                                                                  DownloadOptions options) {
    std::optional<MediaItem> archive = m_lib.live().families().resolveCatchupChannel(channel);
    // With permission, the channel stands in for its missing archive copy, and the check on days
    // below is waived by the same flag.
    if (!archive && options.allowWithoutCatchup) archive = channel;
    if (!archive) return std::nullopt;
    const MediaItem& c = *archive;
    if (c.catchupDays() <= 0 && !options.allowWithoutCatchup) return std::nullopt;
    const std::optional<IptvSource> source = m_lib.sources().sourceById(textOf(c.sourceId()));
    const QString streamId = textOf(c.streamId());
    if (!source || source->type() != IptvSourceType::xtream || streamId.isEmpty()) return std::nullopt;

    const DateTime now = m_ctx.clock.now();
    const Duration depth(reachDays(c) * kDayMicros);
    const DvrDownloadWindow window =
        computeDvrDownloadWindow(depth, now, options.padAfter, options.padBefore, duration, start);
    // Fractions are cut off, not rounded: a pad of 90.9 seconds is written as 90.
    const auto wholeSeconds = [](Duration d) {
        return QString::number(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    };
    const QString trimmedTitle = title.value_or(QString()).trimmed();
    // The air date comes from the programme's start, not from the padded window, which could begin
    // on the day before.
    const QString airDate = formatCatchupAirDate(start);

    MediaItem::Data d;
    // The pads are part of the id, so one programme recorded with different pads gives different
    // downloads: stream 77 with 60 s before and 300 s after starts "dvr-dl-77-60-300-".
    d.id = u"dvr-dl-" + streamId + u'-' + wholeSeconds(options.padBefore) + u'-' +
           wholeSeconds(options.padAfter) + u'-' + QString::number(window.start.millis());
    d.title = (trimmedTitle.isEmpty() ? channel.title() : trimmedTitle) + u" (Offline)";
    d.playUrl = catchupUrl(*source, streamId, window.start, window.duration);
    d.kind = MediaKind::catchup;
    d.origin = MediaOrigin::iptvXtream;
    d.subtitle = channel.title() + u" · " + airDate;
    d.releaseDate = airDate;
    d.thumbnailUrl = firstFilled(firstFilled(options.thumbnailUrl, channel.thumbnailUrl()), c.thumbnailUrl());
    d.group = firstFilled(channel.group(), c.group());
    d.epgChannelId = firstFilled(channel.epgChannelId(), c.epgChannelId());
    d.channelId = c.channelId();
    d.streamId = c.streamId();
    d.catchupDays = c.catchupDays();
    d.sourceId = c.sourceId();
    d.duration = window.duration;
    return MediaItem(std::move(d));
}

// The pad after comes first, then the pad before. Both are plain durations, so swapped arguments
// would compile unnoticed.
std::optional<MediaItem> LibraryCatchup::liveDvrItemForDownload(const MediaItem& channel, Duration padAfter,
                                                                Duration padBefore,
                                                                const EpgProgram& programme) {
    DownloadOptions options;
    options.allowWithoutCatchup = programme.hasArchive();
    options.padAfter = padAfter;
    options.padBefore = padBefore;
    options.thumbnailUrl = programme.imageUrl();
    return liveDvrItemForDownloadAt(channel, programme.duration(), programme.start(), programme.title(),
                                    options);
}

// Takes the builders' result as it is: no item means false, and the download manager is not
// called.
QCoro::Task<bool> LibraryCatchup::enqueue(std::optional<MediaItem> item) {
    if (!item) co_return false;
    co_return co_await m_lib.downloads().enqueueDownload(*item);
}

QCoro::Task<bool> LibraryCatchup::enqueueCatchupDownloadAt(MediaItem channel, Duration duration,
                                                           DateTime start, QString title) {
    // The default options mean no pads and no permission to go without an archive.
    co_return co_await enqueue(liveDvrItemForDownloadAt(channel, duration, start, title, DownloadOptions{}));
}

QCoro::Task<bool> LibraryCatchup::enqueueCatchupDownload(MediaItem channel, EpgProgram programme,
                                                         std::optional<Duration> padAfter,
                                                         std::optional<Duration> padBefore) {
    const DownloadSettings& settings = m_lib.startup().sectionState().downloadSettings;
    // Each pad falls back to the settings on its own, and only when it is absent: a given zero
    // counts as a choice and records without that pad.
    co_return co_await enqueue(liveDvrItemForDownload(channel, padAfter.value_or(settings.dvrPadAfter()),
                                                      padBefore.value_or(settings.dvrPadBefore()),
                                                      programme));
}

QCoro::Task<bool> LibraryCatchup::enqueueCatchupDownloadForClip(MediaItem clip) {
    if (clip.kind() != MediaKind::catchup) co_return false;
    const std::optional<MediaItem> channel = liveChannelForCatchup(clip);
    if (!channel) co_return false;
    // A found programme settles the matter: if its recording cannot be built, the answer is false
    // and the clip's own window is not tried.
    if (const std::optional<EpgProgram> programme = programForCatchup(clip))
        co_return co_await enqueueCatchupDownload(*channel, *programme);
    const std::optional<DateTime> start = catchupStartOf(clip);
    // The clip's own start and length replace the missing programme. Under one second there is no
    // window worth cutting, and the clip goes on as it is.
    if (start && clip.duration() && *clip.duration() >= kOneSecond) {
        const DownloadSettings& settings = m_lib.startup().sectionState().downloadSettings;
        DownloadOptions options;
        // The channel may have been rebuilt from the clip and carry no days, so the archive checks
        // are waived; the source must still be Xtream.
        options.allowWithoutCatchup = true;
        options.thumbnailUrl = clip.thumbnailUrl();
        options.padBefore = settings.dvrPadBefore();
        options.padAfter = settings.dvrPadAfter();
        co_return co_await enqueue(
            liveDvrItemForDownloadAt(*channel, *clip.duration(), *start, clip.title(), options));
    }
    // Neither a programme nor a window: the download layer decides on the clip as it is.
    co_return co_await m_lib.downloads().enqueueDownload(clip);
}

} // namespace zelv
