#pragma once

// Small text helpers shared by every layer.

#include <QString>
#include <QStringList>

#include <optional>

namespace zelv::text {

// White space as the records' rules mean it: ASCII controls 9-13, space, NEL, NBSP, the Unicode
// space separators, line and paragraph separators, and the byte-order mark.
bool isSpace(char16_t c);
QString trim(const QString& s);
QString trimLeft(const QString& s);
QString trimRight(const QString& s);
// Empty or only white space.
bool isBlank(const QString& s);
inline bool isBlank(const std::optional<QString>& s) { return !s || isBlank(*s); }
// Present and not blank.
inline bool hasText(const std::optional<QString>& s) { return s && !isBlank(*s); }
// The trimmed text, or nullopt when absent or blank.
std::optional<QString> trimmedOrNull(const std::optional<QString>& s);

} // namespace zelv::text
