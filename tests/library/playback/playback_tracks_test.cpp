// Audio and subtitles by the user's languages on the scripted engine: the engine's first choice
// handed over with the file, the pass after the open, a pick kept for the language session,
// and external tracks through the address check.

#include "library/playback/playback_test_env.h"
#include "library/playback/playback_tracks.h"
#include "models/track_language_settings.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zelv::test {
namespace {

QVariantMap track(const char* type, int id, const char* lang) {
    return {{u"type"_s, QString::fromUtf8(type)}, {u"id"_s, id}, {u"lang"_s, QString::fromUtf8(lang)}};
}

class PlaybackTracksTest : public PlaybackTestEnv {
protected:
    void prefer(const QString& subtitles, AudioTrackMode mode, const QString& audio) {
        TrackLanguageSettings::Fields f;
        f.subtitleLanguage = subtitles;
        f.audioMode = mode;
        f.audioLanguage = audio;
        f.rememberLastAudioPick = false;
        f.rememberLastSubtitlePick = false;
        library->applyStoredTrackLanguageSettings(TrackLanguageSettings(f));
        playback->tracks().setInterfaceLanguage(u"en"_s);
    }
    MediaItem film(const QString& id, QStringList audioLanguages = {}) {
        MediaItem::Data d = makeItem(id, u"http://127.0.0.1:1/"_s + id + u".mkv"_s).data();
        d.audioLanguages = std::move(audioLanguages);
        return MediaItem(d);
    }
    FakePlayerEngine& engine() { return *engines->last(); }
    // The file's tracks as the engine lists them, with its own first choice.
    void list(int aid, const QVariant& sid) {
        engine().reportProperty(u"aid"_s, aid);
        engine().reportProperty(u"sid"_s, sid);
        engine().reportTracks(QVariantList{track("audio", 1, "eng"), track("audio", 2, "fre"),
                                           track("sub", 1, "eng"), track("sub", 2, "fre")});
        settle();
    }
    QString openLine() {
        for (const QString& line : engine().calls())
            if (line.startsWith(u"open "_s)) return line;
        return {};
    }
};

TEST_F(PlaybackTracksTest, ThePreferredLanguagesGoWithTheFileAndThePassConfirmsThem) {
    struct Case {
        const char* name;
        QString subtitles;
        AudioTrackMode mode;
        QString audio;
        QStringList itemAudio;
        // The engine's first choice, then what the pass leaves.
        int firstAid;
        QVariant firstSid;
        QString aid;
        QString sid;
        const char* languages;
    };
    const std::vector<Case> cases = {
        {"French audio, English subtitles",
         u"en"_s,
         AudioTrackMode::preferred,
         u"fr"_s,
         {},
         2,
         1,
         u"2"_s,
         u"1"_s,
         "alang=fr slang=en"},
        // The engine started elsewhere: the pass switches to the wanted tracks.
        {"French audio, switched",
         u"en"_s,
         AudioTrackMode::preferred,
         u"fr"_s,
         {},
         1,
         2,
         u"2"_s,
         u"1"_s,
         "alang=fr slang=en"},
        // English audio for an English interface: no subtitles.
        {"auto subtitles over English audio",
         u"auto"_s,
         AudioTrackMode::original,
         u"auto"_s,
         {u"en"_s},
         1,
         1,
         u"1"_s,
         u"no"_s,
         "alang=en slang=no"},
        {"subtitles off",
         u"off"_s,
         AudioTrackMode::original,
         u"auto"_s,
         {u"fr"_s},
         2,
         2,
         u"2"_s,
         u"no"_s,
         "alang=fr slang=no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefer(c.subtitles, c.mode, c.audio);
        runTask(playback->open(film(QString::fromUtf8(c.name).replace(u' ', u'-'), c.itemAudio), true));
        EXPECT_TRUE(openLine().endsWith(QString::fromUtf8(c.languages))) << openLine().toStdString();
        list(c.firstAid, c.firstSid);
        runTask(playback->tracks().maybeApplyLanguagePreferences(true));
        EXPECT_EQ(engine().property(u"aid"_s).toString(), c.aid);
        EXPECT_EQ(engine().property(u"sid"_s).toString(), c.sid);
        EXPECT_TRUE(playback->state().subtitlePrefsApplied);
        engine().takeCalls();
    }
}

TEST_F(PlaybackTracksTest, APickLastsForTheLanguageSession) {
    prefer(u"en"_s, AudioTrackMode::preferred, u"fr"_s);
    const MediaItem a = film(u"a"_s);
    runTask(playback->open(a, true));
    list(2, 1);
    runTask(playback->tracks().setSubtitleTrack(PlayerTrack::none()));
    EXPECT_EQ(engine().property(u"sid"_s).toString(), u"no"_s);
    EXPECT_TRUE(playback->state().subtitlePickedInSession);
    // The same film again keeps subtitles off, whatever the engine starts with.
    runTask(playback->open(film(u"a"_s).copyWith({.playUrl = u"http://127.0.0.1:1/a-again.mkv"_s}), true));
    EXPECT_TRUE(playback->state().subtitlePickedInSession);
    list(2, 1);
    runTask(playback->tracks().maybeApplyLanguagePreferences(true));
    EXPECT_EQ(engine().property(u"sid"_s).toString(), u"no"_s);
    // Another film starts over from the preference.
    runTask(playback->open(film(u"b"_s), true));
    EXPECT_FALSE(playback->state().subtitlePickedInSession);
    list(2, 2);
    runTask(playback->tracks().maybeApplyLanguagePreferences(true));
    EXPECT_EQ(engine().property(u"sid"_s).toString(), u"1"_s);
}

TEST_F(PlaybackTracksTest, ExternalTracksPassTheAddressCheck) {
    prefer(u"en"_s, AudioTrackMode::original, u"auto"_s);
    runTask(playback->open(film(u"a"_s), true));
    engine().takeCalls();
    runTask(playback->tracks().setSubtitleTrack(
        {.id = u"http://127.0.0.1:1/a.en.vtt"_s, .title = u"English"_s, .language = u"en"_s, .uri = true}));
    EXPECT_TRUE(engine().calls().first().startsWith(u"command sub-add http://127.0.0.1:1/a.en.vtt select"_s))
        << engine().calls().join(u'\n').toStdString();
    engine().takeCalls();
    for (const QString& refused : {u"memory://x"_s, u"file:///etc/passwd"_s, u"edl://a"_s}) {
        EXPECT_THROW(runTask(playback->tracks().setAudioTrack({.id = refused, .uri = true})),
                     PlayerEngineError)
            << refused.toStdString();
    }
    EXPECT_TRUE(engine().calls().isEmpty()) << engine().calls().join(u'\n').toStdString();
}

// A film in a French and an English edition: the track menus offer the other edition's language
// by a pseudo-id, and picking it reopens that edition where the film stands, as the session's
// pick. A language no edition has goes to the engine like any track id.
TEST_F(PlaybackTracksTest, AnotherEditionsLanguageReopensThatEditionWherePlaybackStands) {
    prefer(u"auto"_s, AudioTrackMode::preferred, u"fr"_s);
    const auto edition = [](const QString& id, const QString& language) {
        MediaItem::Data d =
            makeItem(id, u"http://127.0.0.1:1/"_s + id + u".mkv"_s, MediaKind::vod, std::nullopt, u"a"_s)
                .data();
        d.title = u"Le Film (2019) 1080p"_s;
        d.audioLanguages = {language};
        d.subtitleLanguages = {language};
        return MediaItem(d);
    };
    const MediaItem french = edition(u"le-film-fr"_s, u"fr"_s);
    const MediaItem english = edition(u"le-film-en"_s, u"en"_s);
    library->setCatalog({french, english});

    struct Case {
        const char* name;
        QString pick;
        bool audio;
    };
    for (const Case& c : {Case{"audio", PlaybackTracks::kEditionAudioPrefix + u"en"_s, true},
                          Case{"subtitles", PlaybackTracks::kEditionSubtitlePrefix + u"en"_s, false}}) {
        SCOPED_TRACE(c.name);
        runTask(playback->open(french, true));
        ASSERT_EQ(playback->itemId(), u"le-film-fr"_s);
        engine().reportDuration(100s);
        engine().reportPosition(40s);
        settle();
        const int epoch = playback->openEpoch();
        const PlayerTrack pick{.id = c.pick};
        runTask(c.audio ? playback->tracks().setAudioTrack(pick) : playback->tracks().setSubtitleTrack(pick));
        EXPECT_GT(playback->openEpoch(), epoch);
        ASSERT_TRUE(playback->item());
        EXPECT_EQ(playback->itemId(), u"le-film-en"_s);
        EXPECT_NEAR(playback->item()->progress(), 0.4, 1e-9);
        QString lastOpen;
        for (const QString& line : engine().calls())
            if (line.startsWith(u"open "_s)) lastOpen = line;
        EXPECT_TRUE(lastOpen.startsWith(u"open http://127.0.0.1:1/le-film-en.mkv"_s))
            << lastOpen.toStdString();
        // The language holds for the session; the engine never saw the pseudo-id.
        const std::optional<SessionTrackPick>& held =
            c.audio ? playback->state().sessionAudioPick : playback->state().sessionSubtitlePick;
        ASSERT_TRUE(held);
        EXPECT_EQ(held->language, u"en"_s);
        EXPECT_TRUE(c.audio ? playback->state().audioPickedInSession
                            : playback->state().subtitlePickedInSession);
        for (const QString& line : engine().calls())
            EXPECT_FALSE(line.contains(u"zelv-edition"_s)) << line.toStdString();
    }

    // No edition speaks Japanese: the pick stays on the playing edition and reaches the engine.
    runTask(playback->open(french, true));
    const int epoch = playback->openEpoch();
    engine().takeCalls();
    runTask(playback->tracks().setAudioTrack({.id = PlaybackTracks::kEditionAudioPrefix + u"ja"_s}));
    EXPECT_EQ(playback->openEpoch(), epoch);
    EXPECT_EQ(playback->itemId(), u"le-film-fr"_s);
    EXPECT_EQ(engine().calls(), QStringList{u"set aid=zelv-edition-audio:ja"_s});
}

} // namespace
} // namespace zelv::test
