#pragma once

// Where SIMKL is reached: its API, the host of its poster files, the image proxy that resizes
// them, the page where a PIN is entered, and the client id the build was registered under
// (empty for a build given none). Public HTTPS defaults; tests install local addresses before
// they build a library. Installing also sets the built-in id the credentials fall back to.

#include <QString>
#include <QUrl>

namespace zelv {

struct SimklServiceSettings {
    QUrl apiBase = QUrl(QStringLiteral("https://api.simkl.com"));
    QUrl imageBase = QUrl(QStringLiteral("https://simkl.in"));
    QUrl imageProxyBase = QUrl(QStringLiteral("https://wsrv.nl"));
    QUrl pinPage = QUrl(QStringLiteral("https://simkl.com/pin"));
    QString builtInClientId = defaultBuiltInClientId();

    static QString defaultBuiltInClientId();
    static const SimklServiceSettings& current();
    static void install(SimklServiceSettings settings);
    static void restoreDefaults();
};

} // namespace zelv
