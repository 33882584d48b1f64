/*
 * Formats the snapshot as one line of key=value pairs, with list entries joined by "|". An empty
 * list leaves nothing after its equals sign, while a missing status is shown as "-".
 */
#include "foundation/diagnostics/library_work_debug_snapshot.h"

namespace zelv {

namespace {
QChar flag(bool b) {
    return b ? u'1' : u'0';
}
} // namespace

QString LibraryWorkDebugSnapshot::toLogLine() const {
    return QStringLiteral("stall=") + stallPhase + QStringLiteral(" yield=") + QString::number(yieldAgeMs) +
           QStringLiteral("ms fg=") + flag(foreground) + QStringLiteral(" shell=") + flag(shellActive) +
           QStringLiteral(" thaw=") + flag(shellThawing) + QStringLiteral(" quiet=") + flag(uiQuiet) +
           QStringLiteral(" phase=") + syncPhase + QStringLiteral(" playlist=") + playlistSources.join(u'|') +
           QStringLiteral(" epg=") + epgSources.join(u'|') + QStringLiteral(" vod=") + vodSources.join(u'|') +
           QStringLiteral(" live=") + liveSources.join(u'|') + QStringLiteral(" deep=") +
           deepSources.join(u'|') + QStringLiteral(" route=") + route + QStringLiteral(" status=") +
           status.value_or(QStringLiteral("-"));
}

// An 18-character id is cut to 8, one of 17 stays whole. Cutting comes before sorting, so the
// order follows the shown text; duplicates are kept.
QStringList LibraryWorkDebugSnapshot::shortSortedIds(QStringList ids) {
    for (QString& id : ids)
        if (id.size() > 17) id.truncate(8);
    ids.sort();
    return ids;
}

} // namespace zelv
