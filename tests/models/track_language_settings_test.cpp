/*
 * Exercises the subtitle and audio language settings: their JSON form, how loosely written values
 * are read, and how copyWith builds one record from another. Language texts are trimmed on reading
 * and blanks become "auto"; the text "off" in the subtitle language doubles as the switch that
 * turns subtitles off. Unknown mode names fall back to the default, but values of the wrong JSON
 * type throw.
 */
#include "models/track_language_settings.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

TrackLanguageSettings read(const char* json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return TrackLanguageSettings::fromJson(doc.root().toObject());
}

} // namespace

TEST(TrackLanguageSettings, JsonRoundTripInKeyOrder) {
    // One text serves both checks, so the defaults of a new record and those applied to missing
    // keys cannot drift apart.
    constexpr const char* defaults =
        R"({"subtitleLanguage":"auto","audioMode":"original","audioLanguage":"auto",)"
        R"("rememberLastSubtitlePick":true,"rememberLastAudioPick":true})";
    EXPECT_EQ(TrackLanguageSettings().toJson(), defaults);
    EXPECT_EQ(read("{}").toJson(), defaults);
    // All five fields differ from their defaults, so a field skipped in either direction shows up
    // in the round trip.
    const TrackLanguageSettings s({.subtitleLanguage = QStringLiteral("off"),
                                   .audioMode = AudioTrackMode::preferred,
                                   .audioLanguage = QStringLiteral("pt"),
                                   .rememberLastSubtitlePick = false,
                                   .rememberLastAudioPick = false});
    const std::string json = s.toJson();
    EXPECT_EQ(json, R"({"subtitleLanguage":"off","audioMode":"preferred","audioLanguage":"pt",)"
                    R"("rememberLastSubtitlePick":false,"rememberLastAudioPick":false})");
    EXPECT_EQ(read(json.c_str()).toJson(), json);
    EXPECT_TRUE(s.subtitlesOff());
}

TEST(TrackLanguageSettings, LanguageTexts) {
    struct Case {
        const char* json;
        const char* subtitle;
        bool off;
    };
    // Trimming comes before the test for "off", so " off " turns subtitles off. Case is
    // significant and kept: "OFF" is held as an ordinary language text and subtitles stay on.
    static const Case cases[] = {
        {R"({"subtitleLanguage":"  en "})", "en", false},    {R"({"subtitleLanguage":""})", "auto", false},
        {R"({"subtitleLanguage":" \t "})", "auto", false},   {R"({"subtitleLanguage":null})", "auto", false},
        {R"({"subtitleLanguage":"OFF"})", "OFF", false},     {R"({"subtitleLanguage":" off "})", "off", true},
        {R"({"subtitleLanguage":"pt-BR"})", "pt-BR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const TrackLanguageSettings s = read(c.json);
        EXPECT_EQ(s.subtitleLanguage(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(s.subtitlesOff(), c.off);
    }
    EXPECT_EQ(read(R"({"audioLanguage":"  de "})").audioLanguage(), QStringLiteral("de"));
    EXPECT_EQ(read(R"({"audioLanguage":" "})").audioLanguage(), QStringLiteral("auto"));
}

TEST(TrackLanguageSettings, AudioModeAndBools) {
    EXPECT_EQ(read(R"({"audioMode":"preferred"})").audioMode(), AudioTrackMode::preferred);
    // The match is case sensitive, and a name that is not known gives the default mode without an
    // error.
    EXPECT_EQ(read(R"({"audioMode":"Preferred"})").audioMode(), AudioTrackMode::original);
    EXPECT_EQ(read(R"({"audioMode":"dub"})").audioMode(), AudioTrackMode::original);
    // Null reads as the default, which is true here, and not as false.
    EXPECT_TRUE(read(R"({"rememberLastAudioPick":null})").rememberLastAudioPick());
    EXPECT_FALSE(read(R"({"rememberLastSubtitlePick":false})").rememberLastSubtitlePick());
    // A mode given as 0 is not taken as an index, nor "yes" as a boolean; both fail the read.
    for (const char* json : {R"({"subtitleLanguage":1})", R"({"audioMode":0})", R"({"audioLanguage":false})",
                             R"({"rememberLastAudioPick":"yes"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), JsonFormatError);
    }
    EXPECT_EQ(toDiagnosticString(AudioTrackMode::preferred), QStringLiteral("AudioTrackMode.preferred"));
}

TEST(TrackLanguageSettings, CopyWithReplacesGivenFields) {
    const TrackLanguageSettings s = TrackLanguageSettings().copyWith(
        {.audioMode = AudioTrackMode::preferred, .audioLanguage = QStringLiteral("fr")});
    EXPECT_EQ(s.audioMode(), AudioTrackMode::preferred);
    EXPECT_EQ(s.audioLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(s.subtitleLanguage(), QStringLiteral("auto"));
    // The second copy starts from s, not from the defaults, so "fr" must survive into t while the
    // fields left out of both calls stay at their defaults.
    const TrackLanguageSettings t =
        s.copyWith({.subtitleLanguage = QStringLiteral("off"), .rememberLastAudioPick = false});
    EXPECT_TRUE(t.subtitlesOff());
    EXPECT_EQ(t.audioLanguage(), QStringLiteral("fr"));
    EXPECT_FALSE(t.rememberLastAudioPick());
    EXPECT_TRUE(t.rememberLastSubtitlePick());
}
