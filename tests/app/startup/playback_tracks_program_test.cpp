// Audio and subtitles as the program picks them: a film that ffmpeg made with English and
// French audio and English and French subtitles, served by nginx and played in libmpv with no
// picture output. The profile's language settings decide what plays; the engine's own track
// list shows what was chosen.

#include "app/startup/program_library.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_tracks.h"
#include "models/playback/track_language.h"
#include "support/media_clip.h"

#include <QDir>
#include <QProcess>

namespace zelv::test {
namespace {

// Thirty seconds of a test picture, two tones (eng, fra) and two subtitle tracks (eng, fra).
bool makeFilm(const QString& path) {
    // The tracks carry three-letter tags (eng, fra) while the tests' settings ask for two-letter
    // ones (en, fr), so a preference only matches when the program brings the two forms together.
    return makeTaggedClip(path, {.seconds = 30,
                                 .audio = {{u"eng"_s}, {u"fra"_s}},
                                 .subtitles = {{u"eng"_s, false, "Hello"}, {u"fra"_s, false, "Bonjour"}}});
}

class ProgramTracks : public ProgramLibrary {
protected:
    // A skip returns before the base has set anything up, yet googletest still runs TearDown,
    // which is why that method checks playback for null.
    void SetUp() override {
        if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        ProgramLibrary::SetUp();
    }
    void TearDown() override {
        if (playback) {
            // The player goes away while the event loop turns, not necessarily within dispose()
            // itself. The wait keeps the provider alive until then, and the provider, composed
            // from *lib, is destroyed before the base's teardown.
            playback->dispose();
            spinUntil([&] { return !playback->state().player; });
        }
        playback.reset();
        ProgramLibrary::TearDown();
    }
    void serve() override {
        // The base goes first because the clips are written below nginx's root.
        ProgramLibrary::serve();
        ASSERT_TRUE(makeFilm(nginx->root() + u"/movie/two-languages.mkv"_s));
        ASSERT_TRUE(makeRenditionMaster(nginx->root() + u"/hls/renditions"_s));
    }

    // The settings are saved to the end before the provider is composed, so it starts out with
    // them. The interface is English here, and that is what "auto" resolves to in the tests. A
    // failed assertion leaves only this helper, not the calling test.
    void startPlayback(TrackLanguageSettings settings) {
        start();
        runTask(lib->saveTrackLanguageSettings(std::move(settings)));
        playback = composePlayback(*lib);
        ASSERT_TRUE(playback);
        // What the shell hands over from the interface.
        playback->tracks().setInterfaceLanguage(u"en"_s);
    }
    MediaItem film() const {
        return MediaItem({.id = u"two-languages"_s,
                          .title = u"Two Languages"_s,
                          .playUrl = nginx->url(u"movie/two-languages.mkv"_s),
                          .kind = MediaKind::vod});
    }

    // Runs a task to its end while the injected clock moves. Exceptions are swallowed, so a caller
    // learns of a failed open from playback->error(), not from here.
    void run(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing: its parameters live in the coroutine's frame, while
        // captures would die with the temporary lambda at the first suspension. The flag is shared
        // because the coroutine may outlast this call if the wait times out.
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            *flag = true;
        }(std::move(task), done);
        ASSERT_TRUE(stepUntil([&] { return *done; }));
    }
    // Each turn moves the program's timers by 40 ms and then gives events up to about 10 ms, so
    // injected time usually runs ahead of real time. The 60 s limit is real time.
    bool stepUntil(const std::function<bool()>& cond) {
        const QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired()) {
            timers.advance(milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // The condition is asked once more after the loop, so it must be cheap and free of side
        // effects.
        return cond();
    }
    // The language of the engine's selected track of a type ("" for none selected).
    QString selected(const QString& type) const {
        // Without a player the answer is "?", not "", so a check that no subtitles are selected
        // cannot pass just because the engine is gone.
        if (!playback->state().player) return u"?"_s;
        for (const QVariant& entry : playback->state().player->property(u"track-list"_s).toList()) {
            const QVariantMap track = entry.toMap();
            if (track.value(u"type"_s) == type && track.value(u"selected"_s).toBool())
                return track.value(u"lang"_s).toString();
        }
        // A selected track without a language tag gives an empty string too.
        return QString();
    }
    // Every track of the engine, for a failure's message.
    std::string trackDump() const {
        QStringList lines;
        if (playback->state().player)
            for (const QVariant& entry : playback->state().player->property(u"track-list"_s).toList()) {
                const QVariantMap t = entry.toMap();
                // An entry reads like "audio 2 fra *", the star marking the selected track.
                lines << t.value(u"type"_s).toString() + u' ' + t.value(u"id"_s).toString() + u' ' +
                             t.value(u"lang"_s).toString() +
                             (t.value(u"selected"_s).toBool() ? u" *"_s : u""_s);
            }
        return lines.join(u"; "_s).toStdString();
    }
    MediaItem renditionFilm() const {
        return MediaItem({.id = u"renditions"_s,
                          .title = u"Renditions"_s,
                          .playUrl = nginx->url(u"hls/renditions/master.m3u8"_s),
                          .kind = MediaKind::vod});
    }
    // The address of the engine's selected track of a type, for tracks added from one.
    QString selectedAddress(const QString& type) const {
        // Here a missing player and a missing selection look alike. The callers compare with
        // endsWith on a path, which an empty address never satisfies.
        if (!playback->state().player) return {};
        for (const QVariant& entry : playback->state().player->property(u"track-list"_s).toList()) {
            const QVariantMap track = entry.toMap();
            if (track.value(u"type"_s) == type && track.value(u"selected"_s).toBool())
                return track.value(u"external-filename"_s).toString();
        }
        return {};
    }
    void openAndPlay(const MediaItem& item) {
        run(playback->open(item, true));
        ASSERT_FALSE(playback->error()) << playback->errorText().toStdString();
        // Playing alone is not enough, as the engine can be told to play before any data has come.
        // A position above zero shows that the film moves.
        ASSERT_TRUE(stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }));
    }
    void openAndPlay() {
        run(playback->open(film(), true));
        ASSERT_FALSE(playback->error()) << playback->errorText().toStdString();
        ASSERT_TRUE(stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }));
    }

    std::unique_ptr<PlaybackProvider> playback;
};

TEST_F(ProgramTracks, ThePreferredAudioAndSubtitleLanguagesPlay) {
    startPlayback(TrackLanguageSettings(
        {.subtitleLanguage = u"en"_s, .audioMode = AudioTrackMode::preferred, .audioLanguage = u"fr"_s}));
    openAndPlay();
    // The selection may settle after the first frames, hence the wait instead of a single look.
    EXPECT_TRUE(stepUntil([&] { return selected(u"audio"_s) == u"fra"_s && selected(u"sub"_s) == u"eng"_s; }))
        << trackDump();
    const std::optional<PlayerTrack> audio = playback->tracks().currentAudio();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->language, u"fra"_s);
    // The film has exactly two audio tracks. The subtitle list is only held to a lower bound,
    // leaving room for entries beyond the film's own two.
    EXPECT_EQ(playback->tracks().selectableAudioTracks().size(), 2);
    EXPECT_GE(playback->tracks().selectableSubtitleTracks().size(), 2);
}

TEST_F(ProgramTracks, AudioInTheInterfacesLanguageTurnsSubtitlesOffAndAPickHoldsForTheSession) {
    // Both languages are "auto" and follow the English interface: eng audio is chosen, and as the
    // viewer understands it, no subtitles are shown.
    startPlayback(TrackLanguageSettings(
        {.subtitleLanguage = u"auto"_s, .audioMode = AudioTrackMode::preferred, .audioLanguage = u"auto"_s}));
    openAndPlay();
    EXPECT_TRUE(stepUntil([&] { return selected(u"audio"_s) == u"eng"_s; }))
        << selected(u"audio"_s).toStdString();
    EXPECT_EQ(selected(u"sub"_s), QString()) << "English audio for an English interface: no subtitles";
    // Subtitles that are off may be reported as no current track or as the track with id "no";
    // either passes.
    EXPECT_FALSE(playback->tracks().currentSubtitle() && playback->tracks().currentSubtitle()->id != u"no"_s);

    // The viewer turns French subtitles on; opening the film again keeps them.
    std::optional<PlayerTrack> french;
    for (const PlayerTrack& t : playback->tracks().selectableSubtitleTracks())
        if (t.language == u"fra"_s) french = t;
    ASSERT_TRUE(french);
    run(playback->tracks().setSubtitleTrack(*french));
    EXPECT_TRUE(stepUntil([&] { return selected(u"sub"_s) == u"fra"_s; }));
    // The saved settings still say "auto", which gave no subtitles on the first open. French ones
    // after the second open can therefore only come from the viewer's pick.
    run(playback->stop());
    openAndPlay();
    EXPECT_TRUE(stepUntil([&] { return selected(u"sub"_s) == u"fra"_s; }))
        << selected(u"sub"_s).toStdString();
    EXPECT_EQ(selected(u"audio"_s), u"eng"_s);
}

TEST_F(ProgramTracks, AnHlsMastersFrenchRenditionAndEnglishSubtitlesPlayWhenPreferred) {
    startPlayback(TrackLanguageSettings(
        {.subtitleLanguage = u"en"_s, .audioMode = AudioTrackMode::preferred, .audioLanguage = u"fr"_s}));
    openAndPlay(renditionFilm());
    // The master's audio lives apart from the picture: the engine opens the variant and adds the
    // renditions by their addresses.
    EXPECT_FALSE(playback->state().hlsAbr);
    // Only the end of each address is compared, since its start depends on where nginx serves.
    EXPECT_TRUE(stepUntil([&] {
        return selectedAddress(u"audio"_s).endsWith(u"/vfr/index.m3u8"_s) &&
               selectedAddress(u"sub"_s).endsWith(u"/v0/index_vtt.m3u8"_s);
    })) << trackDump();
    const std::optional<PlayerTrack> audio = playback->tracks().currentAudio();
    ASSERT_TRUE(audio);
    // normalize() gives the two-letter form, so the check holds whether the track is tagged fr or
    // fra.
    EXPECT_EQ(TrackLanguage::normalize(audio->language), u"fr"_s);
    const std::optional<PlayerTrack> subtitle = playback->tracks().currentSubtitle();
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(TrackLanguage::normalize(subtitle->language), u"en"_s);
    // Both audio renditions are offered.
    EXPECT_GE(playback->tracks().selectableAudioTracks().size(), 2);
}

TEST_F(ProgramTracks, AnHlsMastersEnglishRenditionTurnsItsSubtitlesOffForAnEnglishInterface) {
    startPlayback(TrackLanguageSettings(
        {.subtitleLanguage = u"auto"_s, .audioMode = AudioTrackMode::preferred, .audioLanguage = u"auto"_s}));
    openAndPlay(renditionFilm());
    EXPECT_TRUE(stepUntil([&] { return selectedAddress(u"audio"_s).endsWith(u"/ven/index.m3u8"_s); }))
        << trackDump();
    // A few more turns of the loop: nothing selects the subtitles afterwards.
    const milliseconds at = playback->position();
    // Half a second of the film's own position, not of the clock, so the engine has really played
    // on before the subtitles are looked at again.
    ASSERT_TRUE(stepUntil([&] { return playback->position() > at + milliseconds(500); }));
    EXPECT_EQ(selected(u"sub"_s), QString()) << trackDump();
    EXPECT_FALSE(playback->tracks().currentSubtitle() && playback->tracks().currentSubtitle()->id != u"no"_s);
}

} // namespace
} // namespace zelv::test
