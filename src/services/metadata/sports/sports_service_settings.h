#pragma once

// Where TheSportsDB is reached and the service's free public test key, used while the user has
// set no key of their own. Tests install a local address before they build a library.

#include <QString>
#include <QUrl>

namespace zelv {

struct SportsServiceSettings {
    QUrl apiBase = QUrl(QStringLiteral("https://www.thesportsdb.com"));
    QString publicKey = QStringLiteral("123");

    static const SportsServiceSettings& current();
    static void install(SportsServiceSettings settings);
    static void restoreDefaults();
};

} // namespace zelv
