#pragma once

// Reads a VAST (2.0 to 4.2 alike) or VMAP answer into a VastDocument. Pure: no I/O, no state;
// malformed XML gives a document with parseFailed set, never an exception. Elements are matched
// by their local name in any case, at any depth below the element asked; attributes by their
// exact name. Only linear video ads are kept; interactive media is refused and reported.

#include "library/ads/vast_document.h"

#include <QJsonObject>

#include <string_view>

namespace zelv {

VastDocument parseVastXml(const QString& text);
// The same on an answer's UTF-8 bytes, which the reader parses in place (a shared array is copied
// first).
VastDocument parseVastBytes(QByteArray utf8);
// The pugixml options the reader parses with (for a bare parse to compare with).
unsigned int vastXmlParseOptions();

// "15", "15.5" (seconds) or "HH:MM:SS[.mmm]"; two parts, a percentage or a negative number
// give none.
std::optional<VastDuration> parseVastTime(const std::optional<QString>& text);
// A time, or a percentage of the ad's duration (clamped to 0..100).
std::optional<VastDuration> parseVastSkipOffset(const std::optional<QString>& text,
                                                std::optional<VastDuration> adDuration);

// The trimmed text when it is an http or https address with a host.
std::optional<QString> readHttpUrl(const QString& value);
// The text, as it stands, is an http or https address with a host.
bool isHttpAddress(QStringView text);
// The same check on UTF-8 text.
bool isHttpAddress(std::string_view utf8);

// The ad tag a catalogue names: "vastUrl", "vast" or "prerollUrl", else "ads"."vastUrl" or
// "ads"."vast". With allowEmpty, a named but unusable tag gives the empty text (no ads here),
// apart from none (nothing named).
std::optional<QString> vastUrlFromJson(const QJsonObject& object, bool allowEmpty = false);

} // namespace zelv
