#include "ingest/plans/vod_variant_index.h"

#include "base/text.h"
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

// The identity key of a row, if it has one.
std::optional<QString> identityKeyOf(const VodVariantRow& row) {
    const std::optional<int64_t> ownTmdb =
        row.tmdbId ? ExternalIds::parsePositiveInt(*row.tmdbId) : std::nullopt;
    const auto tmdb = ExternalIds::resolvedTmdbId(row.id, row.originalTitle, row.title, ownTmdb);
    if (tmdb && *tmdb >= 1)
        return (row.isSeries ? QStringLiteral("tmdb:tv:") : QStringLiteral("tmdb:movie:")) +
               QString::number(*tmdb);
    const auto imdb = ExternalIds::resolvedImdbId(row.id, row.imdbId, row.originalTitle, row.title);
    if (imdb && !imdb->isEmpty()) return QStringLiteral("imdb:") + *imdb;
    if (row.anilistId && *row.anilistId > 0)
        return QStringLiteral("anilist:") + QString::number(*row.anilistId);
    return std::nullopt;
}

// The group key and the name aliases of a row, its title normalised once for both.
struct RowKeys {
    std::optional<QString> key;
    QStringList aliases;
};

RowKeys keysOf(const VodVariantRow& row) {
    const std::optional<int64_t> year = rowYear(row);
    const QString normalized = VodGrouping::normalizeTitle(row.title);
    RowKeys out;
    out.aliases =
        VodGrouping::nameGroupAliasesOfNormalized(row.isSeries, row.originalTitle, normalized, year);
    out.key = identityKeyOf(row);
    if (!out.key && normalized.size() >= 2)
        out.key = VodGrouping::nameGroupKeyOfNormalized(row.isSeries, row.sourceId, normalized, year);
    return out;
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

// Whether the row at place p of the list is the last with its id (the later row stands).
bool isLastOfId(const QList<VodVariantRow>& rows, const QList<qsizetype>& list, qsizetype p,
                const QHash<QString, qsizetype>* lastById) {
    const QString& id = rows.at(list.at(p)).id;
    if (lastById) return lastById->value(id) == list.at(p);
    for (qsizetype q = p + 1; q < list.size(); ++q)
        if (rows.at(list.at(q)).id == id) return false;
    return true;
}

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

VodVariantIndexData VodVariantIndex::buildPacked(const QList<VodVariantRow>& rows) {
    // 1. Rows under their group keys, keys in order of first appearance; the others aside.
    QStringList keyOrder;
    QHash<QString, QList<qsizetype>> rowsByKey;
    QList<qsizetype> aside;
    QList<QStringList> aliases;
    aliases.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        RowKeys keys = keysOf(rows.at(i));
        aliases.append(std::move(keys.aliases));
        const std::optional<QString>& key = keys.key;
        if (!key) {
            aside.append(i);
            continue;
        }
        auto it = rowsByKey.find(*key);
        if (it == rowsByKey.end()) {
            it = rowsByKey.insert(*key, {});
            keyOrder.append(*key);
        }
        it->append(i);
    }

    // 2–3. The aliases claimed by exactly one identity key.
    QHash<QString, QString> owner;
    QSet<QString> shared;
    QStringList aliasOrder;
    for (const QString& key : std::as_const(keyOrder)) {
        if (!VodGrouping::isIdentityGroupKey(key)) continue;
        for (qsizetype i : rowsByKey.value(key))
            for (const QString& alias : aliases.at(i)) {
                const auto it = owner.constFind(alias);
                if (it == owner.cend()) {
                    owner.insert(alias, key);
                    aliasOrder.append(alias);
                } else if (*it != key) {
                    shared.insert(alias);
                }
            }
    }
    auto uniqueOwner = [&](const QString& alias) -> const QString* {
        const auto it = owner.constFind(alias);
        if (it == owner.cend() || shared.contains(alias)) return nullptr;
        return &*it;
    };

    VodVariantIndexData out;
    OrderedMap<QList<qsizetype>> members;
    // 4. Every key to its target: its identity family when its aliases agree on one.
    for (const QString& key : std::as_const(keyOrder)) {
        const QList<qsizetype>& keyRows = rowsByKey[key];
        const QString* target = uniqueOwner(key);
        if (!target) {
            bool conflict = false;
            for (qsizetype i : keyRows) {
                for (const QString& alias : aliases.at(i)) {
                    const QString* o = uniqueOwner(alias);
                    if (!o) continue;
                    if (!target)
                        target = o;
                    else if (*o != *target)
                        conflict = true;
                    if (conflict) break;
                }
                if (conflict) break;
            }
            if (conflict) target = nullptr;
        }
        const QString family = target ? *target : key;
        out.canonical.insert(key, family);
        members.slot(family).append(keyRows);
    }
    // 5. Unique aliases name their identity family.
    for (const QString& alias : std::as_const(aliasOrder))
        if (const QString* o = uniqueOwner(alias)) out.canonical.insert(alias, *o);
    // 6. Rows without a key join the family of their first unique alias, if any.
    for (qsizetype i : std::as_const(aside)) {
        const QString* target = nullptr;
        for (const QString& alias : aliases.at(i))
            if ((target = uniqueOwner(alias))) break;
        if (!target) continue;
        members.slot(*target).append(i);
        for (const QString& alias : aliases.at(i))
            if (!out.canonical.contains(alias)) out.canonical.insert(alias, *target);
    }
    // 7. Each family once per id (the last row stands), best first.
    for (const auto& [family, list] : members) {
        QStringList ids;
        if (list.size() == 1) {
            ids.append(rows.at(list.first()).id);
        } else {
            // Families are mostly a few editions: their repeated ids are found without a table.
            constexpr qsizetype kScanUpTo = 16;
            QHash<QString, qsizetype> lastById;
            if (list.size() > kScanUpTo)
                for (qsizetype i : list)
                    lastById.insert(rows.at(i).id, i);
            std::vector<Ranked> ranked;
            ranked.reserve(size_t(list.size()));
            for (qsizetype p = 0; p < list.size(); ++p)
                if (isLastOfId(rows, list, p, list.size() > kScanUpTo ? &lastById : nullptr))
                    ranked.push_back(Ranked{list.at(p), rankOf(rows.at(list.at(p)))});
            const auto titleOf = [&rows](const Ranked& r) -> const QString& {
                if (!r.title) r.title = VodGrouping::displayTitleFor(rows.at(r.row).title).toLower();
                return *r.title;
            };
            std::sort(ranked.begin(), ranked.end(), [&rows, &titleOf](const Ranked& a, const Ranked& b) {
                if (a.rank != b.rank) return a.rank > b.rank;
                if (const QString &ta = titleOf(a), &tb = titleOf(b); ta != tb) return ta < tb;
                const QString sa = rows.at(a.row).sourceId.value_or(QString());
                const QString sb = rows.at(b.row).sourceId.value_or(QString());
                if (sa != sb) return sa < sb;
                return rows.at(a.row).id < rows.at(b.row).id;
            });
            for (const Ranked& r : ranked)
                ids.append(rows.at(r.row).id);
        }
        out.families.insert(family, ids);
    }
    return out;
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
using FamilyPairs = QList<std::pair<QString, QStringList>>;
using CanonicalPairs = QList<std::pair<QString, QString>>;
using VariantPayload = std::variant<FamilyPairs, CanonicalPairs>;
using VariantPort = ExchangeWorkerPort<NoHeader, VodVariantRow, VariantPayload>;

void vodVariantWorkerMain(VariantPort& port) {
    VariantPort::Input in = port.receiveInput();
    const VodVariantIndexData index = VodVariantIndex::buildPacked(in.rows);
    auto wrap = [](auto part) { return VariantPayload(std::move(part)); };
    port.sendSliced(QStringLiteral("families"), index.families.entries(), wrap);
    port.sendSliced(QStringLiteral("canonical"), index.canonical.entries(), wrap);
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
    VodVariantIndexData index;
    auto onResult = [&index](const QString& tag, VariantPayload&& payload) {
        if (tag == u"families") {
            if (auto* pairs = std::get_if<FamilyPairs>(&payload))
                for (auto& [key, ids] : *pairs)
                    index.families.insert(key, std::move(ids));
        } else if (tag == u"canonical") {
            if (auto* pairs = std::get_if<CanonicalPairs>(&payload))
                for (auto& [key, family] : *pairs)
                    index.canonical.insert(key, std::move(family));
        }
    };
    JobExchangeOptions options{.handshakeFailure =
                                   QStringLiteral("VOD variant isolate exited before handshake"),
                               .pause = ExchangePause::ChunkWait};
    co_await runJobExchangeChunks<NoHeader, VodVariantRow, VariantPayload>(
        std::move(options), NoHeader{}, std::move(chunks), vodVariantWorkerMain, onResult);
    co_return index;
}

} // namespace zelv
