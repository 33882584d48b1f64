/*
 * Finds the series an episode belongs to, steps to the episode before or after it, and supplies
 * its skip segments and its other language versions. An item is first linked to a known series by
 * id; failing that, a shell is picked by external ids or built from the episode's own data. That
 * series is loaded into one flat episode list, in which the item is located and its neighbour made
 * playable. Lookups go through two indexes that are rebuilt on demand when their source lists
 * change. The asynchronous methods take a liveness token before they suspend and check it before
 * they go on using the library, since the provider may be gone by then.
 */
#include "library/details/episode_navigation.h"

#include "base/log_hook.h"
#include "base/regex.h"
#include "ingest/rules/series_watchlist_title.h"
#include "ingest/rules/vod_family_layout.h"
#include "ingest/rules/vod_grouping.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "models/torrents/torrent_links.h"
#include "services/media_servers/media_server_client.h"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <utility>

namespace zelv {

namespace {

// Recognizes progress text such as "3 / 12 eps", which seriesNameFromHistorySubtitle must not take
// for a series name.
const Regex& episodeCounterRe() {
    static const Regex re(uR"(\d+\s*/\s*\d+\s*eps)", Regex::CaseInsensitive);
    return re;
}

// Captures the display name of a magnet link, up to the next ampersand and still percent-encoded:
// "magnet:?xt=a&dn=My+Show&tr=b" gives "My+Show".
const Regex& magnetNameRe() {
    static const Regex re(uR"([?&]dn=([^&]+))", Regex::CaseInsensitive);
    return re;
}

// An absent value and one of blanks both come out as an empty string, so callers need a single
// isEmpty test.
QString trimmed(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// A title the orphan lookup may give: not empty, no episode label, no platform name.
bool usableSeriesTitle(const QString& title) {
    return !title.isEmpty() && !EpisodeNavigation::isBareEpisodeTitle(title) &&
           !SeriesWatchlistTitle::isPlatformLabel(title);
}

// decodeURIComponent: a malformed escape or invalid UTF-8 fails.
std::optional<QString> decodeUriComponent(const QString& text) {
    // Decoding works on bytes, not characters, because one character may be spread over several
    // escapes: "%C3%A9" must first become the two bytes C3 A9 and then a single "é".
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            out.append(bytes[i]);
            continue;
        }
        // Both hex digits must lie inside the text. In "ab%4" the percent sign is at 2 and the
        // size is 4, so 2 + 2 >= 4 fails the whole decode rather than passing the fragment
        // through.
        if (i + 2 >= bytes.size() || !hex(bytes[i + 1]) || !hex(bytes[i + 2])) return std::nullopt;
        out.append(char(bytes.mid(i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    // fromUtf8 does not report bad input but puts replacement characters in its place, so encoding
    // the result again and comparing the bytes is what reveals it.
    const QString decoded = QString::fromUtf8(out);
    // Bytes that are no UTF-8 fail as decodeURIComponent does.
    if (decoded.toUtf8() != out) return std::nullopt;
    return decoded;
}

bool isCustomCatalog(const MediaItem& series) {
    return series.origin() == MediaOrigin::customCatalog;
}

// Lowercases and trims the labels and drops blank ones, to match the form in which
// switchToLanguageEdition holds the wanted language.
QStringList normalizedLanguages(const QStringList& languages) {
    QStringList out;
    for (const QString& l : languages) {
        const QString t = l.trimmed().toLower();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

} // namespace

// Series items by the ids the shell lookups ask for, per list, first occurrence kept.
struct EpisodeNavigation::SeriesIndex {
    // The state of the source lists at build time. ensureSeriesIndex compares these values with
    // the current ones, and a difference in one of them rebuilds the whole index, so a new source
    // list needs its own stamp here and in that comparison.
    int64_t catalogStamp = -1, watchlistStamp = -1, historyStamp = -1;
    int vodRevision = -1;
    qsizetype vodSize = -1;

    // findSeriesShell: catalogue series by id, stream id or details id.
    QHash<QString, MediaItem> catalogShells;
    // seriesForEpisode: series by stream id, id or series id, one table per list in its order.
    QHash<QString, MediaItem> byLink[4];
    // The external-id candidates (catalogue series, then the watchlist's), and their positions
    // per id.
    std::vector<MediaItem> candidates;
    // The tables hold positions in candidates instead of items, so that a candidate found through
    // several ids can be reduced to one entry and the list order restored by sorting numbers.
    QHash<int64_t, QList<int>> byAnilist, byTmdb;
    QHash<QString, QList<int>> bySimkl, byImdb;
};

// The first usable title of the details cache per id, with its position in the map's order.
struct EpisodeNavigation::TitleIndex {
    // Serves as the identity of the indexed map: ensureTitleIndex compares this address with that
    // of the current snapshot.
    const DetailsMap* map = nullptr;
    // Keeps the indexed snapshot referenced for as long as the index exists. Without it the map
    // could be freed and a later one placed at the same address, and the comparison would then
    // accept an outdated index.
    DetailsSnapshot hold;
    // The position lets hits from different tables be ranked against each other, as
    // seriesTitleForOrphanEpisode does when an item carries more than one id.
    QHash<int64_t, std::pair<qsizetype, QString>> byAnilist, byTmdb;
    QHash<QString, std::pair<qsizetype, QString>> byRecordId;
};

EpisodeNavigation::EpisodeNavigation(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

// Defined here, where SeriesIndex and TitleIndex are complete types, because destroying the
// objects behind the index pointers needs their full definitions.
EpisodeNavigation::~EpisodeNavigation() = default;

// ---- indexes ----

void EpisodeNavigation::ensureSeriesIndex() {
    // Must run before each use of m_seriesIndex. When nothing changed it costs a few comparisons;
    // otherwise all tables are filled again from the four lists.
    const QHash<QString, MediaItem>& vod = m_lib.vod().store().vodStreamCache();
    const int vodRevision = m_lib.vod().store().vodRevision();
    if (m_seriesIndex && m_seriesIndex->catalogStamp == m_lib.catalogStamp() &&
        m_seriesIndex->watchlistStamp == m_lib.watchlistStamp() &&
        m_seriesIndex->historyStamp == m_lib.history().historyStamp() &&
        m_seriesIndex->vodRevision == vodRevision && m_seriesIndex->vodSize == vod.size())
        return;
    // The new index is filled as a local and moved into the member at the end, so an exception on
    // the way leaves the previous one in place, whose old stamps make the next call build again.
    auto index = std::make_unique<SeriesIndex>();
    index->catalogStamp = m_lib.catalogStamp();
    index->watchlistStamp = m_lib.watchlistStamp();
    index->historyStamp = m_lib.history().historyStamp();
    index->vodRevision = vodRevision;
    index->vodSize = vod.size();
    // The first item to claim a key keeps it, which turns the order of the loops and calls below
    // into the order of precedence. Empty keys are left out, or unrelated items without an id
    // would be found through each other.
    auto keep = [](QHash<QString, MediaItem>& table, const std::optional<QString>& key,
                   const MediaItem& item) {
        if (key && !key->isEmpty() && !table.contains(*key)) table.insert(*key, item);
    };
    // Makes a series reachable by each of the three ids an episode's series id may refer to. Items
    // of another kind are skipped, so an episode in the history is never returned as its own
    // series.
    auto link = [&keep](QHash<QString, MediaItem>& table, const MediaItem& item) {
        if (item.kind() != MediaKind::series) return;
        keep(table, item.streamId(), item);
        keep(table, item.id(), item);
        keep(table, item.seriesId(), item);
    };
    // Registers a series under each external id it has. IMDb ids are stored in lower case, and
    // seriesShellByExternalIds lowers its key as well, so "TT123" and "tt123" meet in one entry.
    auto candidate = [&index](const MediaItem& item) {
        if (item.kind() != MediaKind::series) return;
        const int at = int(index->candidates.size());
        index->candidates.push_back(item);
        if (item.anilistId()) index->byAnilist[*item.anilistId()].append(at);
        if (item.tmdbId()) index->byTmdb[*item.tmdbId()].append(at);
        if (item.simklId() && !item.simklId()->isEmpty()) index->bySimkl[*item.simklId()].append(at);
        if (item.imdbId() && !item.imdbId()->isEmpty()) index->byImdb[item.imdbId()->toLower()].append(at);
    };
    // The catalogue fills link table 0 and comes first among the candidates. It is also the one
    // list that feeds catalogShells, where the details id counts as a key too.
    for (const MediaItem& item : m_lib.catalog()) {
        if (item.kind() != MediaKind::series) continue;
        keep(index->catalogShells, item.id(), item);
        keep(index->catalogShells, item.streamId(), item);
        keep(index->catalogShells, item.detailsId(), item);
        link(index->byLink[0], item);
        candidate(item);
    }
    // Cached VOD series can be linked by id through table 1, but they are no candidates for the
    // external-id match.
    for (const MediaItem& item : vod)
        link(index->byLink[1], item);
    // Watchlist series are appended after the catalogue's, so their positions are higher, which
    // matters when two candidates score the same.
    for (const MediaItem& item : m_lib.watchlist()) {
        link(index->byLink[2], item);
        candidate(item);
    }
    for (const MediaItem& item : m_lib.history().history())
        link(index->byLink[3], item);
    m_seriesIndex = std::move(index);
    ++m_seriesIndexBuilds;
}

void EpisodeNavigation::ensureTitleIndex() {
    const DetailsSnapshot& snapshot = m_lib.details().cache().snapshot();
    // The index is reused as long as the cache hands out the same map object; the contents are not
    // compared.
    if (m_titleIndex && m_titleIndex->map == snapshot.get()) return;
    auto index = std::make_unique<TitleIndex>();
    index->map = snapshot.get();
    index->hold = snapshot;
    // The loop header advances the position for skipped records too, so it is the record's true
    // place in the map and means the same in all three tables.
    qsizetype position = 0;
    for (auto it = snapshot->cbegin(); it != snapshot->cend(); ++it, ++position) {
        const MediaDetails& record = it.value();
        const QString title = record.title().trimmed();
        // Unusable titles are left out before an id is claimed. Otherwise a record titled like a
        // bare episode could occupy an id and hide a later record that has the real series name.
        if (!usableSeriesTitle(title)) continue;
        const std::pair<qsizetype, QString> entry{position, title};
        if (record.anilistId() && !index->byAnilist.contains(*record.anilistId()))
            index->byAnilist.insert(*record.anilistId(), entry);
        if (record.tmdbId() && !index->byTmdb.contains(*record.tmdbId()))
            index->byTmdb.insert(*record.tmdbId(), entry);
        // This uses the record's own id, which need not be the key it is stored under; the direct
        // key lookups in seriesTitleForOrphanEpisode cover the map keys.
        if (!index->byRecordId.contains(record.id())) index->byRecordId.insert(record.id(), entry);
    }
    m_titleIndex = std::move(index);
    ++m_titleIndexBuilds;
}

// ---- series shells ----

bool EpisodeNavigation::isBareEpisodeTitle(QStringView title) {
    return SeriesWatchlistTitle::isBareEpisodeTitle(title);
}

// Tells whether an entry stands for a platform's collection rather than a show: its title is a
// platform label, or it matches a group name that is one. The group check catches title spellings
// that titlesMatch accepts but isPlatformLabel does not.
bool EpisodeNavigation::looksLikeHouseShelf(const MediaItem& series) {
    const QString title = series.title().trimmed();
    if (SeriesWatchlistTitle::isPlatformLabel(title)) return true;
    const QString group = trimmed(series.group());
    return !group.isEmpty() && SeriesWatchlistTitle::titlesMatch(title, group) &&
           SeriesWatchlistTitle::isPlatformLabel(group);
}

// Like looksLikeHouseShelf, but with a way out for a show that shares its name with a platform: if
// the expected title matches the shell's, the shell is accepted as that show.
bool EpisodeNavigation::isPlatformSeriesShell(const MediaItem& shell,
                                              const std::optional<QString>& expectedTitle) {
    if (!looksLikeHouseShelf(shell)) return false;
    if (expectedTitle && !expectedTitle->isEmpty() &&
        SeriesWatchlistTitle::titlesMatch(shell.title(), *expectedTitle))
        return false;
    return true;
}

// The details cache is asked first and may answer with an item that is not a series; such a hit is
// passed over and the catalogue still gets its turn.
std::optional<MediaItem> EpisodeNavigation::findSeriesShell(const QString& seriesId) {
    if (seriesId.isEmpty()) return std::nullopt;
    std::optional<MediaItem> byId = m_lib.details().cache().itemById(seriesId);
    if (byId && byId->kind() == MediaKind::series) return byId;
    ensureSeriesIndex();
    if (const auto it = m_seriesIndex->catalogShells.constFind(seriesId);
        it != m_seriesIndex->catalogShells.constEnd())
        return *it;
    return std::nullopt;
}

// Walks the link tables in the order catalogue, VOD cache, watchlist, history and takes the first
// hit, so a catalogue entry wins over an older copy of the same series in the history.
std::optional<MediaItem> EpisodeNavigation::seriesForEpisode(const MediaItem& item) {
    const QString seriesId = trimmed(item.seriesId());
    if (seriesId.isEmpty()) return std::nullopt;
    ensureSeriesIndex();
    for (const QHash<QString, MediaItem>& table : m_seriesIndex->byLink)
        if (const auto it = table.constFind(seriesId); it != table.constEnd()) return *it;
    return std::nullopt;
}

// Scores the series that share an external id with the item and returns the best, or nothing if no
// score stays above zero. A candidate sharing just the TMDB id gets 4; a matching title lifts it
// to 10, while being a platform shelf drops it to -4 and out.
std::optional<MediaItem> EpisodeNavigation::seriesShellByExternalIds(const MediaItem& item) {
    const std::optional<QString> expected = seriesTitleForOrphanEpisode(item);
    ensureSeriesIndex();
    const SeriesIndex& index = *m_seriesIndex;
    // Only the candidates sharing an id can score; they are scored in list order.
    QList<int> positions;
    if (item.anilistId()) positions += index.byAnilist.value(*item.anilistId());
    if (item.tmdbId()) positions += index.byTmdb.value(*item.tmdbId());
    if (item.simklId() && !item.simklId()->isEmpty()) positions += index.bySimkl.value(*item.simklId());
    if (item.imdbId() && !item.imdbId()->isEmpty()) positions += index.byImdb.value(item.imdbId()->toLower());
    // A candidate sharing two ids is listed twice here, for example 7, 2, 7. Sorting and removing
    // duplicates gives 2, 7, so each is scored once and in list order, on which the tie rule below
    // depends.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    std::optional<MediaItem> best;
    int bestScore = 0;
    for (int at : std::as_const(positions)) {
        const MediaItem& c = index.candidates[size_t(at)];
        int score = 0;
        if (item.anilistId() && c.anilistId() == item.anilistId()) score += 5;
        if (item.tmdbId() && c.tmdbId() == item.tmdbId()) score += 4;
        if (item.simklId() && !item.simklId()->isEmpty() && c.simklId() == item.simklId()) score += 3;
        // The comparison ignores case to agree with the lowered index key; an exact one would deny
        // points to a candidate that was found through this very id.
        if (item.imdbId() && !item.imdbId()->isEmpty() && c.imdbId() &&
            c.imdbId()->compare(*item.imdbId(), Qt::CaseInsensitive) == 0)
            score += 3;
        if (score <= 0) continue;
        if (expected && SeriesWatchlistTitle::titlesMatch(c.title(), *expected)) score += 6;
        // The penalty outweighs any single shared id but not a pair such as AniList and TMDB: 5 +
        // 4 - 8 leaves 1, so a shelf can still be returned when nothing better exists. Callers
        // therefore check the result for shelves again.
        if (isPlatformSeriesShell(c, expected)) score -= 8;
        if (score <= 0) continue;
        // On equal scores the later candidate replaces the earlier one, unless that would trade a
        // real title for a bare episode label. With a catalogue and a watchlist series both at 9
        // and both properly titled, the watchlist one is returned.
        const bool better = score > bestScore ||
                            (score == bestScore &&
                             !(best && !isBareEpisodeTitle(best->title()) && isBareEpisodeTitle(c.title())));
        if (!best || better) {
            best = c;
            bestScore = score;
        }
    }
    return best;
}

// Takes the part of the subtitle before the first spaced middle dot, so "Some Show · Episode 4"
// yields "Some Show". A counter, an episode label or a platform name in that place is no series
// name and yields nothing.
std::optional<QString> EpisodeNavigation::seriesNameFromHistorySubtitle(const MediaItem& item) {
    QString text = trimmed(item.subtitle());
    const qsizetype dot = text.indexOf(u" \u00B7 ");
    if (dot >= 0) text = text.left(dot).trimmed();
    if (text.isEmpty() || episodeCounterRe().test(text) || isBareEpisodeTitle(text) ||
        SeriesWatchlistTitle::isPlatformLabel(text))
        return std::nullopt;
    return text;
}

// Tries the sources in a fixed order and stops at the first usable title: history subtitle,
// details cache by key, details cache by external id, magnet name, and last the item's own title.
std::optional<QString> EpisodeNavigation::seriesTitleForOrphanEpisode(const MediaItem& item) {
    if (std::optional<QString> fromSubtitle = seriesNameFromHistorySubtitle(item)) return fromSubtitle;
    const DetailsMap& details = m_lib.details().cache().detailsCache();
    const QString simkl = trimmed(item.simklId());
    // The order of the keys is the order of preference: the item's own id, its series id, then ids
    // composed from Simkl, TMDB and AniList. These lookups need no index and so come before the
    // search below.
    QStringList keys{item.id()};
    if (const QString seriesId = trimmed(item.seriesId()); !seriesId.isEmpty()) keys << seriesId;
    if (!simkl.isEmpty()) {
        const QString stored = item.simklId().value_or(QString());
        keys << u"simkl-anime-" + stored << u"simkl-tv-" + stored << u"simkl-movie-" + stored;
    }
    if (item.tmdbId())
        keys << u"tmdb-tv-" + QString::number(*item.tmdbId())
             << u"tmdb-movie-" + QString::number(*item.tmdbId());
    if (item.anilistId()) keys << u"anilist-" + QString::number(*item.anilistId());
    for (const QString& key : std::as_const(keys)) {
        const auto it = details.constFind(key);
        if (it == details.constEnd()) continue;
        const QString title = it->title().trimmed();
        if (usableSeriesTitle(title)) return title;
    }
    // Reached when no key gave a title. The index finds records that carry one of the item's ids
    // in their fields although they are stored under a different key.
    if (item.anilistId() || item.tmdbId() || !simkl.isEmpty()) {
        ensureTitleIndex();
        const TitleIndex& index = *m_titleIndex;
        std::optional<std::pair<qsizetype, QString>> first;
        // Of all hits the one earliest in the map wins, whichever id produced it, which equals one
        // scan of the map for the first matching record. With an AniList hit at position 7 and a
        // TMDB hit at 3, the TMDB title is returned.
        auto consider = [&first](const std::optional<std::pair<qsizetype, QString>>& hit) {
            if (hit && (!first || hit->first < first->first)) first = hit;
        };
        auto find = [](const auto& table, const auto& key) -> std::optional<std::pair<qsizetype, QString>> {
            const auto it = table.constFind(key);
            if (it == table.constEnd()) return std::nullopt;
            return *it;
        };
        if (item.anilistId()) consider(find(index.byAnilist, *item.anilistId()));
        if (item.tmdbId()) consider(find(index.byTmdb, *item.tmdbId()));
        if (!simkl.isEmpty())
            for (const char16_t* prefix : {u"simkl-anime-", u"simkl-tv-", u"simkl-movie-"})
                consider(find(index.byRecordId, QString::fromUtf16(prefix) + simkl));
        if (first) return first->second;
    }
    const QString playUrl = item.playUrl().trimmed();
    if (isMagnetUri(playUrl)) {
        if (const std::optional<RegexMatch> m = magnetNameRe().firstMatch(playUrl)) {
            const QString captured = m->captured(1);
            if (!captured.isEmpty()) {
                // Plus signs become blanks before the escapes are decoded. The other way round an
                // encoded plus would be lost: "A+B%2BC" has to end as "A B+C", not "A B C".
                QString spaced = captured;
                spaced.replace(u'+', u' ');
                // If the escapes are malformed, the captured text is used as it stands, plus signs
                // included, rather than giving up on the magnet name.
                const QString name = decodeUriComponent(spaced).value_or(captured);
                if (std::optional<QString> show = SeriesWatchlistTitle::showTitleFromReleaseName(name))
                    return show;
            }
        }
    }
    // The last resort. A release name is reduced to its show title where that can be recognized,
    // any other title is returned trimmed, and a bare episode label gives nothing because it says
    // nothing about the series.
    const QString title = item.title().trimmed();
    if (title.isEmpty() || isBareEpisodeTitle(title)) return std::nullopt;
    return SeriesWatchlistTitle::showTitleFromReleaseName(title).value_or(title);
}

// Builds a stable id from the external ids, so that episodes sharing such an id get the same
// series id. AniList comes before Simkl and Simkl before TMDB; numeric ids that are zero or
// negative are treated as absent, so 0 never becomes "anilist-0".
std::optional<QString> EpisodeNavigation::syntheticSeriesIdForEpisode(const MediaItem& item) {
    if (item.anilistId() && *item.anilistId() > 0) return u"anilist-" + QString::number(*item.anilistId());
    if (const QString simkl = trimmed(item.simklId()); !simkl.isEmpty()) return u"simkl-" + simkl;
    if (item.tmdbId() && *item.tmdbId() >= 1) return u"tmdb-tv-" + QString::number(*item.tmdbId());
    return std::nullopt;
}

// Replaces a shell title that is a bare episode label or a platform name with the title worked out
// from the episode. Nothing but the title changes, and the shell is returned as it is when no
// better title is found.
MediaItem EpisodeNavigation::healSeriesShellTitle(const MediaItem& shell, const MediaItem& item) {
    const QString title = shell.title();
    if (!isBareEpisodeTitle(title) && !SeriesWatchlistTitle::isPlatformLabel(title.trimmed())) return shell;
    const std::optional<QString> healed = seriesTitleForOrphanEpisode(item);
    if (!healed || *healed == title || SeriesWatchlistTitle::isPlatformLabel(*healed)) return shell;
    return shell.copyWith({.title = *healed});
}

// Always works from the item's series id first and falls back to external ids, then to a shell
// built from the episode. Nothing is returned when no id or no acceptable title can be made up for
// that shell.
std::optional<MediaItem> EpisodeNavigation::seriesShellForEpisode(const MediaItem& item) {
    const QString seriesId = trimmed(item.seriesId());
    const std::optional<QString> expected = seriesTitleForOrphanEpisode(item);
    bool seriesIdRejected = false;
    std::optional<MediaItem> found;
    if (!seriesId.isEmpty()) {
        found = findSeriesShell(seriesId);
        if (!found) found = seriesForEpisode(item);
    }
    // Three cases follow. A found series that is no shelf is taken; if none was found, an
    // external-id match may serve; if a shelf was found, a proper external-id match replaces it,
    // and the shelf itself stays only when there is no expected title or it matches that title.
    std::optional<MediaItem> shell;
    if (found && !looksLikeHouseShelf(*found)) {
        shell = found;
    } else if (!found) {
        std::optional<MediaItem> byIds = seriesShellByExternalIds(item);
        if (byIds && !isPlatformSeriesShell(*byIds, expected)) shell = byIds;
    } else {
        std::optional<MediaItem> byIds = seriesShellByExternalIds(item);
        if (byIds && !looksLikeHouseShelf(*byIds))
            shell = byIds;
        else if (!expected || expected->isEmpty() ||
                 SeriesWatchlistTitle::titlesMatch(found->title(), *expected))
            shell = found;
        else
            seriesIdRejected = true; // it names a platform shelf
    }
    if (shell) return healSeriesShellTitle(*shell, item);

    // A rejected series id must not reach the new shell, as it would tie the episode to the
    // platform shelf again through id, title or stream id.
    const QString usableSeriesId = seriesIdRejected ? QString() : seriesId;
    // An external id is preferred, then the item's own series id, then the normalized title. An
    // episode with AniList id 21 gets "anilist-21"; one with nothing but an expected title gets
    // "series:" and that title normalized.
    QString id = syntheticSeriesIdForEpisode(item).value_or(usableSeriesId);
    if (id.isEmpty() && expected && !expected->isEmpty())
        id = u"series:" + VodGrouping::normalizeTitle(*expected);
    // Without an expected title the series id doubles as the title, and the episode's own title is
    // used when there is no usable id either.
    QString title = expected && !expected->isEmpty() ? *expected
                    : !usableSeriesId.isEmpty()      ? usableSeriesId
                                                     : item.title();
    if (title.trimmed().isEmpty() || SeriesWatchlistTitle::isPlatformLabel(title.trimmed()) || id.isEmpty())
        return std::nullopt;
    // The stream id keeps the item's usable series id even when the shell's id is a synthetic one,
    // so the original reference is not lost. The artwork, ids, headers and plot are the episode's,
    // as there is no series record to take them from.
    return MediaItem({
        .id = id,
        .title = title,
        .playUrl = QString(),
        .kind = MediaKind::series,
        .origin = item.origin(),
        .thumbnailUrl = item.thumbnailUrl(),
        .posterUrl = item.posterUrl(),
        .backdropUrl = item.backdropUrl(),
        .group = item.group(),
        .streamId = usableSeriesId.isEmpty() ? id : usableSeriesId,
        .sourceId = item.sourceId(),
        .simklId = item.simklId(),
        .tmdbId = item.tmdbId(),
        .anilistId = item.anilistId(),
        .imdbId = item.imdbId(),
        .tvdbId = item.tvdbId(),
        .plot = item.plot(),
        .genres = item.genres(),
        .year = item.year(),
        .httpHeaders = item.httpHeaders(),
    });
}

// ---- series order ----

QList<SeriesEpisode> EpisodeNavigation::flattenedEpisodes(const SeriesInfo& info) {
    QList<SeriesEpisode> out;
    for (const SeriesSeason& season : info.seasons())
        out += season.episodes();
    return out;
}

namespace {
// Returns the first entry with this season and episode number, or -1; both must match exactly.
qsizetype positionOf(const QList<SeriesEpisode>& order, int64_t season, int64_t episode) {
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i].seasonNumber() == season && order[i].episodeNumber() == episode) return i;
    return -1;
}
} // namespace

// The given episode must itself be in the list. For an unknown one the result is empty, not the
// nearest following episode, and near the end fewer than count entries come back.
QList<SeriesEpisode> EpisodeNavigation::episodesAfter(const QList<SeriesEpisode>& order, int64_t season,
                                                      int64_t episode, int count) {
    const qsizetype at = positionOf(order, season, episode);
    if (at < 0 || count <= 0) return {};
    return order.mid(at + 1, count);
}

// Gives at most one episode. Position 0 has no predecessor and -1 means not found, and both give
// an empty list; in S1E1, S1E2, S2E1 the predecessor of S2E1 is S1E2.
QList<SeriesEpisode> EpisodeNavigation::episodesBefore(const QList<SeriesEpisode>& order, int64_t season,
                                                       int64_t episode) {
    const qsizetype at = positionOf(order, season, episode);
    if (at <= 0) return {};
    return {order[at - 1]};
}

// The whole list is searched by id before numbers are considered, so an exact id match further
// down wins over an earlier entry that merely has the same season and episode number.
int EpisodeNavigation::episodeIndexInSeries(const QList<SeriesEpisode>& order, const MediaItem& item) {
    const QString streamId = trimmed(item.streamId());
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i].id() == item.id() || (!streamId.isEmpty() && order[i].id() == streamId)) return int(i);
    if (item.seasonNumber() && item.episodeNumber())
        return int(positionOf(order, *item.seasonNumber(), *item.episodeNumber()));
    return -1;
}

// ---- adjacent episodes ----

std::optional<MediaItem> EpisodeNavigation::seriesOf(const MediaItem& item) {
    if (!item.isEpisode()) return std::nullopt;
    if (std::optional<MediaItem> series = seriesForEpisode(item)) return series;
    return seriesShellForEpisode(item);
}

// The parameters are taken by value because the coroutine goes on using them after it has
// suspended, when a caller's temporaries may no longer exist.
QCoro::Task<SeriesInfo> EpisodeNavigation::seriesInfoForAdjacentEpisodes(MediaItem series, MediaItem item) {
    LivenessToken alive = m_lib.livenessToken();
    SeriesInfo info = co_await m_lib.details().series().loadSeriesInfo(series);
    if (!alive) co_return info;
    const bool hasEpisodes = !flattenedEpisodes(info).isEmpty();
    // Loaded episodes normally suffice. For a custom catalogue series the item's season is
    // requested even so, because the presence of some episodes does not show that this season is
    // among them.
    if (hasEpisodes && !(isCustomCatalog(series) && item.seasonNumber())) co_return info;
    const int64_t season = item.seasonNumber().value_or(1);
    std::optional<SeriesInfo> loaded =
        co_await m_lib.details().episodes().ensureSeasonEpisodes(season, series);
    co_return loaded ? *loaded : info;
}

QCoro::Task<std::optional<MediaItem>> EpisodeNavigation::playableAdjacentEpisode(SeriesEpisode episode,
                                                                                 MediaItem series) {
    EpisodePlayback& playback = m_lib.details().episodes();
    const SeriesEpisode resolved = playback.resolvedEpisodeFor(episode, series);
    // A catalogue episode still without its stream comes back at once; its resolve fills the
    // caches meanwhile and normalizeEpisodeForPlayback completes it when it is opened.
    if (isCustomCatalog(series) && resolved.playUrl().value_or(QString()).trimmed().isEmpty() &&
        resolved.playVariants().isEmpty()) {
        // The lambda captures nothing and receives its data as parameters, which the coroutine
        // frame stores. Captures would belong to the temporary lambda object, which is gone once
        // the expression ends while the task may still be suspended.
        m_ctx.scope.start([](EpisodePlayback* p, SeriesEpisode e, MediaItem s) -> QCoro::Task<> {
            try {
                co_await p->ensureEpisodePlayable(std::move(e), std::move(s));
            } catch (...) {
                // The next open resolves it again.
            }
        }(&playback, resolved, series));
        co_return playback.episodeMediaItem(resolved, series);
    }
    // Other series wait for the resolve. If it yields nothing, the unresolved episode is still
    // returned, so the caller learns which episode is adjacent even without a playable stream.
    std::optional<MediaItem> playable = co_await playback.ensureEpisodePlayable(episode, series);
    if (playable) co_return playable;
    co_return playback.episodeMediaItem(episode, series);
}

// Yields the following episode, loading one more season when the list ends at the item. An unknown
// series, an empty list, the true end and an error all give an empty result; an error is logged as
// well.
QCoro::Task<std::optional<MediaItem>> EpisodeNavigation::nextEpisodeItem(MediaItem item) {
    try {
        const std::optional<MediaItem> series = seriesOf(item);
        if (!series) co_return std::nullopt;
        LivenessToken alive = m_lib.livenessToken();
        const SeriesInfo info = co_await seriesInfoForAdjacentEpisodes(*series, item);
        if (!alive) co_return std::nullopt;
        const QList<SeriesEpisode> order = flattenedEpisodes(info);
        if (order.isEmpty()) co_return std::nullopt;
        const int at = episodeIndexInSeries(order, item);
        EpisodePlayback& playback = m_lib.details().episodes();
        if (at < 0) {
            if (!item.seasonNumber() || !item.episodeNumber()) co_return std::nullopt;
            const int64_t season = *item.seasonNumber();
            QList<SeriesEpisode> next = episodesAfter(order, season, *item.episodeNumber(), 1);
            if (next.isEmpty()) {
                // The listed seasons may stop short of the item, so the season after it is loaded
                // and the search repeated on the larger list. If that load gives nothing, the
                // search runs on the old info.
                std::optional<SeriesInfo> more = co_await playback.ensureSeasonEpisodes(season + 1, *series);
                if (!alive) co_return std::nullopt;
                next =
                    episodesAfter(flattenedEpisodes(more ? *more : info), season, *item.episodeNumber(), 1);
            }
            if (next.isEmpty()) co_return std::nullopt;
            co_return co_await playableAdjacentEpisode(next.first(), *series);
        }
        // The last known episode need not be the last of the series. With 12 episodes loaded and
        // the item at 11, season 2 is fetched; if the list grows to 24, the result is the entry at
        // 12.
        if (at == order.size() - 1) {
            const int64_t season = item.seasonNumber().value_or(order[at].seasonNumber());
            std::optional<SeriesInfo> more = co_await playback.ensureSeasonEpisodes(season + 1, *series);
            if (!alive) co_return std::nullopt;
            const QList<SeriesEpisode> grown = flattenedEpisodes(more ? *more : info);
            // The position is looked up again because the reloaded list may order or number its
            // entries differently. If the item is still last, as it is when no new season arrived,
            // there is no next episode.
            const int again = episodeIndexInSeries(grown, item);
            if (again < 0 || again == grown.size() - 1) co_return std::nullopt;
            co_return co_await playableAdjacentEpisode(grown[again + 1], *series);
        }
        co_return co_await playableAdjacentEpisode(order[at + 1], *series);
    } catch (const std::exception& e) {
        logW(u"play", u"next-episode failed item=" + item.id() + u": " + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// Mirrors nextEpisodeItem but stays within the episodes the series info brings along, and turns an
// error into an empty result without logging it.
QCoro::Task<std::optional<MediaItem>> EpisodeNavigation::previousEpisodeItem(MediaItem item) {
    try {
        const std::optional<MediaItem> series = seriesOf(item);
        if (!series) co_return std::nullopt;
        LivenessToken alive = m_lib.livenessToken();
        const SeriesInfo info = co_await seriesInfoForAdjacentEpisodes(*series, item);
        if (!alive) co_return std::nullopt;
        const QList<SeriesEpisode> order = flattenedEpisodes(info);
        if (order.isEmpty()) co_return std::nullopt;
        const int at = episodeIndexInSeries(order, item);
        // An earlier season that is not loaded is not fetched.
        if (at == 0) co_return std::nullopt;
        if (at > 0) co_return co_await playableAdjacentEpisode(order[at - 1], *series);
        if (!item.seasonNumber() || !item.episodeNumber()) co_return std::nullopt;
        const QList<SeriesEpisode> before =
            episodesBefore(order, *item.seasonNumber(), *item.episodeNumber());
        if (before.isEmpty()) co_return std::nullopt;
        co_return co_await playableAdjacentEpisode(before.first(), *series);
    } catch (...) {
    }
    co_return std::nullopt;
}

// Completes an episode that lacks its numbers, its series id or a way to play it, by locating it
// in its series and resolving the entry found. Whenever a step fails, the item comes back
// unchanged, so callers can use the result without a check.
QCoro::Task<MediaItem> EpisodeNavigation::normalizeEpisodeForPlayback(MediaItem item) {
    if (!item.isEpisode()) co_return item;
    // A server item id counts in place of a play URL, so an episode from a media server is not
    // sent through the series lookup just because its URL is empty.
    const bool complete = item.seasonNumber() && item.episodeNumber() &&
                          !trimmed(item.seriesId()).isEmpty() &&
                          (!item.playUrl().trimmed().isEmpty() || !trimmed(item.serverItemId()).isEmpty());
    if (complete) co_return item;
    try {
        const std::optional<MediaItem> series = seriesOf(item);
        if (!series) co_return item;
        LivenessToken alive = m_lib.livenessToken();
        const SeriesInfo info = co_await seriesInfoForAdjacentEpisodes(*series, item);
        if (!alive) co_return item;
        const QList<SeriesEpisode> order = flattenedEpisodes(info);
        const int at = episodeIndexInSeries(order, item);
        if (at < 0) co_return item;
        const std::optional<MediaItem> playable =
            co_await m_lib.details().episodes().ensureEpisodePlayable(order[at], *series);
        if (!playable) co_return item;
        // The resolved item describes the episode, while progress and last-watched time belong to
        // the user's own copy and are carried over. The known duration is kept too, and the
        // resolved one fills in if there is none.
        co_return playable->copyWith({.duration = item.duration() ? item.duration() : playable->duration(),
                                      .progress = item.progress(),
                                      .lastWatchedAt = item.lastWatchedAt()});
    } catch (...) {
    }
    co_return item;
}

// ---- skip segments ----

void EpisodeNavigation::storeSegments(const MediaSegmentBundle& bundle) {
    // The cache is changed on a copy and handed back whole through the setter, then scheduled for
    // saving. A bundle with the same key is replaced.
    QMap<QString, MediaSegmentBundle> next = m_lib.segmentCache();
    next.insert(bundle.key(), bundle);
    m_lib.setSegmentCache(std::move(next));
    m_lib.schedulePersist(PersistTarget::segmentCache);
}

QCoro::Task<SegmentResolution> EpisodeNavigation::resolveSegments(MediaItem item) {
    // The local shared pointer keeps the resolver alive while the lookup is suspended, even if the
    // clients are exchanged meanwhile.
    std::shared_ptr<SegmentResolver> resolver = m_lib.clients().segmentResolver;
    // Without a resolver the answer carries the unknown key, which segmentsFor returns without
    // storing it.
    if (!resolver)
        co_return SegmentResolution{.bundle = MediaSegmentBundle(SegmentResolver::kUnknownKey, std::nullopt)};
    co_return co_await resolver->resolve(std::move(item));
}

// Asks the sources from the cheapest to the most costly and returns the first answer. A bundle
// without a fetch time marks a result that is not settled, such as a failed lookup, and is not
// written to the cache on that path.
QCoro::Task<MediaSegmentBundle> EpisodeNavigation::segmentsFor(MediaItem item) {
    const DateTime now = m_lib.clock().now();
    // 1. The item's own catalogue segments.
    if (item.hasCatalogSegments())
        co_return MediaSegmentBundle(u"catalog:" + item.id(), item.updatedAt().value_or(now),
                                     item.segments());
    const QMap<QString, MediaSegmentBundle>& cache = m_lib.segmentCache();
    // 2. What the catalogue sync stored for it, whatever its age.
    if (const auto it = cache.constFind(u"catalog:" + item.id()); it != cache.constEnd()) co_return *it;
    // 3. A bundle younger than a week.
    const std::optional<QString> key = SegmentResolver::keyForItem(item);
    if (key) {
        if (const auto it = cache.constFind(*key); it != cache.constEnd()) {
            // A bundle without a fetch time is dated to the year 2000, which puts it far beyond
            // the age limit and causes a new lookup.
            const DateTime fetched = it->fetchedAt().value_or(DateTime::local(2000, 1, 1));
            if (now.micros() - fetched.micros() <
                std::chrono::duration_cast<std::chrono::microseconds>(kSegmentMaxAge).count())
                co_return *it;
        }
    }
    LivenessToken alive = m_lib.livenessToken();
    // 4. A Jellyfin or Emby server's own segments.
    if (item.serverItemId() && item.sourceId()) {
        const std::optional<IptvSource> source = m_lib.sources().sourceById(*item.sourceId());
        if (source &&
            (source->type() == IptvSourceType::jellyfin || source->type() == IptvSourceType::emby)) {
            QList<MediaSegment> segments;
            try {
                MediaServerClient& client = m_lib.sources().clientFor(source->type());
                MediaServerSession session = co_await m_lib.sources().sessionFor(*source);
                if (!alive) co_return MediaSegmentBundle(key.value_or(SegmentResolver::kUnknownKey), now);
                segments = co_await client.mediaSegments(*source, session, *item.serverItemId());
            } catch (...) {
                segments.clear(); // the segment services are asked instead
            }
            if (!alive) co_return MediaSegmentBundle(key.value_or(SegmentResolver::kUnknownKey), now);
            // An empty answer from the server is not stored or returned; the segment services get
            // their chance to know more.
            if (!segments.isEmpty()) {
                MediaSegmentBundle bundle(key.value_or(u"server-" + *item.serverItemId()),
                                          m_lib.clock().now(), segments);
                storeSegments(bundle);
                co_return bundle;
            }
        }
    }
    // 5. The segment services: one lookup per key at a time; a failed one is not remembered, and
    // is asked again only after a minute.
    const QString flightKey = key.value_or(SegmentResolver::kUnknownKey);
    // The retry delay is measured on the monotonic clock, which a change of the system time does
    // not move. Wall-clock time could stretch the minute or cut it short.
    const int64_t nowMono = m_lib.clock().monotonicMicros();
    if (key) {
        const auto failed = m_segmentFailedAt.constFind(*key);
        if (failed != m_segmentFailedAt.constEnd() &&
            nowMono - *failed <
                std::chrono::duration_cast<std::chrono::microseconds>(kSegmentRetryAfter).count())
            co_return MediaSegmentBundle(*key, std::nullopt);
    }
    SharedTask<SegmentResolution> flight;
    // Later callers with the same key join the running lookup instead of starting another. Items
    // without a key cannot be told apart and so each get a lookup of their own.
    const bool shared = key && m_segmentsInFlight.contains(*key);
    if (shared) {
        flight = m_segmentsInFlight.value(*key);
    } else {
        flight = SharedTask<SegmentResolution>(resolveSegments(item));
        // A lookup that finished at once is not registered, since there is nothing left for others
        // to wait for.
        if (key && !flight.isCompleted()) m_segmentsInFlight.insert(*key, flight);
    }
    std::optional<SegmentResolution> result;
    std::exception_ptr failure;
    try {
        result = co_await flight.future();
    } catch (...) {
        // The exception is set aside so that the cleanup below runs the same way after success and
        // failure; otherwise a failed lookup would stay registered and be handed to later callers.
        failure = std::current_exception();
    }
    // Has to come before the members are touched again, because this object may have gone away
    // with the provider during the wait.
    if (!alive) co_return MediaSegmentBundle(flightKey, now);
    // The caller that started the lookup also removes it. If a joined caller did so, it could
    // remove a newer lookup registered under the same key in the meantime.
    if (!shared && key) m_segmentsInFlight.remove(*key);
    // After an exception there is no result, so the failure test must come first. When services
    // failed but some segments were found, those are returned for this playback without being
    // cached, so a later call can obtain the full set.
    if (failure || result->servicesFailed) {
        if (key && !shared) m_segmentFailedAt.insert(*key, m_lib.clock().monotonicMicros());
        co_return MediaSegmentBundle(flightKey, std::nullopt,
                                     result ? result->bundle.segments() : QList<MediaSegment>{});
    }
    if (!shared && key) m_segmentFailedAt.remove(*key);
    const MediaSegmentBundle& got = result->bundle;
    if (got.key() == SegmentResolver::kUnknownKey) co_return got;
    // A missing fetch time is filled with the current time; without it the stored bundle would
    // count as dating from 2000 and be looked up again on the next call.
    MediaSegmentBundle bundle(got.key(), got.fetchedAt().value_or(m_lib.clock().now()), got.segments());
    if (!shared) storeSegments(bundle);
    co_return bundle;
}

// ---- versions and languages ----

QCoro::Task<std::optional<MediaItem>> EpisodeNavigation::switchEpisodeVariant(MediaItem item,
                                                                              EpisodePlayVariant variant) {
    // If the series is unknown, a minimal shell is built from the item, falling back to the item's
    // own id, because both playback calls below need a series to work with.
    std::optional<MediaItem> shell = findSeriesShell(item.seriesId().value_or(QString()));
    if (!shell) {
        const QString seriesId = item.seriesId().value_or(QString());
        shell = MediaItem({
            .id = seriesId.isEmpty() ? item.id() : seriesId,
            .title = seriesTitleForOrphanEpisode(item).value_or(item.title()),
            .playUrl = QString(),
            .kind = MediaKind::series,
            .origin = item.origin(),
            .posterUrl = item.posterUrl(),
            .streamId = item.seriesId(),
            .sourceId = item.sourceId(),
            .tmdbId = item.tmdbId(),
            .anilistId = item.anilistId(),
        });
    }
    EpisodePlayback& playback = m_lib.details().episodes();
    // Rebuilds an episode record from the playing item, as the variant calls take that type. A
    // missing season counts as 1 and a missing episode number as 0, the same defaults
    // switchToLanguageEdition uses.
    const SeriesEpisode episode({
        .id = item.id(),
        .episodeNumber = item.episodeNumber().value_or(0),
        .seasonNumber = item.seasonNumber().value_or(1),
        .title = item.title(),
        .containerExtension = QStringLiteral("mp4"),
        .plot = item.plot(),
        .thumbnailUrl = item.thumbnailUrl(),
        .duration = item.duration(),
        .playUrl = item.playUrl(),
        .torrentFile = item.torrentFile(),
        .resolution = item.resolution(),
        .playVariants = playback.playVariantsForEpisodeItem(item),
        .httpHeaders = item.httpHeaders(),
    });
    // The choice is saved before the item is built, and the variant is also passed on explicitly,
    // so the returned item is made for exactly this variant.
    co_await playback.setPreferredEpisodeVariant(episode, *shell, variant);
    co_return playback.episodeMediaItem(episode, *shell, variant);
}

// Switches the audio or the subtitle language, as the flag says. For an episode another variant of
// the same episode is tried first and then another edition of the whole series; other items go
// straight to the editions. An empty result means there is nothing to switch to.
QCoro::Task<std::optional<MediaItem>> EpisodeNavigation::switchToLanguageEdition(bool audio, MediaItem item,
                                                                                 QString language) {
    const QString wanted = language.trimmed().toLower();
    if (wanted.isEmpty()) co_return std::nullopt;
    const QStringList preferred = m_lib.vod().locale().preferredContentLangs();
    VodFamilies& families = m_lib.vod().families();
    auto editionFor = [&](const VodFamilyLayout& layout, const MediaItem& current) {
        return audio ? layout.editionForAudio(wanted, current, preferred)
                     : layout.editionForSubtitle(wanted, current, preferred);
    };
    if (item.isEpisode()) {
        EpisodePlayback& playback = m_lib.details().episodes();
        // A variant that names the wanted language ends the search, while the first one labelled
        // "multi" is merely remembered. For "de" with the variants "multi" and then "de", the
        // second is chosen; without it the first would be.
        std::optional<EpisodePlayVariant> chosen, multi;
        for (const EpisodePlayVariant& v : playback.playVariantsForEpisodeItem(item)) {
            const QStringList langs = normalizedLanguages(audio ? v.audioLanguages() : v.subtitleLanguages());
            if (langs.contains(wanted)) {
                chosen = v;
                break;
            }
            if (!multi && langs.contains(QStringLiteral("multi"))) multi = v;
        }
        const std::optional<EpisodePlayVariant> candidate = chosen ? chosen : multi;
        // A variant with no URL of its own, or with the one already playing, would change nothing,
        // so the search goes on with the editions.
        if (candidate && !candidate->playUrl().trimmed().isEmpty() && candidate->playUrl() != item.playUrl())
            co_return co_await switchEpisodeVariant(item, *candidate);
        std::optional<MediaItem> shell = findSeriesShell(item.seriesId().value_or(QString()));
        if (!shell) shell = seriesShellByExternalIds(item);
        if (!shell) co_return std::nullopt;
        const std::optional<MediaItem> edition = editionFor(families.vodFamilyLayoutFor(*shell), *shell);
        // Getting the same id back means the current edition is already the best match, so there
        // is nothing to switch.
        if (!edition || edition->id() == shell->id()) co_return std::nullopt;
        LivenessToken alive = m_lib.livenessToken();
        const SeriesInfo info = co_await m_lib.details().series().loadSeriesInfo(*edition);
        if (!alive) co_return std::nullopt;
        const std::optional<SeriesEpisode> episode =
            info.episodeAt(item.seasonNumber().value_or(1), item.episodeNumber().value_or(0));
        // The edition may lack this episode. Checking that before the preference is saved keeps a
        // switch that cannot be carried out from changing the user's preferred edition.
        if (!episode) co_return std::nullopt;
        co_await families.setPreferredVodVariant(*edition);
        if (!alive) co_return std::nullopt;
        co_return playback.episodeMediaItem(*episode, *edition);
    }
    // For an item that is not an episode the edition found is itself the playable item, so it is
    // saved as the preference and returned without loading any series info.
    const std::optional<MediaItem> edition = editionFor(families.vodFamilyLayoutFor(item), item);
    if (!edition || edition->id() == item.id()) co_return std::nullopt;
    co_await families.setPreferredVodVariant(*edition);
    co_return edition;
}

} // namespace zelv
