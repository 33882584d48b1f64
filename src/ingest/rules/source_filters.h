#pragma once

// Source filter selections of the catalogue and TV screens: a selection is an ordered set of
// source ids, and the empty selection means every source. Stored as one text under
// "catalog.sourceFilterIds" and "tv.sourceFilterIds".

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace zelv {

// The separator of the stored form (the unit separator, which no source id contains).
inline constexpr char16_t kSourceSelectionSeparator = u'\x1F';

// The non-empty ids sorted in code-unit order, joined by U+001F; the empty text for none.
QString encodeSourceSelection(const QStringList& selection);
// The non-empty pieces in order, each once; no text gives the empty selection.
QStringList decodeSourceSelection(const std::optional<QString>& text);
// The ids of the selection, in its order, that are non-empty and known.
QStringList normalizeSourceSelection(const QStringList& selection, const QSet<QString>& knownIds);
// A copy with the id added at the end, or removed when present; an empty id changes nothing.
QStringList toggleSourceInSelection(const QStringList& selection, const QString& sourceId);
// 0 for the empty selection; otherwise equal for equal sets of ids whatever their order.
// In memory only (not stable across runs).
uint64_t sourceSelectionStamp(const QStringList& selection);
// The label of the filter chip: all, the one source's name, or a count.
QString sourceFilterChipLabel(const QString& allLabel, const std::function<QString(int)>& countLabel,
                              const std::function<QString(const QString&)>& sourceName,
                              const QStringList& selection);

} // namespace zelv
