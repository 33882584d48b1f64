/*
 * Handles the list of source ids that a filter has selected: storing it as text, reading it back,
 * toggling an id, stamping it and labelling its chip. An empty selection stands for all sources in
 * the label and has the stamp 0. The functions share no state and return new values, leaving the
 * caller's list untouched.
 */
#include "ingest/rules/source_filters.h"

#include "base/text.h"

#include <QHash>

#include <algorithm>

namespace zelv {

namespace {

// Sorting makes the stored text independent of the order in which ids were picked. Duplicates stay
// in and are dropped on decoding.
QStringList sortedNonEmpty(const QStringList& selection) {
    QStringList ids;
    ids.reserve(selection.size());
    for (const QString& id : selection)
        if (!id.isEmpty()) ids.append(id);
    std::sort(ids.begin(), ids.end()); // QString's operator< compares code units
    return ids;
}

} // namespace

QString encodeSourceSelection(const QStringList& selection) {
    return sortedNonEmpty(selection).join(QChar(kSourceSelectionSeparator));
}

QStringList decodeSourceSelection(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return {};
    QStringList out;
    for (const QString& piece : text->split(QChar(kSourceSelectionSeparator), Qt::SkipEmptyParts))
        if (!out.contains(piece)) out.append(piece);
    return out;
}

// Keeps the order of the selection. If no id is known, the result is empty.
QStringList normalizeSourceSelection(const QStringList& selection, const QSet<QString>& knownIds) {
    QStringList out;
    for (const QString& id : selection)
        if (!id.isEmpty() && knownIds.contains(id)) out.append(id);
    return out;
}

QStringList toggleSourceInSelection(const QStringList& selection, const QString& sourceId) {
    QStringList out = selection;
    if (sourceId.isEmpty()) return out;
    if (out.contains(sourceId))
        out.removeAll(sourceId);
    else
        out.append(sourceId);
    return out;
}

uint64_t sourceSelectionStamp(const QStringList& selection) {
    if (selection.isEmpty()) return 0;
    QStringList ids = selection;
    std::sort(ids.begin(), ids.end());
    // unique only drops neighbours, hence the sort before it. "b", "a", "a" gets the same stamp as
    // "a", "b".
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    size_t seed = 0;
    for (const QString& id : ids)
        seed = qHashMulti(seed, id, ids.size());
    const uint64_t stamp = uint64_t(seed);
    return stamp == 0 ? 1 : stamp; // 0 stays the empty selection's
}

QString sourceFilterChipLabel(const QString& allLabel, const std::function<QString(int)>& countLabel,
                              const std::function<QString(const QString&)>& sourceName,
                              const QStringList& selection) {
    if (selection.isEmpty()) return allLabel;
    if (selection.size() > 1) return countLabel(int(selection.size()));
    // Only a single selected id has its name looked up; a blank name falls back to the label for
    // all.
    const QString name = text::trim(sourceName(selection.first()));
    return name.isEmpty() ? allLabel : name;
}

} // namespace zelv
