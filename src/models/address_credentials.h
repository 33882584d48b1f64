#pragma once

// Credentials carried inside an address: the user and password of its user-info
// (`http://user:pass@host/…`) and the values of its credential query parameters (username, user,
// password, pass, pwd, token, auth, key, apikey, in any case). They are secrets: what is stored or
// shown keeps the names with the values masked, and the full address only goes into a request.
// Everything works on the text as typed, so the full address stays byte for byte the user's.

#include <QString>
#include <QStringList>

namespace zelv {

// The text a masked value is replaced by.
inline constexpr char16_t kMaskedCredential[] = u"***";

// Whether the address carries a credential value that is not the mask.
bool addressHasCredentials(const QString& address);
// Whether the address has credential positions and every one holds the mask (a stored form).
bool isMaskedAddress(const QString& address);
// The address with every credential value replaced by the mask; an address without any is
// returned unchanged.
QString maskAddressCredentials(const QString& address);
// The credential values as they stand and, where it differs, percent-decoded; the mask left out.
QStringList addressCredentialValues(const QString& address);

} // namespace zelv
