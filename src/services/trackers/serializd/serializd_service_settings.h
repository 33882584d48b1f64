#pragma once

// Where Serializd is reached: the site's origin, which its requests name as their origin, and its
// web API under it, with the public HTTPS defaults. Tests install local addresses before they
// build a library. Show pictures come from TMDB's image host (TmdbServiceSettings).

#include <QUrl>

namespace zelv {

struct SerializdServiceSettings {
    QUrl origin = QUrl(QStringLiteral("https://www.serializd.com"));
    QUrl apiBase = QUrl(QStringLiteral("https://www.serializd.com/api"));

    static const SerializdServiceSettings& current();
    static void install(SerializdServiceSettings settings);
    static void restoreDefaults();
};

} // namespace zelv
