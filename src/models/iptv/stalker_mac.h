#pragma once

#include <QString>

#include <optional>

namespace zelv {

// The message of an unusable MAC address, shown to the user as it is.
QString invalidMacMessage();

// The hexadecimal digits of the text, upper-cased, as six pairs joined by ":"
// ("00:1A:79:12:34:56"). Throws ZelvError with invalidMacMessage() unless exactly 12 remain.
QString normalizeMac(const QString& text);
// The same without throwing: nullopt for an unusable address.
std::optional<QString> tryNormalizeMac(const QString& text);

} // namespace zelv
