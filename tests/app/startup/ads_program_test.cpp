// A film with a pre-roll through the program's library and player engine: the source's ad tag
// is a VMAP whose start break names a VAST pod of two ads; the first ad's creative is missing,
// the second is a 4 s file. Everything is served by nginx and played by libmpv with no picture
// output; the session's waits run on the injected clock, moved in small steps.

#include "app/startup/program_library.h"
#include "library/ads/playback_vast.h"
#include "library/history/history_theme.h"
#include "library/playback/playback_provider.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/media_clip.h"

#include <QUrlQuery>

namespace zelv::test {
namespace {

// Fixture for both tests: serve() writes the playlists, ad documents and clips under nginx's root,
// start() or startWithTag() brings the library up, and each test then waits in step() for the
// player or nginx's access log to show what it expects.
class ProgramAds : public ProgramLibrary {
protected:
    void SetUp() override {
        // GoogleTest still runs TearDown after a skip here, so TearDown has to cope with a
        // playback that was never composed.
        if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        ProgramLibrary::SetUp();
    }
    void TearDown() override {
        if (playback) {
            // Disposal ends over later turns of the loop: state().player has to be gone before the
            // provider is destroyed, and the provider before the library it was composed from.
            playback->dispose();
            step([&] { return !playback->state().player; });
        }
        playback.reset();
        ProgramLibrary::TearDown();
    }

    // Tracking requests answer 204.
    QString nginxConfig() const override { return u"    location /t/ { return 204; }\n"_s; }

    // CDATA lets the ampersands of the query stand unescaped in the XML. The bracketed names are
    // VAST macros for the player to fill in: [ERRORCODE], for instance, reaches nginx as e=405 in
    // the first test.
    QString tracking(const QString& name) const {
        return u"<![CDATA["_s + nginx->url(u"t/"_s + name) +
               u"?cu=[CONTENTURI]&cb=[CACHEBUSTING]&e=[ERRORCODE]]]>"_s;
    }

    void serve() override {
        const QString root = nginx->root();
        // ads/missing.mp4 is named in vast.xml but never made, which is what fails the first ad.
        // The lengths differ on purpose: 4 s for the ad and 20 s for the film let the test tell
        // whose duration the player reports.
        ASSERT_TRUE(makeTestClip(root + u"/ads/two.mp4"_s, 4));
        ASSERT_TRUE(makeTestClip(root + u"/movie/user/secret/7.mp4"_s, 20));
        // ASSERT_TRUE needs a function returning void, and a failed open leaves only this lambda.
        // The file is closed, and so flushed, when f goes out of scope.
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(root + u'/' + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(u"vmap.xml"_s, (u"<vmap:VMAP xmlns:vmap=\"http://www.iab.net/videosuite/vmap\" version=\"1.0\">"
                              "<vmap:AdBreak timeOffset=\"start\" breakType=\"linear\"><vmap:AdSource>"
                              "<vmap:AdTagURI templateType=\"vast3\"><![CDATA["_s +
                              nginx->url(u"vast.xml"_s) +
                              u"]]></vmap:AdTagURI></vmap:AdSource></vmap:AdBreak></vmap:VMAP>"_s)
                                 .toUtf8());
        // These pings carry no ad name, only the event, so /t/start can come only from the ad
        // given this block, the second one of vast.xml.
        QString events;
        for (const char* e : {"start", "firstQuartile", "midpoint", "thirdQuartile", "complete"})
            events += u"<Tracking event=\""_s + QLatin1String(e) + u"\">"_s + tracking(QLatin1String(e)) +
                      u"</Tracking>"_s;
        // The name tells the ads apart in the access log: "one" gives /t/imp-one and /t/err-one.
        // The declared duration is fixed at 4 s, the length of two.mp4. The spelled-out QString
        // return keeps a string builder expression, where that is enabled, from outliving its
        // temporaries.
        const auto ad = [&](int sequence, const QString& media, const QString& name,
                            const QString& linearAttrs, const QString& more) -> QString {
            return u"<Ad id=\""_s + name + u"\" sequence=\""_s + QString::number(sequence) +
                   u"\"><InLine><AdSystem>t</AdSystem><AdTitle>"_s + name + u"</AdTitle><Impression>"_s +
                   tracking(u"imp-"_s + name) + u"</Impression><Error>"_s + tracking(u"err-"_s + name) +
                   u"</Error><Creatives><Creative><Linear "_s + linearAttrs +
                   u"><Duration>00:00:04</Duration>"_s + more +
                   u"<MediaFiles><MediaFile delivery=\"progressive\" "
                   u"type=\"video/mp4\" width=\"160\" height=\"120\"><![CDATA["_s +
                   nginx->url(media) +
                   u"]]></MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad>"_s;
        };
        // The second ad may be skipped from 2 s on, but the test never skips it, so every quartile
        // is expected.
        write(u"vast.xml"_s, (u"<VAST version=\"4.0\">"_s + ad(1, u"ads/missing.mp4"_s, u"one"_s, {}, {}) +
                              ad(2, u"ads/two.mp4"_s, u"two"_s, u"skipoffset=\"00:00:02\""_s,
                                 u"<TrackingEvents>"_s + events + u"</TrackingEvents>"_s) +
                              u"</VAST>"_s)
                                 .toUtf8());
        // The film's address carries credentials in both its path and its query, so that the first
        // test can check that neither reaches an ad request.
        write(u"list.m3u"_s, ("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",A Film (2020)\n" +
                              nginx->url(u"movie/user/secret/7.mp4?token=abc"_s).toUtf8() + "\n"));

        // A short film whose VMAP has a mid-roll at 3 s and a post-roll, each its own one-ad VAST.
        ASSERT_TRUE(makeTestClip(root + u"/movie/short.mp4"_s, 8));
        // The offset is either a time from the film's start, such as 00:00:03, or the word end for
        // a post-roll.
        const auto laterBreak = [&](const QString& offset, const QString& tag) -> QString {
            return u"<vmap:AdBreak timeOffset=\""_s + offset +
                   u"\" breakType=\"linear\"><vmap:AdSource><vmap:AdTagURI templateType=\"vast3\"><![CDATA["_s +
                   nginx->url(tag) + u"]]></vmap:AdTagURI></vmap:AdSource></vmap:AdBreak>"_s;
        };
        // With no start break here, the film has nothing to wait for when it opens.
        write(u"later.xml"_s,
              (u"<vmap:VMAP xmlns:vmap=\"http://www.iab.net/videosuite/vmap\" version=\"1.0\">"_s +
               laterBreak(u"00:00:03"_s, u"mid.xml"_s) + laterBreak(u"end"_s, u"post.xml"_s) +
               u"</vmap:VMAP>"_s)
                  .toUtf8());
        // Both breaks play the same two.mp4; only the tracking names, such as mid-complete and
        // post-complete, show in the log which break played.
        for (const QString& name : {u"mid"_s, u"post"_s}) {
            const QString events = u"<TrackingEvents><Tracking event=\"complete\">"_s +
                                   tracking(name + u"-complete"_s) + u"</Tracking></TrackingEvents>"_s;
            write(name + u".xml"_s,
                  (u"<VAST version=\"4.0\">"_s + ad(1, u"ads/two.mp4"_s, name, {}, events) + u"</VAST>"_s)
                      .toUtf8());
        }
        write(u"short.m3u"_s, ("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",Short Film (2021)\n" +
                               nginx->url(u"movie/short.mp4"_s).toUtf8() + "\n"));
    }

    // The loop turns while the injected clock moves 10 ms a step, no faster than libmpv works.
    bool step(const std::function<bool()>& done) {
        // The limit is 90 s of real time, whatever the injected clock shows. On expiry the result
        // is false and no failure is recorded, so a caller that depends on the condition wraps the
        // call in ASSERT_TRUE.
        const QDeadlineTimer deadline(90000);
        while (!done() && !deadline.hasExpired()) {
            timers.advance(milliseconds(10));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Asked once more, so a condition met in the very last turn still counts.
        return done();
    }

    QStringList requestsTo(const QString& prefix) const {
        QStringList out;
        // Only GET lines match, and an empty prefix returns all of them, which the failure
        // messages use.
        for (const QString& line : nginx->accessLog())
            if (line.startsWith(u"GET /"_s + prefix)) out.append(line);
        return out;
    }

    // Adds and syncs the playlist with the ad tag on its source, then builds the playback state.
    MediaItem startWithTag(const QString& list, const QString& tagPath, const QString& title) {
        start();
        const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(list)));
        EXPECT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
        IptvSource::Changes tag;
        tag.vastUrl = nginx->url(tagPath);
        // The source is read again by its id, since m3u was taken before the sync ended; the copy
        // changes the tag alone.
        runTask(lib->sources().upsertSourceByDedupe(lib->sources().sourceById(m3u.id())->copyWith(tag),
                                                    u"test"_s));
        playback = composePlayback(*lib);
        for (const MediaItem& f : runTask(lib->vodDb().pageItems({})))
            if (f.title().startsWith(title)) return f;
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded and the test goes on with an empty item.
        ADD_FAILURE() << "no film " << title.toStdString();
        return MediaItem();
    }
    // The index of the first matching request, for comparing the order of two; -1 when there is
    // none.
    int lineOf(const QString& prefix) const {
        const QStringList log = nginx->accessLog();
        for (int i = 0; i < log.size(); ++i)
            if (log[i].startsWith(u"GET /"_s + prefix)) return i;
        return -1;
    }

    std::unique_ptr<PlaybackProvider> playback;
};

TEST_F(ProgramAds, APreRollPodPlaysItsSecondAdAndGivesWayToTheFilm) {
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
    IptvSource::Changes tag;
    tag.vastUrl = nginx->url(u"vmap.xml"_s);
    runTask(
        lib->sources().upsertSourceByDedupe(lib->sources().sourceById(m3u.id())->copyWith(tag), u"test"_s));
    playback = composePlayback(*lib);
    ASSERT_TRUE(playback);

    std::optional<MediaItem> film;
    for (const MediaItem& f : runTask(lib->vodDb().pageItems({})))
        if (f.title().startsWith(u"A Film"_s)) film = f;
    ASSERT_TRUE(film);
    ASSERT_TRUE(playback->vast().shouldPlayAds(*film));

    QStringList adsSeen;
    // The signal may come more than once for an ad, so the list can hold repeats; the test reads
    // only its first entry.
    QObject::connect(playback.get(), &PlaybackProvider::adsChanged, [&] {
        if (const auto& ad = playback->vast().currentAd()) adsSeen.append(ad->mediaUrl);
    });
    bool opened = false;
    // The lambda captures nothing, because the closure is gone after this statement while the
    // coroutine may still be suspended; parameters live in the coroutine's own frame. A QCoro task
    // starts at once and runs on though the returned object is dropped, so the flag is how its end
    // is seen.
    [](PlaybackProvider* p, MediaItem item, bool* done) -> QCoro::Task<> {
        co_await p->open(item, true);
        *done = true;
    }(playback.get(), *film, &opened);

    // The pre-roll: the missing creative reports 405, the second ad plays out.
    ASSERT_TRUE(step([&] {
        // inAdBreak() is tested first because currentAd() is empty when no ad is current.
        return playback->inAdBreak() && playback->vast().currentAd()->mediaUrl.toString().contains(u"two"_s);
    })) << requestsTo(u""_s).join(u'\n').toStdString();
    ASSERT_TRUE(step([&] { return opened; }));
    EXPECT_FALSE(playback->error());
    ASSERT_TRUE(step([&] { return !playback->inAdBreak(); }));
    EXPECT_TRUE(adsSeen.first().contains(u"missing"_s));

    // Then the film opens and ticks.
    ASSERT_TRUE(step([&] { return playback->playing() && playback->position() > milliseconds(1000); }));
    EXPECT_FALSE(playback->inAdBreak());
    EXPECT_EQ(playback->item()->id(), film->id());
    EXPECT_FALSE(playback->error());
    ASSERT_TRUE(step([&] { return playback->duration() > milliseconds(0); }));
    // Whole seconds absorb a container's rounding: 20040 ms still gives 20, while the ad's length
    // would give 4.
    EXPECT_EQ(playback->duration().count() / 1000, 20) << "the ad's length is not the film's";

    // The pings, in order, each once, with the content address stripped of its credentials.
    ASSERT_TRUE(step([&] { return !requestsTo(u"t/complete"_s).isEmpty(); }));
    // The last expected ping has been waited for above, as pings may reach nginx after the film
    // has begun.
    const QStringList errorOne = requestsTo(u"t/err-one"_s);
    ASSERT_EQ(errorOne.size(), 1) << nginx->accessLog().join(u'\n').toStdString();
    EXPECT_TRUE(errorOne[0].contains(u"e=405"_s)) << errorOne[0].toStdString();
    EXPECT_TRUE(requestsTo(u"t/err-two"_s).isEmpty());
    QStringList order;
    for (const QString& line : nginx->accessLog()) {
        // From "GET /t/imp-two?cu=... HTTP/1.1" the second field without its query is /t/imp-two,
        // and mid(3) leaves imp-two.
        const QString path = line.section(u' ', 1, 1).section(u'?', 0, 0);
        if (path.startsWith(u"/t/"_s) && !path.startsWith(u"/t/err"_s)) order.append(path.mid(3));
    }
    // Comparing the whole list also rules out repeats and an impression for the ad that failed.
    EXPECT_EQ(order, (QStringList{u"imp-two"_s, u"start"_s, u"firstQuartile"_s, u"midpoint"_s,
                                  u"thirdQuartile"_s, u"complete"_s}));
    // The address movie/user/secret/7.mp4?token=abc is expected as movie/7.mp4.
    const QString expectedContent = nginx->url(u"movie/7.mp4"_s);
    for (const QString& line : nginx->accessLog()) {
        const QString uri = line.section(u' ', 1, 1);
        // Only pings and ad documents are checked; the film's own request rightly carries the
        // credentials.
        if (!uri.startsWith(u"/t/"_s) && !uri.endsWith(u".xml"_s)) continue;
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.contains(u"\"ZELV\""_s));
        // nginx logs an empty variable as a dash, so this means neither header was sent.
        EXPECT_TRUE(line.contains(u"cookie=\"-\" authorization=\"-\""_s));
        EXPECT_FALSE(line.contains(u"secret"_s));
        EXPECT_FALSE(line.contains(u"token"_s));
        if (uri.startsWith(u"/t/"_s)) {
            // The log holds only path and query; a placeholder host makes them a full URL to
            // parse.
            const QUrlQuery query(QUrl(u"http://x"_s + uri));
            EXPECT_EQ(query.queryItemValue(u"cu"_s, QUrl::FullyDecoded), expectedContent);
            EXPECT_EQ(query.queryItemValue(u"cb"_s).size(), 8);
        }
    }
}

TEST_F(ProgramAds, LaterBreaksAreFetchedAfterTheFilmStartsAndPlayAtTheirPlaces) {
    const MediaItem film = startWithTag(u"short.m3u"_s, u"later.xml"_s, u"Short Film"_s);
    ASSERT_TRUE(playback);
    ASSERT_TRUE(playback->vast().shouldPlayAds(film));
    bool opened = false;
    [](PlaybackProvider* p, MediaItem item, bool* done) -> QCoro::Task<> {
        co_await p->open(item, true);
        *done = true;
    }(playback.get(), film, &opened);

    // No pre-roll: the film opens at once and its breaks' tags are read after it started.
    ASSERT_TRUE(step([&] { return opened; }));
    EXPECT_FALSE(playback->inAdBreak());
    ASSERT_TRUE(step([&] { return playback->playing() && playback->position() > milliseconds(0); }));
    ASSERT_TRUE(step([&] { return lineOf(u"post.xml"_s) >= 0; }))
        << requestsTo(u""_s).join(u'\n').toStdString();
    EXPECT_GE(lineOf(u"later.xml"_s), 0);
    // A mid.xml that was never requested fails here too, since its -1 is below any index.
    EXPECT_LT(lineOf(u"movie/short.mp4"_s), lineOf(u"mid.xml"_s))
        << requestsTo(u""_s).join(u'\n').toStdString();

    // The mid-roll at 3 s plays out, then the film goes on from there.
    ASSERT_TRUE(step([&] { return playback->inAdBreak(); }));
    // During a break the film's own place is read from contentPosition; position() is used again
    // once the break is over.
    EXPECT_GE(playback->state().contentPosition, milliseconds(3000));
    ASSERT_TRUE(step([&] { return !requestsTo(u"t/mid-complete"_s).isEmpty(); }));
    ASSERT_TRUE(step([&] {
        return !playback->inAdBreak() && playback->playing() && playback->position() > milliseconds(3000);
    }));
    EXPECT_EQ(playback->item()->id(), film.id());

    // At its end, the post-roll.
    ASSERT_TRUE(step([&] { return !requestsTo(u"t/imp-post"_s).isEmpty(); }));
    // Impression and completion are awaited apart, so a failure shows whether the post-roll never
    // began or never ended.
    ASSERT_TRUE(step([&] { return !requestsTo(u"t/post-complete"_s).isEmpty(); }));
    EXPECT_FALSE(playback->error());
    // One request each: a break's tag is not fetched again when the break plays.
    EXPECT_EQ(requestsTo(u"mid.xml"_s).size(), 1);
    EXPECT_EQ(requestsTo(u"post.xml"_s).size(), 1);
    for (const QString& line : nginx->accessLog()) {
        const QString uri = line.section(u' ', 1, 1);
        if (!uri.startsWith(u"/t/"_s) && !uri.endsWith(u".xml"_s)) continue;
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.contains(u"\"ZELV\""_s));
        EXPECT_TRUE(line.contains(u"cookie=\"-\" authorization=\"-\""_s));
    }
}

} // namespace
} // namespace zelv::test
