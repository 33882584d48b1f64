#pragma once

#include <QString>

namespace zelv {

// The URL without the Xtream Codes user name and password it carries: the credential query
// parameters (username, password, user, pass, pwd; any letter case) and the two path
// segments after the first live/movie/series (when a file follows them) or timeshift (when
// a file follows minutes and start). Returned byte for byte when nothing was removed or the
// text is not a URL; otherwise rebuilt without a fragment. Never throws.
QString stripXtreamCredentials(const QString& url);

} // namespace zelv
