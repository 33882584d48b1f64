#pragma once

// The pairing server's pages for a phone's browser: the inactive page, the unlock page and the
// pairing form. The markup is constant; the only inserted values (the app link and the script
// nonce) are escaped, and the scripts put every text from the server into the page as text,
// never as markup. English only. Every page goes with the headers below: no referrer, no
// framing, and a policy that lets only this page's own script and style run and talk only to
// this origin.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace zelv {

QByteArray pairingInactiveHtml(const QByteArray& nonce);
QByteArray pairingUnlockHtml(const QByteArray& nonce, bool showError);
QByteArray pairingFormHtml(const QByteArray& nonce, const std::optional<QString>& appPairLink);

// Referrer-Policy, X-Frame-Options and the Content-Security-Policy for a page with this nonce;
// allowAppFrame lets the form's hidden frame open the app link (frame-src zelv:).
QList<std::pair<QByteArray, QByteArray>> pairingPageHeaders(const QByteArray& nonce, bool allowAppFrame);
// A fresh random nonce for one page.
QByteArray newPageNonce();
// &, <, >, " and ' as entities.
QString escapeHtml(const QString& text);

} // namespace zelv
