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

// An adult content rating ("X", "NC-17", "18+", "Adults Only" …), after lower-casing and
// removing blanks, "_" and "-".
bool isAdultContentRating(const QString& rating);
// "adult", "xxx", "porn", "nsfw", "18+" … alone or as a word between blanks, "|", "/", "_", ","
// or "-".
bool hasAdultToken(const QString& text);
// A media server entry's adult resolution: the flag, then the rating, then labels, genres, tags.
bool resolveIsAdult(const JsonValue& flag, const std::optional<QString>& contentRating,
                    const QStringList& labels = {}, const QStringList& genres = {},
                    const QStringList& tags = {});

} // namespace zelv
