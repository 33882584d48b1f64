#pragma once

// Filters the library's on-demand pool by a search query without the databases: every item's
// search text (IptvSearchQuery::hayForItem) must hold every token of the query. A query with
// no tokens matches nothing, as every other search does.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>

namespace zelv {

class VodSearchIndex {
public:
    VodSearchIndex() = delete;

    // False without tokens.
    static bool matchesTokens(QStringView text, const QStringList& tokens);
    // [id0, text0, id1, text1, …]: one list crosses to a worker in one message.
    static QStringList packFlat(const QList<std::pair<QString, QString>>& textsById);
    static QStringList packFlat(const QHash<QString, QString>& textsById);
    // A list this long is scanned in slices on up to kMaxThreads threads at once.
    static constexpr qsizetype kParallelFrom = 20000;
    static constexpr qsizetype kMaxThreads = 4;

    // The ids whose texts match, in list order; a last id without its text is ignored.
    static QStringList filterFlatIds(const QStringList& flat, const QStringList& tokens);
    // The same over the pairs [from, to).
    static QStringList filterFlatIds(const QStringList& flat, const QStringList& tokens, qsizetype from,
                                     qsizetype to);
    // The same, a long list in slices on several threads; the result is in list order.
    static QStringList filterFlatIdsParallel(const QStringList& flat, const QStringList& tokens);
};

QCoro::Task<QStringList> vodSearchFilterInIsolate(QStringList flat, QStringList tokens);

} // namespace zelv
