/*
 * Builds lookup tables from a guide's channel list and resolves live channels against them.
 * fromChannelNames fills the tables from the strictest alias to the loosest, each through
 * UniqueAliases, so that an alias claimed twice is missing rather than arbitrary. resolve walks
 * them in the same order and takes the first hit, and displayNameFor builds on resolve. The build
 * and the lookup must normalise through the same EpgChannelMatcher functions, or their keys would
 * not meet.
 */
#include "ingest/rules/epg_channel_alias_index.h"

#include "base/text.h"

#include <QSet>
#include <QStringList>

namespace zelv {

namespace {

// Collects candidates per alias; an alias that two different candidates claim is dropped.
class UniqueAliases {
public:
    // An alias moves from unseen to unique to ambiguous and never back, so a third claim cannot
    // revive it. The same candidate added again changes nothing.
    void add(const QString& alias, const QString& candidate) {
        if (m_ambiguous.contains(alias)) return;
        const auto it = m_first.constFind(alias);
        if (it == m_first.cend()) {
            m_first.insert(alias, candidate);
        } else if (*it != candidate) {
            m_first.remove(alias);
            m_ambiguous.insert(alias);
        }
    }
    const QHash<QString, QString>& unique() const { return m_first; }
    bool isAmbiguous(const QString& alias) const { return m_ambiguous.contains(alias); }

private:
    QHash<QString, QString> m_first;
    QSet<QString> m_ambiguous;
};

} // namespace

EpgChannelAliasIndex EpgChannelAliasIndex::fromChannelNames(const QHash<QString, QString>& names) {
    EpgChannelAliasIndex index;
    index.m_names.reserve(names.size());
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString id = text::trim(it.key());
        if (!id.isEmpty() && !index.m_names.contains(id)) index.m_names.insert(id, it.value());
    }

    UniqueAliases normalized;
    QStringList forms; // every normalised form once, shared or not
    for (auto it = index.m_names.cbegin(); it != index.m_names.cend(); ++it) {
        const QString form = EpgChannelMatcher::normalizeId(it.key());
        if (form.isEmpty()) continue;
        // Tested before add, which would make the form known; this lists each form exactly once.
        if (!normalized.unique().contains(form) && !normalized.isAmbiguous(form)) forms.append(form);
        normalized.add(form, it.key());
    }
    index.m_byNormalizedId = normalized.unique();

    // A loose id counts every normalised form, shared ones included: it maps only when one
    // form, held by one guide id, claims it.
    UniqueAliases loose;
    // Guide ids "cnn.us" and "cnn.uk" both loosen to "cnn", so "cnn" is dropped. A form that is
    // already its own loose id adds nothing here.
    for (const QString& form : std::as_const(forms)) {
        const QString l = EpgChannelMatcher::looseIdOfNormalized(form);
        if (!l.isEmpty() && l != form) loose.add(l, form);
    }
    for (auto it = loose.unique().cbegin(); it != loose.unique().cend(); ++it) {
        // A form that several guide ids share is missing from this table. It could still make a
        // loose id ambiguous above, but it yields no mapping itself.
        const auto guide = index.m_byNormalizedId.constFind(it.value());
        if (guide != index.m_byNormalizedId.cend()) index.m_byLooseId.insert(it.key(), *guide);
    }

    UniqueAliases byName;
    for (auto it = index.m_names.cbegin(); it != index.m_names.cend(); ++it) {
        const QString name = EpgChannelMatcher::normalizeName(it.value());
        if (!name.isEmpty()) byName.add(name, it.key());
    }
    index.m_byName = byName.unique();
    return index;
}

// A miss or a dropped alias at one step falls through to the next, so a channel with an ambiguous
// id can still be found by name. The exact test comes first and is case-sensitive.
std::optional<QString> EpgChannelAliasIndex::resolve(const EpgChannelQuery& channel) const {
    const QString id = channel.guideId ? text::trim(*channel.guideId) : QString();
    if (!id.isEmpty()) {
        if (m_names.contains(id)) return id;
        const QString form = EpgChannelMatcher::normalizeId(id);
        if (!form.isEmpty()) {
            if (const auto it = m_byNormalizedId.constFind(form); it != m_byNormalizedId.cend()) return *it;
            // The channel may carry the short form itself: "cnn" finds guide id "cnn.us" if no
            // other form loosens to "cnn".
            if (const auto it = m_byLooseId.constFind(form); it != m_byLooseId.cend()) return *it;
            const QString l = EpgChannelMatcher::looseIdOfNormalized(form);
            if (!l.isEmpty() && l != form) {
                if (const auto it = m_byLooseId.constFind(l); it != m_byLooseId.cend()) return *it;
            }
        }
    }
    // The channel name is tried before the title, and the title still gets its turn when the name
    // is blank or finds nothing.
    for (const std::optional<QString>* field : {&channel.channelName, &channel.title}) {
        if (!*field || text::isBlank(**field)) continue;
        const QString name = EpgChannelMatcher::normalizeName(**field);
        if (name.isEmpty()) continue;
        if (const auto it = m_byName.constFind(name); it != m_byName.cend()) return *it;
    }
    return std::nullopt;
}

// A blank guide name counts as no name, so a channel can resolve and still get nullopt here.
std::optional<QString> EpgChannelAliasIndex::displayNameFor(const EpgChannelQuery& channel) const {
    const std::optional<QString> resolved = resolve(channel);
    if (!resolved) return std::nullopt;
    if (const QString name = text::trim(m_names.value(*resolved)); !name.isEmpty()) return name;
    const QString given = channel.guideId ? text::trim(*channel.guideId) : QString();
    if (const QString name = text::trim(m_names.value(given)); !name.isEmpty()) return name;
    return std::nullopt;
}

} // namespace zelv
