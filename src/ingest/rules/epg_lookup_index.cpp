/*
 * Finds a channel's programmes through four maps built from one grouping of the programmes by
 * trimmed channel id. Both build functions fill the same Grouped and end in finish, which derives
 * the normalised, loose and name maps from it. Loose ids and names are kept only when a single key
 * claims them, so an ambiguous alias finds nothing rather than a wrong channel. programmesFor
 * tries the maps from the strictest to the loosest and returns the first list that isn't empty.
 */
#include "ingest/rules/epg_lookup_index.h"

#include "base/text.h"
#include "foundation/async/ui_yield.h"

#include <QSet>

namespace zelv {

namespace {

// Aliases claimed by exactly one key.
class UniqueClaims {
public:
    // An alias moves one way: unseen, then claimed, then shared. If "arte.de" and "arte.fr" both
    // claim "arte", the second claim moves it to m_shared. That set must remember it, or a third
    // claimant would look like the first. The same key claiming twice is no conflict.
    void add(const QString& alias, const QString& key) {
        if (m_shared.contains(alias)) return;
        const auto it = m_first.constFind(alias);
        if (it == m_first.cend()) {
            m_first.insert(alias, key);
        } else if (*it != key) {
            m_first.remove(alias);
            m_shared.insert(alias);
        }
    }
    const QHash<QString, QString>& unique() const { return m_first; }

private:
    QHash<QString, QString> m_first;
    QSet<QString> m_shared;
};

// Treats an empty list like a missing key, so the caller goes on to its next tier. The pointer
// leads into the map and holds only until the map changes.
const EpgLookupIndex::Programmes* findNonEmpty(const QHash<QString, EpgLookupIndex::Programmes>& map,
                                               const QString& key) {
    const auto it = map.constFind(key);
    return (it == map.cend() || it->isEmpty()) ? nullptr : &*it;
}

} // namespace

void EpgLookupIndex::Grouped::add(const EpgProgram& programme) {
    const QString id = text::trim(programme.channelId());
    if (id.isEmpty()) return;
    auto it = byExactId.find(id);
    if (it == byExactId.end()) {
        // The hash has no fixed iteration order, so the order of first appearance is recorded here
        // for finish to follow.
        order.append(id);
        it = byExactId.insert(id, {});
    }
    it->append(programme);
}

EpgLookupIndex EpgLookupIndex::build(const QHash<QString, QString>& names, const Programmes& programmes) {
    Grouped grouped;
    for (const EpgProgram& p : programmes)
        grouped.add(p);
    return finish(names, std::move(grouped));
}

// The arguments are taken by value because the coroutine may outlive the caller's objects while it
// is suspended.
QCoro::Task<EpgLookupIndex> EpgLookupIndex::buildYielding(QHash<QString, QString> names,
                                                          Programmes programmes) {
    Grouped grouped;
    const std::optional<QString> label = QStringLiteral("epg-index-build");
    SliceWatch watch;
    for (qsizetype i = 0; i < programmes.size(); ++i) {
        grouped.add(programmes.at(i));
        // Checked inline: a coroutine frame per item would cost more than the item.
        if (isSliceCheckpoint(i, kDefaultSliceCheckMask)) co_await yieldUiIfDue(watch, label);
    }
    // finish runs in one piece without yielding, so a spent slice is handed back before it starts.
    co_await yieldUiIfDue(watch, label);
    co_return finish(names, std::move(grouped));
}

EpgLookupIndex EpgLookupIndex::finish(const QHash<QString, QString>& names, Grouped grouped) {
    EpgLookupIndex index;
    QStringList forms; // normalised forms in order of first appearance
    for (const QString& id : std::as_const(grouped.order)) {
        const QString form = EpgChannelMatcher::normalizeId(id);
        if (form.isEmpty()) continue;
        auto it = index.m_byNormalizedId.find(form);
        if (it == index.m_byNormalizedId.end()) {
            forms.append(form);
            index.m_byNormalizedId.insert(form, grouped.byExactId.value(id));
        } else {
            // Several exact ids can share one form; their lists are joined in the order in which
            // the ids first appeared.
            it->append(grouped.byExactId.value(id));
        }
    }

    UniqueClaims loose;
    for (const QString& form : std::as_const(forms)) {
        const QString l = EpgChannelMatcher::looseIdOfNormalized(form);
        // A form with no suffix to drop makes no claim, as the normalised tier already finds it.
        if (!l.isEmpty() && l != form) loose.add(l, form);
    }
    for (auto it = loose.unique().cbegin(); it != loose.unique().cend(); ++it) {
        if (const Programmes* list = findNonEmpty(index.m_byNormalizedId, it.value()))
            index.m_byLooseId.insert(it.key(), *list);
    }

    UniqueClaims byName;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // Trimmed like the ids in Grouped::add, or the lookup in byExactId below would miss.
        const QString id = text::trim(it.key());
        if (id.isEmpty()) continue;
        const QString name = EpgChannelMatcher::normalizeName(it.value());
        if (!name.isEmpty()) byName.add(name, id);
    }
    // Ids without programmes have claimed names too, so a name they share with another id stays
    // ambiguous.
    for (auto it = byName.unique().cbegin(); it != byName.unique().cend(); ++it) {
        if (const Programmes* list = findNonEmpty(grouped.byExactId, it.value()))
            index.m_byName.insert(it.key(), *list);
    }

    // Moved last, because the loops above still read the exact-id lists.
    index.m_byExactId = std::move(grouped.byExactId);
    return index;
}

EpgLookupIndex::Programmes EpgLookupIndex::programmesFor(const EpgChannelQuery& channel) const {
    const QString id = channel.guideId ? text::trim(*channel.guideId) : QString();
    if (!id.isEmpty()) {
        if (const Programmes* list = findNonEmpty(m_byExactId, id)) return *list;
        const QString form = EpgChannelMatcher::normalizeId(id);
        if (!form.isEmpty()) {
            if (const Programmes* list = findNonEmpty(m_byNormalizedId, form)) return *list;
            // The channel may lack the suffix that the guide has: "arte" finds "arte.fr" here if
            // no other form claims "arte". The step below covers two differing suffixes, where
            // both sides are cut to "arte".
            if (const Programmes* list = findNonEmpty(m_byLooseId, form)) return *list;
            const QString l = EpgChannelMatcher::looseIdOfNormalized(form);
            if (!l.isEmpty() && l != form) {
                if (const Programmes* list = findNonEmpty(m_byLooseId, l)) return *list;
            }
        }
    }
    for (const std::optional<QString>* field : {&channel.channelName, &channel.title}) {
        if (!*field || text::isBlank(**field)) continue;
        const QString name = EpgChannelMatcher::normalizeName(**field);
        if (name.isEmpty()) continue;
        if (const Programmes* list = findNonEmpty(m_byName, name)) return *list;
    }
    return {};
}

} // namespace zelv
