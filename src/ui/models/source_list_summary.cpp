/*
 * Builds the text under a source's name by joining a type label to the first fitting detail.
 * sourceListSubtitle() tries these in a fixed order and returns at the first hit, calling
 * sourceContentCounts() only once the disabled, status and syncing cases are ruled out. The
 * functions keep no state; all wording except three product names comes from the localizations
 * passed in.
 */
#include "ui/models/source_list_summary.h"

#include "l10n/app_localizations.h"

#include <QStringList>

namespace zelv {

namespace {

const QString kSeparator = QStringLiteral(" · ");

QString channelPart(const AppLocalizations& l10n, int64_t channels) {
    return channels == 1 ? l10n.oneChannel() : l10n.channelCount(channels);
}

} // namespace

QString sourceTypeLabel(const AppLocalizations& l10n, IptvSourceType type) {
    switch (type) {
    case IptvSourceType::m3u:
        return l10n.m3uPlaylist();
    case IptvSourceType::xtream:
        return l10n.xtreamCodes();
    case IptvSourceType::stalker:
        return l10n.stalkerPortal();
    case IptvSourceType::custom:
        return l10n.customJsonCatalog();
    case IptvSourceType::jellyfin:
        return QStringLiteral("Jellyfin");
    case IptvSourceType::emby:
        return QStringLiteral("Emby");
    case IptvSourceType::plex:
        return QStringLiteral("Plex");
    case IptvSourceType::xmltv:
        return l10n.xmltvEpg();
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return {};
}

std::optional<QString> sourceContentCounts(const AppLocalizations& l10n, const IptvSource& source) {
    const int64_t channels = source.channelCount();
    const int64_t items = source.vodCount();
    switch (source.type()) {
    case IptvSourceType::custom:
        if (items >= 1) return l10n.vodItemCount(items);
        // The catalogue's own count stands in when no stored items are counted: 0 items and a
        // catalogue count of 40 give the text for 40.
        if (source.catalogItemCount() && *source.catalogItemCount() >= 1)
            return l10n.vodItemCount(*source.catalogItemCount());
        return std::nullopt;
    case IptvSourceType::xmltv:
        return std::nullopt;
    default:
        break;
    }
    QStringList parts;
    // The VOD notice replaces any item count here, even when items are stored, and it appears
    // alone when there are no channels.
    if (source.type() == IptvSourceType::xtream && !source.vodEnabled()) {
        if (channels > 0) parts.append(channelPart(l10n, channels));
        parts.append(l10n.vodOff());
    } else if (channels >= 1 && items >= 1) {
        parts.append(l10n.sourceLiveVodCount(channels, items));
    } else if (channels > 0) {
        parts.append(channelPart(l10n, channels));
    } else if (items > 0) {
        parts.append(l10n.vodItemCount(items));
    }
    // Added independently of the counts, so a source with no channels or items can still return
    // this notice by itself.
    if (canAttachEpg(source.type()) && !source.epgEnabled()) parts.append(l10n.epgOff());
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(kSeparator);
}

QString sourceListSubtitle(const AppLocalizations& l10n, const IptvSource& source, bool syncing,
                           const std::optional<QString>& status, const std::optional<QString>& failure) {
    const QString label = sourceTypeLabel(l10n, source.type());
    if (!source.enabled()) return label + kSeparator + l10n.sourceDisabled();
    // A status of nothing but spaces is treated as no status, and the later cases get their turn.
    const QString trimmed = status ? status->trimmed() : QString();
    if (!trimmed.isEmpty()) return label + kSeparator + trimmed;
    if (syncing) return label + kSeparator + l10n.syncingInBackground();
    const std::optional<QString> counts = sourceContentCounts(l10n, source);
    if (counts && !counts->isEmpty()) return label + kSeparator + *counts;
    if (failure && !failure->trimmed().isEmpty()) return label + kSeparator + failure->trimmed();
    // A source that has synced but has no counts and no failure to show gets its label alone.
    if (source.lastSyncedAt()) return label;
    return label + kSeparator + l10n.notSyncedYet();
}

} // namespace zelv
