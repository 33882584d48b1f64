#pragma once

// Labels that records store in English, shown in the catalogue's language.

#include <QString>

#include <optional>

namespace zelv {

class AppLocalizations;

// The label of an origin kind, given its position among the media origins (localFile, url,
// iptvM3u, iptvXtream, iptvStalker, customCatalog, torrent, jellyfin, emby, plex, download).
// Protocol and server names are the same in every language; a position outside the list gives
// the download label.
QString genericOriginLabel(const AppLocalizations& l10n, int originPosition);

// A stored item subtitle in the catalogue's language when it is one of the stored English
// labels ("Local file", "Direct URL", "Opened magnet", "Opened torrent", "Radio", compared after
// trimming and with case); anything else, blank or absent comes back unchanged.
std::optional<QString> localizePersistedSubtitle(const AppLocalizations& l10n,
                                                 const std::optional<QString>& subtitle);

// Whether a label is a count of sources as the catalogue words it ("3 sources" in English,
// "5 Quellen" in German): the digits where the count stands, after trimming.
bool isMultiSourceCountLabel(const AppLocalizations& l10n, const QString& label);

} // namespace zelv
