#pragma once

// Where TMDB is reached: the API host and the image host, with the public HTTPS defaults. Tests
// install local addresses before they build a library. The API key is never here: it is the
// user's, kept with the profile's credentials.

#include <QUrl>

namespace zelv {

struct TmdbServiceSettings {
    QUrl apiBase = QUrl(QStringLiteral("https://api.themoviedb.org"));
    QUrl imageBase = QUrl(QStringLiteral("https://image.tmdb.org"));

    static const TmdbServiceSettings& current();
    static void install(TmdbServiceSettings settings);
    static void restoreDefaults();
};

} // namespace zelv
