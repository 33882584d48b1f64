/*
 * Covers the stored form of DisplaySettings and the choice between portrait and landscape movie
 * covers. JSON text enters through read() and is compared field by field or as the exact text
 * written back. For the cover choice, item() builds media items that differ in kind and poster,
 * and the same lists are put to the automatic, vertical and horizontal settings.
 */
#include "models/display_settings.h"

#include "models/media_item.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

// Returns the settings by value, so the document may go when the function ends; a JsonFormatError
// from fromJson reaches the caller.
DisplaySettings read(const char* json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return DisplaySettings::fromJson(doc.root().toObject());
}

// Id, title and address are the same for each item, so kind and poster are what can change a
// result.
MediaItem item(MediaKind kind, std::optional<QString> poster = std::nullopt) {
    MediaItem::Data d;
    d.id = QStringLiteral("i");
    d.title = QStringLiteral("t");
    d.playUrl = QStringLiteral("http://x/1");
    d.kind = kind;
    d.posterUrl = std::move(poster);
    return MediaItem(std::move(d));
}

} // namespace

TEST(DisplaySettings, JsonRoundTripInKeyOrder) {
    // Default values are written out as well: the text holds all three keys even when nothing was
    // set.
    EXPECT_EQ(DisplaySettings().toJson(),
              R"({"moviesCoverOrientation":"vertical","showMusicTab":false,"layoutMode":"auto"})");
    const DisplaySettings s(MoviesCoverOrientation::auto_, true, LayoutModePreference::tv);
    const std::string json = s.toJson();
    EXPECT_EQ(json, R"({"moviesCoverOrientation":"auto","showMusicTab":true,"layoutMode":"tv"})");
    EXPECT_EQ(read(json.c_str()).toJson(), json);
}

TEST(DisplaySettings, ReadsUnknownNamesAsDefaults) {
    struct Case {
        const char* json;
        MoviesCoverOrientation orientation;
        bool music;
        LayoutModePreference layout;
    };
    // Null reads like a missing key, and names need exact case, so "Horizontal" and "TV" give the
    // defaults. Each field falls back on its own: the unknown "phone" leaves showMusicTab true in
    // the same object.
    static const Case cases[] = {
        {"{}", MoviesCoverOrientation::vertical, false, LayoutModePreference::auto_},
        {R"({"moviesCoverOrientation":null,"showMusicTab":null,"layoutMode":null})",
         MoviesCoverOrientation::vertical, false, LayoutModePreference::auto_},
        {R"({"moviesCoverOrientation":"Horizontal"})", MoviesCoverOrientation::vertical, false,
         LayoutModePreference::auto_},
        {R"({"moviesCoverOrientation":"horizontal","layoutMode":"desktop"})",
         MoviesCoverOrientation::horizontal, false, LayoutModePreference::desktop},
        {R"({"layoutMode":"phone","showMusicTab":true})", MoviesCoverOrientation::vertical, true,
         LayoutModePreference::auto_},
        {R"({"layoutMode":"TV"})", MoviesCoverOrientation::vertical, false, LayoutModePreference::auto_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const DisplaySettings s = read(c.json);
        EXPECT_EQ(s.moviesCoverOrientation(), c.orientation);
        EXPECT_EQ(s.showMusicTab(), c.music);
        EXPECT_EQ(s.layoutMode(), c.layout);
    }
}

TEST(DisplaySettings, WrongJsonTypesFail) {
    // Only an unknown string or null is forgiven. A number, a boolean for a name or the string
    // "true" for a flag throws.
    for (const char* json :
         {R"({"moviesCoverOrientation":1})", R"({"showMusicTab":"true"})", R"({"layoutMode":false})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), JsonFormatError);
    }
}

TEST(DisplaySettings, CopyWithReplacesGivenFields) {
    const DisplaySettings s = DisplaySettings().copyWith({.showMusicTab = true});
    EXPECT_TRUE(s.showMusicTab());
    EXPECT_EQ(s.moviesCoverOrientation(), MoviesCoverOrientation::vertical);
    // Copies from s and not from the defaults, so the music tab switched on in the first copy must
    // survive a call that doesn't mention it.
    const DisplaySettings t = s.copyWith({.moviesCoverOrientation = MoviesCoverOrientation::horizontal,
                                          .layoutMode = LayoutModePreference::desktop});
    EXPECT_TRUE(t.showMusicTab());
    EXPECT_EQ(t.moviesCoverOrientation(), MoviesCoverOrientation::horizontal);
    EXPECT_EQ(t.layoutMode(), LayoutModePreference::desktop);
}

TEST(DisplaySettings, CoverOrientation) {
    EXPECT_TRUE(DisplaySettings(MoviesCoverOrientation::vertical, false, LayoutModePreference::auto_)
                    .moviesCoverGridPortrait());
    // Without a list of items to look at, auto counts as portrait; resolveMoviesCoverPortrait
    // below can decide otherwise.
    EXPECT_TRUE(DisplaySettings(MoviesCoverOrientation::auto_, false, LayoutModePreference::auto_)
                    .moviesCoverGridPortrait());
    EXPECT_FALSE(DisplaySettings(MoviesCoverOrientation::horizontal, false, LayoutModePreference::auto_)
                     .moviesCoverGridPortrait());

    const MediaItem film = item(MediaKind::vod);
    // A poster of two spaces must count as no poster.
    const MediaItem blankPoster = item(MediaKind::vod, QStringLiteral("  "));
    const MediaItem poster = item(MediaKind::vod, QStringLiteral("http://x/p.jpg"));
    const MediaItem channel = item(MediaKind::live, QStringLiteral("http://x/logo.png"));
    struct Case {
        const char* name;
        QList<MediaItem> items;
        bool portrait;
    };
    // Auto turns to landscape only if some item is not live and none of those has a poster. In
    // {channel, film} the channel is passed over with its logo, which leaves one film without a
    // poster: false. With {channel, channel} nothing is left to judge, so portrait stays.
    const Case cases[] = {
        {"empty", {}, true},
        {"live only", {channel, channel}, true},
        {"third film has a poster", {film, film, poster}, true},
        {"films without posters", {film, blankPoster}, false},
        {"live poster does not count", {channel, film}, false},
        {"series poster counts", {film, item(MediaKind::series, QStringLiteral("http://x/s.jpg"))}, true},
    };
    const DisplaySettings autoSettings(MoviesCoverOrientation::auto_, false, LayoutModePreference::auto_);
    const DisplaySettings vertical;
    const DisplaySettings horizontal =
        vertical.copyWith({.moviesCoverOrientation = MoviesCoverOrientation::horizontal});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autoSettings.resolveMoviesCoverPortrait(c.items), c.portrait);
        // A fixed orientation ignores the items, so each list gives the same answer here and on
        // the next line.
        EXPECT_TRUE(vertical.resolveMoviesCoverPortrait(c.items));
        EXPECT_FALSE(horizontal.resolveMoviesCoverPortrait(c.items));
    }
    EXPECT_EQ(toDiagnosticString(MoviesCoverOrientation::auto_),
              QStringLiteral("MoviesCoverOrientation.auto"));
}
