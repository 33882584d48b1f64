#include "ingest/plans/vod_search_index.h"

#include "foundation/async/zelv_compute.h"

namespace zelv {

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
    QStringList out;
    if (tokens.isEmpty()) return out;
    for (qsizetype i = 0; i + 1 < flat.size(); i += 2)
        if (matchesTokens(flat.at(i + 1), tokens)) out.append(flat.at(i));
    return out;
}

QCoro::Task<QStringList> vodSearchFilterInIsolate(QStringList flat, QStringList tokens) {
    if (tokens.isEmpty()) co_return QStringList();
    co_return co_await zelvCompute(
        [flat = std::move(flat), tokens = std::move(tokens)] {
            return VodSearchIndex::filterFlatIds(flat, tokens);
        },
        QStringLiteral("vod-search"));
}

} // namespace zelv
