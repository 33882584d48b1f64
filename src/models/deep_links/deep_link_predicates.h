#pragma once

// Which addresses handed to the app are its own links (add-source, pair, Plex sign-in return)
// or external media it should open. Scheme and host are compared in lower case.

#include <QString>

class QUrl;

namespace zelv {

// The maker's web host (bare form) on which web links to the app live; a build setting
// (ZELV_WEB_HOST), empty by default: then no web link is built or recognised. Its "www." form is
// accepted too.
QString zelvWebHost();
// Replaces the build's value for this process (set once, before any link is read; tests use
// their own host).
void setZelvWebHost(const QString& host);

// The app's own scheme, "zelv".
bool isZelvDeepLink(const QUrl& url);
// zelv://add…, zelv://<any host>/…/add, http(s) on the web host with an add path, or a bare
// path ending in "add"; add paths match in any case and with any number of trailing slashes.
bool isZelvAddSourceLink(const QUrl& url);
// As the add-source rule with host "pair" and a pair path, which matches case-sensitively and
// with at most one trailing slash.
bool isZelvPairLink(const QUrl& url);
// zelv://plex-auth, or a zelv address whose path ends in "plex-auth".
bool isZelvPlexAuthLink(const QUrl& url);
// content:, file: and magnet: addresses, and http(s) addresses with a host, except the app's
// own add-source and pair links.
bool isExternalMediaScheme(const QUrl& url);
// Any app-scheme address, add-source or pair link, or external media address.
bool isExternalDeepLink(const QUrl& url);

} // namespace zelv
