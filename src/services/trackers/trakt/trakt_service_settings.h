#pragma once

// Where Trakt is reached: its API and the page where a device code is entered, with the public
// HTTPS defaults. Tests install local addresses before they build a library. The client id and
// secret are never here: they are the user's own, kept with the profile's credentials.

#include <QUrl>

namespace zelv {

struct TraktServiceSettings {
    QUrl apiBase = QUrl(QStringLiteral("https://api.trakt.tv"));
    QUrl activationPage = QUrl(QStringLiteral("https://trakt.tv/activate"));

    static const TraktServiceSettings& current();
    static void install(TraktServiceSettings settings);
    static void restoreDefaults();
};

} // namespace zelv
