#pragma once

// The two text helpers the renderer control shares: XML escaping and UPnP's H+:MM:SS times.

#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

// &, <, >, " and ' as their entities (each ampersand once).
QString xmlEscape(const QString& text);
// Whole seconds, clamped to 0 … 99 hours: "01:02:05" for 3725 s.
QString formatRelTime(std::chrono::milliseconds duration);
// "01:02:05" (or "1:02:05.500") back to a duration; none when it is not a time ("NOT_IMPLEMENTED").
std::optional<std::chrono::milliseconds> parseRelTime(const QString& text);

} // namespace zelv
