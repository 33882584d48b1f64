#pragma once

// Xtream Codes stream addresses: the credential-free stored form kept at rest, the full form
// with the account's user name and password put back for playback, and the time-shift and
// catch-up shapes. Credentials that go into a path are percent-encoded as path segments, so a
// "/", "#", "?" or "%" in a password cannot break the address.

#include "base/date_time.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace zelv {

class IptvSource;

// The URL without the Xtream Codes user name and password it carries: the credential query
// parameters (username, password, user, pass, pwd; any letter case) and the two path
// segments after the first live/movie/series (when a file follows them) or timeshift (when
// a file follows minutes and start). Returned byte for byte when nothing was removed or the
// text is not a URL; otherwise rebuilt without a fragment. Never throws.
QString stripXtreamCredentials(const QString& url);

// base (trailing "/" removed) + "/" + kind word + "/" + stream id + "." + extension without dots.
QString xtreamStoredStreamUrl(const QString& base, const QString& extension, const QString& kindWord,
                              const QString& streamId);

// The source's current credentials put into a stored or full form (stale ones are replaced):
// as query parameters for the timeshift.php, player_api.php and xmltv.php endpoints, else as
// the two path segments after the first kind word or "timeshift". Unchanged when the source
// has no credentials or the text is not a URL.
QString injectXtreamCredentials(const QString& url, const IptvSource& source);

// A path naming one of the PHP endpoints, or a segment live, movie, series or timeshift.
bool isXtreamStreamUrl(const QString& url);

// base/live/u/p/id.ts of the source's server.
QString liveStreamUrl(const IptvSource& source, const QString& streamId);
// base/series/u/p/id.ext of the source's server.
QString seriesEpisodeUrl(const QString& episodeId, const QString& containerExtension,
                         const IptvSource& source);
// The live channel a time-shift address (query or path form) plays; nullopt for any other URL.
std::optional<QString> liveUrlFromTimeshift(const QString& url);

// Catch-up addresses to try in order: per server (primary, then a different alternate) and
// per start text (UTC forms, then local forms that differ), the path form as HLS, the query
// form, the path form as TS. At most 30. The local forms use localZone.
QStringList catchupUrlCandidates(const IptvSource& source, const QString& streamId, const DateTime& start,
                                 Duration duration, const QTimeZone& localZone = DateTime::localZone());
// The first candidate that is not HLS (the query form of the primary server in UTC).
QString catchupUrl(const IptvSource& source, const QString& streamId, const DateTime& start,
                   Duration duration, const QTimeZone& localZone = DateTime::localZone());

} // namespace zelv
