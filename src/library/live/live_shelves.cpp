/*
 * Turns the pinned channels, the paged group listings and the in-memory list into the personal
 * rows of the screens, and picks a channel to play when the user has chosen none. The pins come
 * first throughout; pages are asked for only where those do not fill a row or give a channel. The
 * awaiting methods take a liveness token before their first page and test it on resuming, before
 * they touch the library again. The home row is the one cached result: it is compared with a stamp
 * hashed from its inputs and is built again when that differs.
 */
#include "library/live/live_shelves.h"

#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/iptv/channel_quality.h"
#include "models/playback/media_tags.h"
#include "models/recommendations/for_you_live_recommender.h"
#include "services/app_services/parental_lock_provider.h"

#include <QHashFunctions>
#include <QStringDecoder>
#include <QUrl>

#include <cctype>

namespace zelv {

namespace {

// An item without a source id is looked up as the empty id. allowedSources() strips empty ids, so
// such an item passes only when there is no filter at all.
bool matches(const MediaItem& item, const std::optional<QSet<QString>>& allowed) {
    return !allowed || allowed->contains(item.sourceId().value_or(QString()));
}

// Percent-decoding as URI components decode: a "%" without two hex digits, or bytes that are
// no UTF-8, fail.
std::optional<QString> decodeUriComponent(const QString& raw) {
    QByteArray bytes;
    const QByteArray utf8 = raw.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        // Both digits must lie inside the text: "%2" fails because i + 2 reaches the size, and
        // "100%" fails in the same way. "%C3%A9" gives the two bytes C3 and A9, which only the
        // decoder below joins into one "é".
        if (i + 2 >= utf8.size() || !std::isxdigit(uchar(utf8.at(i + 1))) ||
            !std::isxdigit(uchar(utf8.at(i + 2))))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    // The bytes are decoded in one go after the loop, since one character may span several
    // escapes. Stateless makes a sequence cut off at the end an error rather than something kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

// Entries are joined by XOR, so the order in which a hash map hands them out does not change the
// result. An empty map gives 0.
template <class Map> size_t mapHash(const Map& map) {
    size_t seed = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        seed ^= qHashMulti(0, it.key(), it.value());
    return seed;
}

} // namespace

LiveShelves::LiveShelves(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

LiveShelves::~LiveShelves() = default;

MediaItem LiveShelves::displayTitled(const MediaItem& channel) {
    LiveFamilies& families = m_lib.live().families();
    const QString title = families.officialLiveTitle(channel);
    return title == channel.title() ? channel : channel.copyWith({.title = title});
}

// {"", "a"} becomes {"a"}, while {""} becomes no filter. Without the second step a set of only
// empty ids would match nothing.
std::optional<QSet<QString>> LiveShelves::allowedSources(const std::optional<QSet<QString>>& sourceIds) {
    if (!sourceIds) return std::nullopt;
    QSet<QString> allowed;
    for (const QString& id : *sourceIds)
        if (!id.isEmpty()) allowed.insert(id);
    if (allowed.isEmpty()) return std::nullopt;
    return allowed;
}

// The arguments are taken by value because the coroutine may outlive the caller's variables. The
// offset stays 0: a group gives its first page and no more.
QCoro::Task<QList<MediaItem>> LiveShelves::groupPage(QString group, int limit,
                                                     std::optional<QSet<QString>> sourceIds) {
    LivePageRequest request;
    request.limit = limit;
    request.offset = 0;
    request.groupName = std::move(group);
    request.sort = LiveListingSort::position;
    request.sourceIds = std::move(sourceIds);
    // Each page runs in its own stall span.
    co_return co_await m_lib.live().pages().pageLiveChannels(std::move(request));
}

// Pins are gathered first, then favourite categories, then language groups, and the recommender
// orders the result. A library that went away during a page yields an empty list, not a partly
// filled one. With includeLocaleSamples off nothing is awaited, and the shelves come from the pins
// alone.
QCoro::Task<QList<ForYouShelf>> LiveShelves::buildForYouLiveShelves(ForYouLiveRequest request) {
    const LivenessToken alive = m_lib.livenessToken();
    const std::optional<QSet<QString>> allowed = allowedSources(request.sourceIds);
    const int perShelf = request.perShelf;
    LivePins& pins = m_lib.live().pins();
    QList<MediaItem> favorites, recents;
    for (const MediaItem& item : pins.favoriteChannels())
        if (matches(item, allowed)) favorites.append(displayTitled(item));
    for (const MediaItem& item : pins.recentChannels())
        if (matches(item, allowed)) recents.append(displayTitled(item));
    const IptvLocale locale = request.locale.value_or(IptvLocale{QStringLiteral("en"), QString()});
    // Ids already placed. It starts with the pins and grows with each page, so a paged channel
    // neither repeats a pin nor appears both as a category channel and as a sample.
    QSet<QString> seen;
    for (const QList<MediaItem>* list : {&favorites, &recents})
        for (const MediaItem& item : *list)
            seen.insert(item.id());

    QList<MediaItem> categoryChannels;
    QList<MediaItem> samples;
    // A copy, since the pins can change while a page is awaited. The ids serve as group names for
    // the pages.
    const QStringList favoriteCategories = pins.favoriteCategoryIds();
    if (request.includeLocaleSamples) {
        // Pages are read one after another and stop as soon as the row is full. With 12 per shelf
        // and pages of 8 new channels, the second page gives 4 and no third is asked for.
        for (const QString& category : favoriteCategories.mid(0, kFavoriteCategoryPages)) {
            if (categoryChannels.size() >= perShelf) break;
            const QList<MediaItem> page =
                co_await groupPage(category, kFavoriteCategoryPage, request.sourceIds);
            if (!alive) co_return QList<ForYouShelf>{};
            for (const MediaItem& channel : page) {
                if (categoryChannels.size() >= perShelf) break;
                if (seen.contains(channel.id())) continue;
                seen.insert(channel.id());
                categoryChannels.append(displayTitled(channel));
            }
        }

        const QStringList groups = co_await m_lib.live().categories().liveGroupNames(request.sourceIds);
        if (!alive) co_return QList<ForYouShelf>{};
        QStringList ranked = IptvLocaleHints::rankGroups(groups, locale);
        // When no group matches the locale, the groups are used in the order they were listed, so
        // the samples do not stay empty for that reason alone.
        if (ranked.isEmpty()) ranked = groups;
        for (const QString& group : ranked.mid(0, kLocaleGroupPages)) {
            // Twice a shelf is gathered so the recommender has a choice: 24 for 12 per shelf,
            // which two pages of 16 new channels reach with 16 and 8.
            if (samples.size() >= 2 * perShelf) break;
            const QList<MediaItem> page = co_await groupPage(group, kLocaleGroupPage, request.sourceIds);
            if (!alive) co_return QList<ForYouShelf>{};
            for (const MediaItem& channel : page) {
                if (samples.size() >= 2 * perShelf) break;
                if (seen.contains(channel.id())) continue;
                seen.insert(channel.id());
                samples.append(displayTitled(channel));
            }
        }
    }

    const ProgrammeLookup& programmes = m_lib.live().programmes();
    QList<ForYouShelf> shelves = ForYouLiveRecommender::build(
        favorites, ForYouLocale{IptvLocaleHints::matchCode(locale), IptvLocaleHints::tokensFor(locale)},
        samples, [&programmes](const MediaItem& channel) { return programmes.nowPlayingFor(channel); },
        perShelf, recents);
    if (categoryChannels.isEmpty()) co_return shelves;

    // The last match wins: with jump_back at 0 and favorites at 1, at ends as 2. Without either it
    // stays 0. The subtitle names the first three favourite categories, even one that gave no
    // channel.
    qsizetype at = 0;
    for (qsizetype i = 0; i < shelves.size(); ++i)
        if (shelves.at(i).id == u"jump_back" || shelves.at(i).id == u"favorites") at = i + 1;
    shelves.insert(at,
                   ForYouShelf{QStringLiteral("fav_categories"), QStringLiteral("From favorite categories"),
                               favoriteCategories.mid(0, 3).join(u" · "), categoryChannels});
    co_return shelves;
}

// Only the first entry of the first list that is not empty counts. Once the live database is on,
// the in-memory list is empty, so without visible pins this gives none and
// resolvePreferredWatchLiveChannel() has to ask for a page.
std::optional<MediaItem> LiveShelves::preferredWatchLiveChannel() {
    LivePins& pins = m_lib.live().pins();
    LiveFamilies& families = m_lib.live().families();
    for (const QList<MediaItem>& list : {pins.recentChannels(), pins.favoriteChannels()})
        if (!list.isEmpty()) return families.resolveLiveChannel(list.first());
    const QList<MediaItem>& channels = m_lib.live().store().liveChannels();
    if (!channels.isEmpty()) return families.resolveLiveChannel(channels.first());
    return std::nullopt;
}

QCoro::Task<std::optional<MediaItem>> LiveShelves::resolvePreferredWatchLiveChannel() {
    if (std::optional<MediaItem> preferred = preferredWatchLiveChannel()) co_return preferred;
    const LivenessToken alive = m_lib.livenessToken();
    LivePageRequest request;
    request.limit = 1;
    const QList<MediaItem> page = co_await m_lib.live().pages().pageLiveChannels(request);
    if (!alive || page.isEmpty()) co_return std::nullopt;
    co_return m_lib.live().families().resolveLiveChannel(page.first());
}

// The live channels are read before the generations, so a change which that read brings about is
// already in the stamp. Anything new that affects the row must be hashed here too, or the cached
// row outlives the change.
size_t LiveShelves::homeRowStamp() {
    LiveTheme& live = m_lib.live();
    LiveFamilies& families = live.families();
    (void)families.liveChannels();
    const SourcesTheme& sources = m_lib.sources();
    const ParentalLockProvider* lock = sources.parentalLock.get();
    return qHashMulti(0, live.pins().livePinsRevision(), families.familiesGeneration(),
                      mapHash(families.sessionLiveQualities()), mapHash(families.preferredLiveQualities()),
                      families.supportsUhd(), sources.sourcesRevision(), sources.sourcesListStamp(),
                      lock ? lock->lockFilterStamp() : QString());
}

// The reference points at the cached member, which the next rebuild replaces; a caller that keeps
// the row has to copy it.
const QList<MediaItem>& LiveShelves::recentLiveHomeRow() {
    const size_t stamp = homeRowStamp();
    if (m_homeRowStamp == stamp) return m_homeRow;
    LivePins& pins = m_lib.live().pins();
    LiveFamilies& families = m_lib.live().families();
    QList<MediaItem> row;
    QSet<QString> taken;
    for (const QList<MediaItem>& list : {pins.recentChannels(), pins.favoriteChannels()}) {
        for (const MediaItem& item : list) {
            // This leaves the inner loop only. With 12 channels from the recents, the favourites'
            // loop ends at its first item.
            if (row.size() >= kRecentHomeRow) break;
            const MediaItem resolved = families.resolveLiveChannel(item);
            // The check uses the resolved id, so two pinned copies that resolve to the same
            // channel take one place, at the position of the first.
            if (taken.contains(resolved.id())) continue;
            taken.insert(resolved.id());
            row.append(displayTitled(resolved));
        }
    }
    m_homeRow = std::move(row);
    // Resolving may have read the families: the row stands for what they are now.
    m_homeRowStamp = homeRowStamp();
    return m_homeRow;
}

// The presence of a key is enough; its time is not looked at. Addresses, local files and torrents
// are also looked up by their play address, and an empty address never matches.
bool LiveShelves::isHistoryTombstoned(const MediaItem& item) const {
    const QMap<QString, DateTime>& tombstones = m_lib.startup().sectionState().historyTombstones;
    if (tombstones.isEmpty()) return false;
    if (tombstones.contains(item.id())) return true;
    switch (item.origin()) {
    case MediaOrigin::url:
    case MediaOrigin::localFile:
    case MediaOrigin::torrent:
        return !item.playUrl().isEmpty() && tombstones.contains(item.playUrl());
    default:
        return false;
    }
}

QList<MediaItem> LiveShelves::localRadioStations() {
    QList<MediaItem> out;
    for (const MediaItem& item : m_lib.localMedia()) {
        // Tags or a radio-like group suffice for an item of any kind. The address counts only for
        // live items, so an ordinary audio file is not taken for a station by its address alone.
        const bool audio = mediaTagsIndicateAudioOnly(item.tags()) || looksLikeRadioGroup(item.group()) ||
                           (item.kind() == MediaKind::live && looksLikeAudioOnlyUrl(item.playUrl()));
        if (audio && !isHistoryTombstoned(item)) out.append(item);
    }
    return out;
}

QSet<QString> LiveShelves::radioLiveGroupNames() {
    QSet<QString> names;
    for (const IptvCategory& category : m_lib.live().categories().liveCategories())
        if (looksLikeRadioGroup(QStringView(category.name()))) names.insert(category.name());
    return names;
}

QString LiveShelves::titleFromAudioUrl(const QString& url) {
    const QString text = url.trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid()) return text;
    // The path is split while still encoded, so an escaped slash stays inside its segment:
    // "/live/a%2Fb/" has the last segment "a%2Fb", which then decodes to "a/b".
    const QStringList segments = parsed.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty()) {
        const QString& raw = segments.last();
        return decodeUriComponent(raw).value_or(raw);
    }
    if (!parsed.host().isEmpty()) return parsed.host();
    return text;
}

} // namespace zelv
