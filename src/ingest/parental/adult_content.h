#pragma once

// The adult switch of catalogue rows and playlist entries, however a source writes it.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zelv {

class JsonValue;

// Texts, trimmed and lower-cased: "1", "true", "yes", "adult" are true; anything else false.
bool truthyAdultFlag(QStringView text);
bool truthyAdultFlag(const std::optional<QString>& text);
// A bool as it is, a number when not 0, a string as above; null or missing false.
bool truthyAdultFlag(const JsonValue& value);

// An adult flag, an adult content rating ("XXX", "R18", "NC-17", "18+" …) or an adult word among
// the labels, genres or tags. Never fails.
bool resolveIsAdult(const JsonValue& flag, const std::optional<QString>& contentRating = std::nullopt,
                    const QStringList& labels = {}, const QStringList& genres = {},
                    const QStringList& tags = {});

} // namespace zelv
