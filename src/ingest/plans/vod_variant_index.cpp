#include "ingest/plans/vod_variant_index.h"

#include "base/text.h"
#include "base/text_ids.h"
#include "foundation/async/job_exchange.h"
#include "foundation/async/zelv_compute.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/rules/vod_grouping.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <variant>
#include <vector>

namespace zelv {

namespace {

constexpr qsizetype kWorkerFrom = 400;

QStringList nonEmptyTexts(const QStringList& in) {
    QStringList out;
    for (const QString& s : in)
        if (!s.isEmpty()) out.append(s);
    return out;
}

std::optional<int64_t> rowYear(const VodVariantRow& row) {
    if (row.year) return row.year;
    if (auto y = VodGrouping::yearFromTitle(row.title)) return *y;
    return std::nullopt;
}

// Whether an id could be found in the text: what the resolution looks for ("tt", "tmdb",
// "themoviedb.org") starts with a "t", which ASCII text holds in one of two forms. Text beyond
// ASCII is left to the resolution, which matches its case as Qt does.
bool mayNameAnId(QStringView s) {
    return text::holdsLetterOrBeyondAscii(s, u't');
}

// The identity key of a row, if it has one.
std::optional<QString> identityKeyOf(const VodVariantRow& row) {
    const std::optional<int64_t> ownTmdb =
        row.tmdbId ? ExternalIds::parsePositiveInt(*row.tmdbId) : std::nullopt;
    // Most rows name no id in their texts: one pass over them settles it.
    const bool textsMayNameIds = mayNameAnId(row.id) || mayNameAnId(row.title) ||
                                 (row.originalTitle && mayNameAnId(*row.originalTitle));
    if (ownTmdb || textsMayNameIds) {
        const auto tmdb = ExternalIds::resolvedTmdbId(row.id, row.originalTitle, row.title, ownTmdb);
        if (tmdb && *tmdb >= 1)
            return (row.isSeries ? QStringLiteral("tmdb:tv:") : QStringLiteral("tmdb:movie:")) +
                   QString::number(*tmdb);
    }
    if (textsMayNameIds || text::hasText(row.imdbId)) {
        const auto imdb = ExternalIds::resolvedImdbId(row.id, row.imdbId, row.originalTitle, row.title);
        if (imdb && !imdb->isEmpty()) return QStringLiteral("imdb:") + *imdb;
    }
    if (row.anilistId && *row.anilistId > 0)
        return QStringLiteral("anilist:") + QString::number(*row.anilistId);
    return std::nullopt;
}

bool isWordChar(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The word as a whole (ASCII word boundaries) anywhere in the text.
bool hasWord(QStringView text, QStringView word) {
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const bool startOk = at == 0 || !isWordChar(text.at(at - 1));
        const qsizetype end = at + word.size();
        const bool endOk = end == text.size() || !isWordChar(text.at(end));
        if (startOk && endOk) return true;
    }
    return false;
}

int languageBonus(const VodVariantRow& row) {
    std::optional<QString> lang;
    for (const QString& a : row.audioLanguages) {
        const QString code = text::trim(a).toLower();
        if (!code.isEmpty()) {
            lang = code;
            break;
        }
    }
    if (!lang) lang = VodGrouping::languageFromTitle(row.title);
    if (!lang) {
        const QString category = row.group ? *row.group : row.subtitle.value_or(QString());
        lang = VodGrouping::languageFromCategory(category);
    }
    if (!lang) return 40;
    if (*lang == u"en") return 80;
    if (*lang == u"multi") return 60;
    if (*lang == u"fr") return 50;
    return 30;
}

int originBonus(QStringView origin) {
    if (origin == u"jellyfin" || origin == u"emby" || origin == u"plex") return 25;
    if (origin == u"customCatalog") return 15;
    if (origin == u"localFile" || origin == u"download") return 10;
    return 0;
}

struct Ranked {
    qsizetype row;
    int rank;
    // The display title, lower case: taken only when ranks tie (it costs a pattern replace).
    mutable std::optional<QString> title{};
};

} // namespace

VodVariantRow VodVariantIndex::packRow(const MediaItem& item) {
    VodVariantRow r;
    r.id = item.id();
    r.title = item.title();
    r.originalTitle = item.originalTitle();
    r.year = item.year();
    r.sourceId = item.sourceId();
    r.tmdbId = ExternalIds::resolvedTmdbId(item.id(), item.originalTitle(), item.title(), item.tmdbId(),
                                           item.tags());
    r.imdbId = ExternalIds::resolvedImdbId(item.id(), item.imdbId(), item.originalTitle(), item.title(),
                                           item.tags());
    r.anilistId = item.anilistId();
    r.isSeries = item.kind() == MediaKind::series;
    r.origin = toName(item.origin());
    r.group = item.group();
    r.subtitle = item.subtitle();
    r.audioLanguages = item.audioLanguages();
    r.subtitleLanguages = item.subtitleLanguages();
    r.hasExtSubs = item.hasExternalSubtitles();
    for (const auto& s : item.subtitles())
        if (s.language() && !s.language()->isEmpty()) r.subLangs.append(*s.language());
    for (const auto& a : item.audioTracks())
        if (a.language() && !a.language()->isEmpty()) r.audioTrackLangs.append(*a.language());
    return r;
}

std::optional<QString> VodVariantIndex::groupKeyOf(const VodVariantRow& row) {
    if (std::optional<QString> identity = identityKeyOf(row)) return identity;
    const QString normalized = VodGrouping::normalizeTitle(row.title);
    if (normalized.size() < 2) return std::nullopt;
    return VodGrouping::nameGroupKeyOfNormalized(row.isSeries, row.sourceId, normalized, rowYear(row));
}

int VodVariantIndex::rankOf(const VodVariantRow& row) {
    int rank = languageBonus(row) + originBonus(row.origin);
    const QString upper = row.title.toUpper();
    if (upper.contains(u"MULTI-SUB")) rank -= 5;
    if (hasWord(upper, u"4K") || hasWord(upper, u"UHD")) rank += 10;
    if (row.tmdbId) rank += 5;
    const QStringList audio = nonEmptyTexts(row.audioLanguages);
    if (audio.size() > 1) rank += 8;
    const QStringList subtitles = nonEmptyTexts(row.subtitleLanguages);
    if (row.hasExtSubs || !subtitles.isEmpty() ||
        !VodGrouping::inferredSubtitleLanguagesFor(audio, row.group, row.subtitle, subtitles, row.title,
                                                   nonEmptyTexts(row.subLangs))
             .isEmpty())
        rank += 4;
    return rank;
}

namespace {

// A family's rows, one per id (the last row stands), best first, as ids. `ranked` is scratch
// room kept across families.
template <typename Members>
QStringList rankedIds(const Members& rows, const qsizetype* list, qsizetype size,
                      std::vector<Ranked>& ranked) {
    QStringList ids;
    if (size == 1) {
        ids.append(rows.id(list[0]));
        return ids;
    }
    // Families are mostly a few editions: their repeated ids are found without a table.
    constexpr qsizetype kScanUpTo = 16;
    QHash<QString, qsizetype> lastById;
    if (size > kScanUpTo)
        for (qsizetype p = 0; p < size; ++p)
            lastById.insert(rows.id(list[p]), list[p]);
    const auto isLast = [&](qsizetype p) {
        const QString& id = rows.id(list[p]);
        if (size > kScanUpTo) return lastById.value(id) == list[p];
        for (qsizetype q = p + 1; q < size; ++q)
            if (rows.id(list[q]) == id) return false;
        return true;
    };
    ranked.clear();
    for (qsizetype p = 0; p < size; ++p)
        if (isLast(p)) ranked.push_back(Ranked{list[p], rows.rank(list[p])});
    const auto titleOf = [&rows](const Ranked& r) -> const QString& {
        if (!r.title) r.title = VodGrouping::displayTitleFor(rows.title(r.row)).toLower();
        return *r.title;
    };
    std::sort(ranked.begin(), ranked.end(), [&rows, &titleOf](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank) return a.rank > b.rank;
        if (const QString &ta = titleOf(a), &tb = titleOf(b); ta != tb) return ta < tb;
        const QString sa = rows.sourceId(a.row).value_or(QString());
        const QString sb = rows.sourceId(b.row).value_or(QString());
        if (sa != sb) return sa < sb;
        return rows.id(a.row) < rows.id(b.row);
    });
    ids.reserve(qsizetype(ranked.size()));
    for (const Ranked& r : ranked)
        ids.append(rows.id(r.row));
    return ids;
}

// What the ranking reads of the clustered rows: the rows themselves, each ranked when its family
// has editions to order,
struct RowMembers {
    const QList<VodVariantRow>& rows;
    const QString& id(qsizetype i) const { return rows.at(i).id; }
    const QString& title(qsizetype i) const { return rows.at(i).title; }
    const std::optional<QString>& sourceId(qsizetype i) const { return rows.at(i).sourceId; }
    int rank(qsizetype i) const { return VodVariantIndex::rankOf(rows.at(i)); }
};

// or the items the rows were packed from, with the ranks taken as they were keyed.
struct ItemMembers {
    const QList<MediaItem>& items;
    const std::vector<int>& ranks;
    const QString& id(qsizetype i) const { return items.at(i).id(); }
    const QString& title(qsizetype i) const { return items.at(i).title(); }
    const std::optional<QString>& sourceId(qsizetype i) const { return items.at(i).sourceId(); }
    int rank(qsizetype i) const { return ranks[size_t(i)]; }
};

} // namespace

VodVariantRowKeys::VodVariantRowKeys(qsizetype expectedRows, bool ranked)
    : m_ranked(ranked), m_texts(expectedRows * 3) {
    if (ranked) m_rank.reserve(size_t(expectedRows));
    m_key.reserve(size_t(expectedRows));
    m_aliasFrom.reserve(size_t(expectedRows));
    m_aliasTo.reserve(size_t(expectedRows));
    m_aliases.reserve(size_t(expectedRows) * 2);
}

// The title is normalised once for the key and the aliases; with a year the name key is the
// title's own year alias, so it is neither built nor looked up again.
void VodVariantRowKeys::key(qsizetype place, const VodVariantRow& row) {
    Q_ASSERT(place >= 0 && place <= size());
    const std::optional<int64_t> year = rowYear(row);
    VodGrouping::normalizeTitleInto(m_normalized, row.title);
    const QString& normalized = m_normalized;
    const auto from = uint32_t(m_aliases.size());
    // A text's id stands for the text: each alias is kept once, copied only when new.
    VodGrouping::forEachNameGroupAlias(
        m_alias, row.isSeries, row.originalTitle, normalized, year, [this, from](const QString& alias) {
            const int id = m_texts.intern(QStringView(alias));
            if (std::find(m_aliases.begin() + from, m_aliases.end(), id) == m_aliases.end())
                m_aliases.push_back(id);
        });
    int key = -1;
    if (const std::optional<QString> identity = identityKeyOf(row)) {
        key = m_texts.intern(*identity);
    } else if (normalized.size() >= 2 && year) {
        key = m_aliases[from + 1];
    } else if (const std::optional<QString> name =
                   VodGrouping::nameGroupKeyOfNormalized(row.isSeries, row.sourceId, normalized, year)) {
        key = m_texts.intern(*name);
    }
    const auto to = uint32_t(m_aliases.size());
    if (m_ranked) {
        const int rank = VodVariantIndex::rankOf(row);
        if (place == size())
            m_rank.push_back(rank);
        else
            m_rank[size_t(place)] = rank;
    }
    if (place == size()) {
        m_key.push_back(key);
        m_aliasFrom.push_back(from);
        m_aliasTo.push_back(to);
        return;
    }
    m_key[size_t(place)] = key;
    m_aliasFrom[size_t(place)] = from;
    m_aliasTo[size_t(place)] = to;
}

VodVariantIndexEntries VodVariantIndex::buildEntries(const QList<VodVariantRow>& rows) {
    VodVariantRowKeys keys(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.key(i, rows.at(i));
    return cluster(keys, RowMembers{rows});
}

VodVariantIndexEntries VodVariantIndex::buildEntries(const QList<MediaItem>& items,
                                                     const VodVariantRowKeys& keys) {
    Q_ASSERT(keys.m_ranked && keys.size() == items.size());
    return cluster(keys, ItemMembers{items, keys.m_rank});
}

// Every key and alias is interned once; the clustering then runs on their ids in flat arrays, so
// that 200,000 rows cost one hash of each text rather than one per map it passes through.
template <typename Members>
VodVariantIndexEntries VodVariantIndex::cluster(const VodVariantRowKeys& keys, const Members& rows) {
    const qsizetype n = keys.size();
    const TextIds& texts = keys.m_texts;
    const std::vector<int>& rowKey = keys.m_key;
    const auto aliasesOfRow = [&keys](qsizetype i) {
        const int* at = keys.m_aliases.data();
        return std::pair(at + keys.m_aliasFrom[size_t(i)], at + keys.m_aliasTo[size_t(i)]);
    };
    const size_t textCount = size_t(texts.size());

    // Keys in order of first appearance (their slots); each key's rows in row order.
    std::vector<int> slotOfText(textCount, -1);
    std::vector<int> keyText; // slot → text id
    std::vector<qsizetype> aside;
    std::vector<int> rowSlot(size_t(n), -1);
    for (qsizetype i = 0; i < n; ++i) {
        const int key = rowKey[size_t(i)];
        if (key < 0) {
            aside.push_back(i);
            continue;
        }
        int& slot = slotOfText[size_t(key)];
        if (slot < 0) {
            slot = int(keyText.size());
            keyText.push_back(key);
        }
        rowSlot[size_t(i)] = slot;
    }
    const size_t keyCount = keyText.size();
    std::vector<qsizetype> keyRowStart(keyCount + 1, 0);
    for (qsizetype i = 0; i < n; ++i)
        if (rowSlot[size_t(i)] >= 0) ++keyRowStart[size_t(rowSlot[size_t(i)]) + 1];
    for (size_t k = 0; k < keyCount; ++k)
        keyRowStart[k + 1] += keyRowStart[k];
    std::vector<qsizetype> keyRows(static_cast<size_t>(keyRowStart[keyCount]));
    {
        std::vector<qsizetype> fill(keyRowStart.begin(), keyRowStart.end() - 1);
        for (qsizetype i = 0; i < n; ++i)
            if (rowSlot[size_t(i)] >= 0) keyRows[size_t(fill[size_t(rowSlot[size_t(i)])]++)] = i;
    }

    // 2–3. The aliases claimed by exactly one identity key (owners are key slots).
    std::vector<int> owner(textCount, -1);
    std::vector<char> shared(textCount, 0);
    std::vector<int> aliasOrder;
    for (size_t k = 0; k < keyCount; ++k) {
        if (!VodGrouping::isIdentityGroupKey(texts.text(keyText[k]))) continue;
        for (qsizetype r = keyRowStart[k]; r < keyRowStart[k + 1]; ++r) {
            const auto [from, to] = aliasesOfRow(keyRows[size_t(r)]);
            for (const int* a = from; a != to; ++a) {
                if (owner[size_t(*a)] < 0) {
                    owner[size_t(*a)] = int(k);
                    aliasOrder.push_back(*a);
                } else if (owner[size_t(*a)] != int(k)) {
                    shared[size_t(*a)] = 1;
                }
            }
        }
    }
    const auto uniqueOwner = [&](int text) { return shared[size_t(text)] ? -1 : owner[size_t(text)]; };

    // The canonical entries (text ids), in order; a key set again keeps its place.
    std::vector<std::pair<int, int>> canonical;
    std::vector<int> canonicalAt(textCount, -1);
    canonical.reserve(keyCount + aliasOrder.size());
    const auto setCanonical = [&](int key, int family) {
        int& at = canonicalAt[size_t(key)];
        if (at < 0) {
            at = int(canonical.size());
            canonical.emplace_back(key, family);
        } else {
            canonical[size_t(at)].second = family;
        }
    };
    // The members of each family (a key slot) in order of first appearance, as the keys' row
    // runs (row -1 - slot) and the single rows set aside, each in the order it joined.
    std::vector<int> familyAt(keyCount, -1);
    std::vector<int> familySlot;
    std::vector<std::pair<int, qsizetype>> joins; // (family index, a row or -1 - key slot)
    joins.reserve(keyCount + aside.size());
    const auto join = [&](int slot, qsizetype what) {
        int& at = familyAt[size_t(slot)];
        if (at < 0) {
            at = int(familySlot.size());
            familySlot.push_back(slot);
        }
        joins.emplace_back(at, what);
    };

    // 4. Every key to its target: its identity family when its aliases agree on one.
    for (size_t k = 0; k < keyCount; ++k) {
        int target = uniqueOwner(keyText[k]);
        if (target < 0) {
            bool conflict = false;
            for (qsizetype r = keyRowStart[k]; r < keyRowStart[k + 1] && !conflict; ++r) {
                const auto [from, to] = aliasesOfRow(keyRows[size_t(r)]);
                for (const int* a = from; a != to; ++a) {
                    const int o = uniqueOwner(*a);
                    if (o < 0) continue;
                    if (target < 0) {
                        target = o;
                    } else if (o != target) {
                        conflict = true;
                        break;
                    }
                }
            }
            if (conflict) target = -1;
        }
        const int family = target >= 0 ? target : int(k);
        setCanonical(keyText[k], keyText[size_t(family)]);
        join(family, -1 - qsizetype(k));
    }
    // 5. Unique aliases name their identity family.
    for (int alias : aliasOrder)
        if (const int o = uniqueOwner(alias); o >= 0) setCanonical(alias, keyText[size_t(o)]);
    // 6. Rows without a key join the family of their first unique alias, if any.
    for (qsizetype i : aside) {
        const auto [from, to] = aliasesOfRow(i);
        int target = -1;
        for (const int* a = from; a != to && target < 0; ++a)
            target = uniqueOwner(*a);
        if (target < 0) continue;
        join(target, i);
        for (const int* a = from; a != to; ++a)
            if (canonicalAt[size_t(*a)] < 0) setCanonical(*a, keyText[size_t(target)]);
    }

    // 7. Each family once per id (the last row stands), best first.
    const size_t familyCount = familySlot.size();
    std::vector<qsizetype> memberStart(familyCount + 1, 0);
    for (const auto& [family, what] : joins)
        memberStart[size_t(family) + 1] +=
            what >= 0 ? 1 : keyRowStart[size_t(-1 - what) + 1] - keyRowStart[size_t(-1 - what)];
    for (size_t f = 0; f < familyCount; ++f)
        memberStart[f + 1] += memberStart[f];
    std::vector<qsizetype> members(static_cast<size_t>(memberStart[familyCount]));
    {
        std::vector<qsizetype> fill(memberStart.begin(), memberStart.end() - 1);
        for (const auto& [family, what] : joins) {
            qsizetype& at = fill[size_t(family)];
            if (what >= 0) {
                members[size_t(at++)] = what;
                continue;
            }
            const size_t k = size_t(-1 - what);
            for (qsizetype r = keyRowStart[k]; r < keyRowStart[k + 1]; ++r)
                members[size_t(at++)] = keyRows[size_t(r)];
        }
    }

    VodVariantIndexEntries out;
    out.families.reserve(qsizetype(familyCount));
    std::vector<Ranked> ranked;
    for (size_t f = 0; f < familyCount; ++f)
        out.families.append(
            {texts.text(keyText[size_t(familySlot[f])]),
             rankedIds(rows, members.data() + memberStart[f], memberStart[f + 1] - memberStart[f], ranked)});
    out.canonical.reserve(qsizetype(canonical.size()));
    for (const auto& [key, family] : canonical)
        out.canonical.append({texts.text(key), texts.text(family)});
    return out;
}

VodVariantIndexData VodVariantIndex::buildPacked(const QList<VodVariantRow>& rows) {
    VodVariantIndexEntries entries = buildEntries(rows);
    return {OrderedMap<QStringList>::ofEntries(std::move(entries.families)),
            OrderedMap<QString>::ofEntries(std::move(entries.canonical))};
}

std::pair<OrderedMap<QString>, OrderedMap<QStringList>>
VodVariantIndex::clusterItems(const QList<MediaItem>& items) {
    if (items.isEmpty()) return {};
    QList<VodVariantRow> rows;
    rows.reserve(items.size());
    for (const MediaItem& item : items)
        rows.append(packRow(item));
    VodVariantIndexData index = buildPacked(rows);
    return {std::move(index.canonical), std::move(index.families)};
}

QCoro::Task<VodVariantIndexData> VodVariantIndex::buildInIsolate(QList<VodVariantRow> rows) {
    co_return co_await buildChunksInIsolate(QList<QList<VodVariantRow>>{std::move(rows)});
}

namespace {

struct NoHeader {};
using VariantPayload = std::variant<HandedChunk<OrderedMap<QStringList>>, HandedChunk<OrderedMap<QString>>>;
using VariantPort = ExchangeWorkerPort<NoHeader, VodVariantRow, VariantPayload>;

void vodVariantWorkerMain(VariantPort& port) {
    VariantPort::Input in = port.receiveInput();
    // The maps go back as they were built: the loop keys nothing again.
    VodVariantIndexData index = VodVariantIndex::buildPacked(in.rows);
    port.handOver(QStringLiteral("families"), index.families);
    port.handOver(QStringLiteral("canonical"), index.canonical);
}

} // namespace

QCoro::Task<VodVariantIndexData> VodVariantIndex::buildChunksInIsolate(QList<QList<VodVariantRow>> chunks) {
    qsizetype total = 0;
    for (const auto& chunk : std::as_const(chunks))
        total += chunk.size();
    if (total == 0) co_return VodVariantIndexData{};
    if (total < kWorkerFrom) {
        QList<VodVariantRow> rows;
        rows.reserve(total);
        for (const auto& chunk : std::as_const(chunks))
            rows.append(chunk);
        co_return co_await zelvCompute([rows = std::move(rows)] { return buildPacked(rows); },
                                       QStringLiteral("vod-variant-index"));
    }
    HandedList<OrderedMap<QStringList>> families;
    HandedList<OrderedMap<QString>> canonical;
    auto onResult = [&](const QString& tag, VariantPayload&& payload) {
        if (tag == u"families")
            families.absorb(payload);
        else if (tag == u"canonical")
            canonical.absorb(payload);
    };
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("VOD variant isolate exited before handshake"),
                               .pause = ExchangePause::ChunkWait};
    co_await runJobExchangeChunks<NoHeader, VodVariantRow, VariantPayload>(
        std::move(options), NoHeader{}, std::move(chunks), vodVariantWorkerMain, onResult);
    VodVariantIndexData index;
    families.takeInto(index.families);
    canonical.takeInto(index.canonical);
    co_return index;
}

} // namespace zelv
