#pragma once

// The key a guide feed is stored under: its location without credentials. Guide URLs of IPTV
// services carry the account (user info, "password=", "token=" …); the key drops the user info
// and puts in place of each credential value a hash of the whole location, so two accounts of
// one server stay two feeds while no secret reaches the guide database. A location without
// credentials is its own key; a key is its own key.

#include <QString>

namespace zelv {

QString epgFeedKey(const QString& location);

} // namespace zelv
