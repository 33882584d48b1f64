/*
 * Finds the ids whose text contains every search token. packFlat lays the pairs out as one list,
 * id at an even position and its text right after it, and filterFlatIds scans a range of those
 * pairs. filterFlatIdsParallel splits a large list into such ranges, and vodSearchFilterInIsolate
 * runs that as a compute job the caller awaits.
 */
#include "ingest/plans/vod_search_index.h"

#include "base/slices.h"
#include "foundation/async/zelv_compute.h"

#include <QStringMatcher>

#include <algorithm>
#include <thread>
#include <vector>

namespace zelv {

// The comparison is case-sensitive and finds parts of words, so "man" is in "batman" but not in
// "BATMAN"; texts and tokens need the same folding beforehand.
bool VodSearchIndex::matchesTokens(QStringView text, const QStringList& tokens) {
    if (tokens.isEmpty()) return false;
    for (const QString& token : tokens)
        if (!text.contains(token)) return false;
    return true;
}

QStringList VodSearchIndex::packFlat(const QList<std::pair<QString, QString>>& textsById) {
    QStringList flat;
    flat.reserve(textsById.size() * 2);
    for (const auto& [id, text] : textsById) {
        flat.append(id);
        flat.append(text);
    }
    return flat;
}

// A hash has no fixed order, so ids filtered from this list come out in arbitrary order.
QStringList VodSearchIndex::packFlat(const QHash<QString, QString>& textsById) {
    QStringList flat;
    flat.reserve(textsById.size() * 2);
    for (auto it = textsById.cbegin(); it != textsById.cend(); ++it) {
        flat.append(it.key());
        flat.append(it.value());
    }
    return flat;
}

QStringList VodSearchIndex::filterFlatIds(const QStringList& flat, const QStringList& tokens) {
    return filterFlatIds(flat, tokens, 0, flat.size() / 2);
}

QStringList VodSearchIndex::filterFlatIds(const QStringList& flat, const QStringList& tokens, qsizetype from,
                                          qsizetype to) {
    QStringList out;
    if (tokens.isEmpty()) return out;
    // The bounds count pairs, not strings. Clamping lets a caller pass an end beyond the list, and
    // a start beyond it gives an empty result.
    to = std::min(to, flat.size() / 2);
    // Each token's skip table is built once for the whole list, not once per text.
    std::vector<QStringMatcher> matchers;
    matchers.reserve(size_t(tokens.size()));
    for (const QString& token : tokens)
        matchers.emplace_back(token);
    for (qsizetype i = from * 2; i < to * 2; i += 2) {
        const QString& text = flat.at(i + 1);
        const bool all = std::all_of(matchers.begin(), matchers.end(),
                                     [&](const QStringMatcher& m) { return m.indexIn(text) >= 0; });
        if (all) out.append(flat.at(i));
    }
    return out;
}

QStringList VodSearchIndex::filterFlatIdsParallel(const QStringList& flat, const QStringList& tokens) {
    const qsizetype pairs = flat.size() / 2;
    // The core count may be reported as 0 when unknown, hence the floor of 1.
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const qsizetype slices = pairs < kParallelFrom ? 1 : std::min<qsizetype>(kMaxThreads, cores);
    if (slices <= 1) return filterFlatIds(flat, tokens);
    // Each slice keeps its place, so the ids come out in list order.
    std::vector<QStringList> parts(static_cast<size_t>(slices));
    // Rounded up so no pair is left over: 10 pairs in 4 slices give a step of 3, and the last
    // range, 9 to 12, is clamped to 10.
    const qsizetype step = (pairs + slices - 1) / slices;
    // Each slice writes only its own element of parts, so no lock is needed; the captured
    // references require runSlices to finish every slice before it returns.
    runSlices(slices,
              [&](qsizetype k) { parts[size_t(k)] = filterFlatIds(flat, tokens, k * step, (k + 1) * step); });
    QStringList out = std::move(parts[0]);
    for (size_t k = 1; k < parts.size(); ++k)
        out.append(parts[k]);
    return out;
}

QCoro::Task<QStringList> vodSearchFilterInIsolate(QStringList flat, QStringList tokens) {
    if (tokens.isEmpty()) co_return QStringList();
    co_return co_await zelvCompute(
        [flat = std::move(flat), tokens = std::move(tokens)] {
            return VodSearchIndex::filterFlatIdsParallel(flat, tokens);
        },
        QStringLiteral("vod-search"));
}

} // namespace zelv
