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

} // namespace
} // namespace zelv::test
