#pragma once

// IMDb ids ("tt" and digits, always lower-cased) and TMDB ids (positive integers) found in
// whatever a source gives: a JSON value, a catalogue row, or free text such as a title, an item
// id, a tag or a pasted TMDB link. Runs for every row of large catalogues: the patterns are
// compiled once and each call searches one joined text a few times at most. Never fails;
// unusable input gives none.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace zelv {

class JsonObject;
class JsonValue;

// The named text arguments of ExternalIds::imdbFromMap.
struct ExternalImdbTexts {
    std::optional<QString> id{};
    QStringList tags{};
};

// The named text arguments of ExternalIds::tmdbFromMap.
struct ExternalTmdbTexts {
    std::optional<QString> id{};
    std::optional<QString> title{};
    std::optional<QString> posterUrl{};
    std::optional<QString> playUrl{};
    QStringList tags{};
};

class ExternalIds {
public:
    ExternalIds() = delete;

    // The host of TMDB's public title pages ("…/movie/603", "…/tv/1399").
    static const QString& tmdbSiteHost();

    // The first "tt" + 7 or 8 digits anywhere in the text, lower-cased.
    static std::optional<QString> imdbFromText(const QString& text);
    static std::optional<QString> imdbFromText(const std::optional<QString>& text);
    // A TMDB title-page link wins over a tagged id ("tmdb:550", "[tmdb-550]").
    static std::optional<int64_t> tmdbFromText(const QString& text);
    static std::optional<int64_t> tmdbFromText(const std::optional<QString>& text);

    // Any value: objects are unpacked through "imdb", "imdbId", "imdb_id", "id"; other values
    // by their text form. A whole text "tt" + digits counts even when shorter than 7 digits.
    static std::optional<QString> parseImdb(const JsonValue& value);
    static std::optional<QString> parseImdb(const QString& text);
    static std::optional<QString> parseImdb(const std::optional<QString>& text);

    // A value greater than 0: integers as they are, other numbers and numeric texts truncated
    // toward zero, objects unpacked through "tmdb", "tmdbId", "tmdb_id", "id".
    static std::optional<int64_t> parsePositiveInt(const JsonValue& value);
    static std::optional<int64_t> parsePositiveInt(const QString& text);
    static std::optional<int64_t> parsePositiveInt(const std::optional<QString>& text);
    static std::optional<int64_t> parsePositiveInt(int64_t value);
    static std::optional<int64_t> parsePositiveInt(double value);

    // Id fields of the row, then its nested id objects, then the texts id, title and tags.
    static std::optional<QString> imdbFromMap(const JsonObject& record, const std::optional<QString>& title,
                                              const ExternalImdbTexts& texts = {});

    // Id fields, nested id objects, TMDB links under the link fields, then the texts id, title,
    // tags, posterUrl and (only when it is a TMDB link) playUrl.
    static std::optional<int64_t> tmdbFromMap(const JsonObject& record, const ExternalTmdbTexts& texts = {});

    // An explicit id wins (as given when it has no "tt" form); otherwise the texts title,
    // original title, id, tags.
    static std::optional<QString> resolvedImdbId(const std::optional<QString>& id,
                                                 const std::optional<QString>& explicitId,
                                                 const std::optional<QString>& originalTitle,
                                                 const std::optional<QString>& title,
                                                 const QStringList& tags = {});
    // An explicit id above 0 wins; otherwise the texts title, original title, id, tags.
    static std::optional<int64_t> resolvedTmdbId(const std::optional<QString>& id,
                                                 const std::optional<QString>& originalTitle,
                                                 const std::optional<QString>& title,
                                                 std::optional<int64_t> explicitId,
                                                 const QStringList& tags = {});
};

} // namespace zelv
