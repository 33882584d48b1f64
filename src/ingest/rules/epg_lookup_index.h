#pragma once

// The programmes of a live channel, found through the same tiers as guide ids are
// (exact id, normalised id, loose id, the channel's names against the guide's display
// names). Built from the merged programmes of the guide feeds and their channel list.

#include "ingest/rules/epg_channel_matcher.h"
#include "models/epg_program.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelv {

class EpgLookupIndex {
public:
    using Programmes = QList<EpgProgram>;

    EpgLookupIndex() = default;

    // names: guide channel id → display name.
    static EpgLookupIndex build(const QHash<QString, QString>& names, const Programmes& programmes);
    // The same index, yielding to the loop ("epg-index-build") whenever a slice of the grouping
    // has spent its budget.
    static QCoro::Task<EpgLookupIndex> buildYielding(QHash<QString, QString> names, Programmes programmes);

    // The channel's programmes in guide order; an empty list when nothing matches.
    Programmes programmesFor(const EpgChannelQuery& channel) const;

    const QHash<QString, Programmes>& byExactId() const { return m_byExactId; }
    const QHash<QString, Programmes>& byNormalizedId() const { return m_byNormalizedId; }
    const QHash<QString, Programmes>& byLooseId() const { return m_byLooseId; }
    const QHash<QString, Programmes>& byName() const { return m_byName; }

private:
    struct Grouped {
        QHash<QString, Programmes> byExactId;
        QStringList order; // exact ids in order of first appearance
        void add(const EpgProgram& programme);
    };
    static EpgLookupIndex finish(const QHash<QString, QString>& names, Grouped grouped);

    QHash<QString, Programmes> m_byExactId;
    QHash<QString, Programmes> m_byNormalizedId;
    QHash<QString, Programmes> m_byLooseId;
    QHash<QString, Programmes> m_byName;
};

} // namespace zelv
