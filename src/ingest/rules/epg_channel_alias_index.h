#pragma once

// Resolves a live channel to a guide channel id (and its display name) through the guide's
// channel list: exact id, normalised id, loose id, then the channel's names. Aliases that two
// guide channels share are dropped when the index is built; a lookup never chooses.

#include "ingest/rules/epg_channel_matcher.h"

#include <QHash>
#include <QString>

#include <optional>

namespace zelv {

class EpgChannelAliasIndex {
public:
    EpgChannelAliasIndex() = default;

    // names: guide channel id → display name. The index keeps them with trimmed ids (blank
    // ids dropped).
    static EpgChannelAliasIndex fromChannelNames(const QHash<QString, QString>& names);

    std::optional<QString> resolve(const EpgChannelQuery& channel) const;
    std::optional<QString> displayNameFor(const EpgChannelQuery& channel) const;

    const QHash<QString, QString>& names() const { return m_names; }
    const QHash<QString, QString>& byNormalizedId() const { return m_byNormalizedId; }
    const QHash<QString, QString>& byLooseId() const { return m_byLooseId; }
    const QHash<QString, QString>& byName() const { return m_byName; }

private:
    QHash<QString, QString> m_names;
    QHash<QString, QString> m_byNormalizedId; // normalised id → guide id
    QHash<QString, QString> m_byLooseId;      // loose id → guide id
    QHash<QString, QString> m_byName;         // normalised display name → guide id
};

} // namespace zelv
