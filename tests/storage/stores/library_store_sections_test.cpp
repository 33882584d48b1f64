// The stated edge cases of the settings, small, media-list and tracker sections.

#include "library_store_test_data.h"
#include "store_test_env.h"

#include "foundation/diagnostics/log_redactor.h"
#include "foundation/files/json_file_workers.h"
#include "storage/stores/library_store.h"
#include "storage/stores/sports_prefs_store.h"

#include <QFileInfo>
#include <QTimeZone>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Works on the default profile, whose preference keys carry no profile prefix. The bare names
// given to put() are therefore the very keys the store reads, and a test that needs another
// profile builds its own LibraryStore.
class SectionsTest : public StoreTestEnv {
protected:
    void SetUp() override {
        StoreTestEnv::SetUp();
        m_store = std::make_unique<LibraryStore>(u"default"_s); // after the test secret store is installed
    }
    // Writes raw text past the store's own encoding, which is how the tests plant damaged or
    // old-style sections.
    void put(const QString& key, const QString& text) { runTask(prefs->setString(key, text)); }
    LibraryStore& store() { return *m_store; }

private:
    // Held by pointer because the store can't be built with the fixture, only later in SetUp().
    std::unique_ptr<LibraryStore> m_store;
};

} // namespace

TEST_F(SectionsTest, DownloadSettingsForm) {
    // Only one field is stored; the others must come back with their defaults, 2 episodes ahead
    // and pads of 5 and 10 minutes.
    put(u"download_settings"_s, uR"({"wifiOnly":false})"_s);
    DownloadSettings s = runTask(store().loadDownloadSettings());
    EXPECT_FALSE(s.downloadAheadWhileWatching());
    EXPECT_EQ(s.downloadAheadCount(), 2);
    EXPECT_FALSE(s.wifiOnly());
    EXPECT_EQ(s.dvrPadBefore(), std::chrono::minutes(5));
    EXPECT_EQ(s.dvrPadAfter(), std::chrono::minutes(10));
    // Fractions are cut, not rounded: 2.9 gives 2 and 1.5 minutes gives 1. A null counts as
    // absent, so the after-pad returns to 10.
    put(u"download_settings"_s,
        uR"({"downloadAheadCount":2.9,"dvrPadBeforeMinutes":1.5,"dvrPadAfterMinutes":null})"_s);
    s = runTask(store().loadDownloadSettings());
    EXPECT_EQ(s.downloadAheadCount(), 2);
    EXPECT_EQ(s.dvrPadBefore(), std::chrono::minutes(1));
    EXPECT_EQ(s.dvrPadAfter(), std::chrono::minutes(10));
    // Pads are written in whole minutes, so 90 seconds becomes 1 and the odd 30 seconds don't
    // survive a save.
    EXPECT_EQ(
        DownloadSettings().copyWith({.dvrPadAfter = std::chrono::seconds(90)}).toJson(),
        R"({"downloadAheadWhileWatching":false,"downloadAheadCount":2,"wifiOnly":true,"removeAfterWatch":false,)"
        R"("downloadNewOnUpdate":false,"dvrPadBeforeMinutes":5,"dvrPadAfterMinutes":1})");
    // The clamp keeps the count within 1 to 10: 0 is raised to 1, 25 is lowered to 10, and 4
    // passes through.
    for (const auto& [count, clamped] : {std::pair{0, 1}, {25, 10}, {4, 4}})
        EXPECT_EQ(DownloadSettings().copyWith({.downloadAheadCount = count}).aheadCountClamped(), clamped);
    put(u"skip_segment_settings"_s, uR"({"autoSkipRecap":true,"autoSkipIntro":null})"_s);
    EXPECT_EQ(runTask(store().loadSkipSettings()).toJson(),
              R"({"autoSkipIntro":false,"autoSkipRecap":true,"autoSkipCredits":false})");
    // A text where a boolean belongs doesn't fail the load; it gives the default settings.
    put(u"skip_segment_settings"_s, uR"({"autoSkipRecap":"yes"})"_s);
    EXPECT_EQ(runTask(store().loadSkipSettings()).toJson(), SkipSegmentSettings().toJson());
}

TEST_F(SectionsTest, CaptionStyleAndFonts) {
    EXPECT_EQ(runTask(store().loadCaptionStyle()).toJson(), CaptionStyleSettings().toJson());
    // An absent style means defaults, as just checked, but a key that exists with no text in it is
    // treated as unreadable and throws.
    put(u"caption_style"_s, QString());
    EXPECT_THROW(runTask(store().loadCaptionStyle()), UnreadableSectionError);
    // Of the three elements only the middle one counts: the first has no family and the last is no
    // object. Its name and file name are trimmed.
    put(u"caption_custom_fonts"_s,
        uR"([{"fileName":"x.ttf"},{"family":"  Inter  ","fileName":" i.ttf "},7])"_s);
    const QList<CustomCaptionFont> fonts = runTask(store().loadCustomCaptionFonts());
    ASSERT_EQ(fonts.size(), 1);
    EXPECT_EQ(fonts[0].family(), u"Inter"_s);
    EXPECT_EQ(fonts[0].fileName(), u"i.ttf"_s);
    EXPECT_EQ(store().captionFontsDirectory(), support() + u"/caption_fonts"_s);
    // The default profile uses the caption_fonts folder itself and other profiles a subfolder
    // named by their id. Asking for the path also creates the folder, as the next check shows.
    EXPECT_EQ(LibraryStore(u"p7"_s).captionFontsDirectory(), support() + u"/caption_fonts/p7"_s);
    EXPECT_TRUE(QFileInfo(support() + u"/caption_fonts/p7"_s).isDir());
}

TEST_F(SectionsTest, ProxySettingsLiveInSecureStorageAndAreMasked) {
    ProxySettings::Fields f;
    f.enabled = true;
    f.host = u"proxy.lan"_s;
    f.password = u"proxy-password-77"_s;
    runTask(store().saveProxySettings(ProxySettings(f)));
    // No preference key at all: host and flags go to secure storage along with the password, not
    // the password alone.
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_EQ(runTask(store().loadProxySettings()).password(), u"proxy-password-77"_s);
    // Saving and loading must have registered the password with the log redactor, so that it can
    // be masked in log output.
    EXPECT_TRUE(LogRedactor::instance().secrets().contains(u"proxy-password-77"_s));
    // Proxy text that can't be parsed falls back to defaults, unlike the caption style, which
    // throws.
    runTask(secrets->write(u"network_proxy"_s, u"{broken"_s));
    EXPECT_EQ(runTask(store().loadProxySettings()).toJson(), ProxySettings().toJson());
}

TEST_F(SectionsTest, SmallSections) {
    // Sports follows: only the default profile falls back to the legacy device-wide object.
    put(u"sports_prefs_v1"_s, uR"({"apiKey":"legacy-key-1","followedLeagueIds":["1"]})"_s);
    // The key inside the legacy object must not show up among the follows; only the league list is
    // taken over.
    EXPECT_EQ(runTask(store().loadSportsFollows()).toJsonText(), R"({"followedLeagueIds":["1"]})");
    EXPECT_EQ(runTask(LibraryStore(u"p2"_s).loadSportsFollows()).toJsonText(), "{}");
    // An existing but empty section beats the legacy object: the result is "{}", and league "1"
    // doesn't come back.
    put(u"sports_follows"_s, QString());
    EXPECT_EQ(runTask(store().loadSportsFollows()).toJsonText(), "{}");
    // The key is stripped on saving too, so it can't reach the preferences through this section.
    runTask(store().saveSportsFollows(JsonMap::parse(R"({"apiKey":"k","followedTeams":[]})")));
    EXPECT_EQ(prefs->getString(u"sports_follows"_s), uR"({"followedTeams":[]})"_s);
    // The legacy key moves to secure storage on the first key load and stays in place.
    SportsPrefsStore sports;
    EXPECT_EQ(runTask(sports.loadApiKey()), u"legacy-key-1"_s);
    EXPECT_EQ(secrets->peek(u"sports_thesportsdb_api_key"_s), u"legacy-key-1"_s);
    EXPECT_TRUE(prefs->getString(u"sports_prefs_v1"_s)->contains(u"legacy-key-1"_s));
    // A key of blanks only is trimmed to nothing, and saving nothing deletes the secure entry.
    runTask(sports.saveApiKey(u"  "_s));
    EXPECT_FALSE(secrets->peek(u"sports_thesportsdb_api_key"_s).has_value());

    // Onboarded before the tracker hint existed (the onboarding flag alone): dismissed, and
    // written at that moment.
    runTask(prefs->setBool(u"onboarding_completed"_s, true));
    // Makes sure the flag found after the load was written by that load and not by the onboarding
    // write.
    EXPECT_FALSE(prefs->containsKey(u"soft_tracker_setup_dismissed"_s));
    EXPECT_TRUE(runTask(store().loadSoftTrackerSetupDismissed()));
    EXPECT_EQ(prefs->getBool(u"soft_tracker_setup_dismissed"_s), true);
    EXPECT_FALSE(runTask(LibraryStore(u"p2"_s).loadSoftTrackerSetupDismissed()));
    // Onboarded now: the hint is offered until it is answered, and a second onboarding write
    // keeps the answer.
    LibraryStore fresh(u"p3"_s);
    runTask(fresh.saveOnboardingCompleted());
    EXPECT_FALSE(runTask(fresh.loadSoftTrackerSetupDismissed()));
    runTask(fresh.saveSoftTrackerSetupDismissed());
    runTask(fresh.saveOnboardingCompleted());
    EXPECT_TRUE(runTask(fresh.loadSoftTrackerSetupDismissed()));

    // An unknown mode name gives the fallback passed by the caller, or timeline when none is
    // passed.
    put(u"live_scrub_mode"_s, u"sideways"_s);
    EXPECT_EQ(runTask(store().loadLiveScrubMode(LiveScrubMode::program)), LiveScrubMode::program);
    EXPECT_EQ(runTask(store().loadLiveScrubMode()), LiveScrubMode::timeline);
    // Speeds are stored as texts and rounded on loading, so 2.0004 becomes exactly 2.0. A list
    // without one usable number gives the built-in choice of 8 speeds, never an empty list.
    runTask(prefs->setStringList(u"cycle_playback_speeds"_s, {u"1.0"_s, u"2.0004"_s}));
    EXPECT_EQ(runTask(store().loadCyclePlaybackSpeeds()), (QList<double>{1.0, 2.0}));
    runTask(prefs->setStringList(u"cycle_playback_speeds"_s, {u"fast"_s}));
    EXPECT_EQ(runTask(store().loadCyclePlaybackSpeeds()).size(), 8);
    // A number is turned into text and a null entry is dropped, so "a" gives "7" and "b" vanishes.
    put(u"preferred_vod_variants"_s, uR"({"a":7,"b":null,"c":"v"})"_s);
    EXPECT_EQ(runTask(store().loadPreferredVodVariants()),
              (QMap<QString, QString>{{u"a"_s, u"7"_s}, {u"c"_s, u"v"_s}}));

    // The surrounding blanks and the final slash are removed before storing, and an empty address
    // removes the key instead of storing nothing under it.
    runTask(store().savePlexActiveUrl(u"s1"_s, u" http://plex.lan:32400/ "_s));
    EXPECT_EQ(prefs->getString(u"plex_active_url.s1"_s), u"http://plex.lan:32400"_s);
    runTask(store().savePlexActiveUrl(u"s1"_s, QString()));
    EXPECT_FALSE(prefs->containsKey(u"plex_active_url.s1"_s));
    put(u"plex_client_identifier"_s, u"   "_s);
    EXPECT_EQ(runTask(store().loadPlexClientId()), std::nullopt);

    // An unknown kind fails the whole category load with JsonFormatError, as does a playlist
    // without an id below. Neither list skips its bad element.
    put(u"iptv_categories"_s, u"[{\"id\":\"c\",\"name\":\"N\",\"kind\":\"nope\"}]"_s);
    EXPECT_THROW(runTask(store().loadCategories()), JsonFormatError);
    put(u"library_playlists"_s, u"[{\"name\":\"no id\"}]"_s);
    EXPECT_THROW(runTask(store().loadPlaylists()), JsonFormatError);
}

// Reminders that can't be read are never taken for none, so a start never saves an empty list
// over them; one bad reminder costs only itself, and the text is kept aside first.
TEST_F(SectionsTest, UnreadableRemindersFailTheLoadAndBadOnesAreKeptAside) {
    // Three ways to be no list: an object, a text cut off in the middle, and a bare number.
    for (const QString& text : {u"{}"_s, u"[{\"id\":"_s, u"7"_s}) {
        SCOPED_TRACE(text.toStdString());
        put(u"epg_reminders"_s, text);
        EXPECT_THROW(runTask(store().loadEpgReminders()), UnreadableSectionError);
        EXPECT_EQ(prefs->getString(u"epg_reminders"_s), text);
    }
    // Clears the copies made by the loop above, so that the single copy counted below can only
    // come from the mixed list.
    for (const QString& copy : prefs->keys(u"epg_reminders.damaged-"_s))
        runTask(prefs->remove(copy));

    // Four elements, one usable: the second has no start, the third is no object, and the fourth
    // has a start that is no date.
    const QString mixed =
        uR"([{"id":"a","start":"2024-05-01T11:00:00.000Z"},{"id":"no start"},5,{"id":"b","start":"soon"}])"_s;
    put(u"epg_reminders"_s, mixed);
    const QList<EpgReminder> loaded = runTask(store().loadEpgReminders());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].id(), u"a"_s);
    const QStringList copies = prefs->keys(u"epg_reminders.damaged-"_s);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(prefs->getString(copies[0]), mixed);

    put(u"epg_reminders"_s, QString());
    EXPECT_TRUE(runTask(store().loadEpgReminders()).isEmpty()) << "nothing stored is no reminders";
}

TEST_F(SectionsTest, MediaListSections) {
    runTask(store().saveHistoryDeleted({}));
    EXPECT_FALSE(prefs->containsKey(u"watch_history_deleted"_s));
    // Marks without a zone are read as local time. With the zone set to UTC+1, 10:00 must come out
    // as 09:00 UTC.
    DateTime::setLocalZoneForTesting(QTimeZone(3600));
    put(u"watch_history_deleted"_s, uR"({" k1 ":"2024-01-01T10:00:00","k2":"yesterday","":"2024-01-01"})"_s);
    const auto marks = runTask(store().loadHistoryDeleted());
    // Must follow the load, which needs the test zone, and precede the ASSERT, which would leave
    // the test early and let the zone leak into later ones.
    DateTime::resetLocalZone();
    ASSERT_EQ(marks.keys(), QStringList{u"k1"_s});
    EXPECT_TRUE(marks.value(u"k1"_s).identical(DateTime::utc(2024, 1, 1, 9)));

    // The list loads as empty although its first element is a complete item; nothing is salvaged
    // here.
    put(u"pending_remove_after_watch"_s, u"["_s + QString::fromStdString(sampleItem(1).toJson()) + u",5]"_s);
    EXPECT_TRUE(runTask(store().loadPendingRemoveAfterWatch()).isEmpty());
    runTask(store().savePendingRemoveAfterWatch({}));
    EXPECT_FALSE(prefs->containsKey(u"pending_remove_after_watch"_s));

    // Episode ids may be numbers, which become texts (2 gives "2"). A series whose value isn't a
    // list is dropped whole.
    put(u"known_series_episode_ids"_s, uR"({"s1":["e1",2],"s2":"e3"})"_s);
    EXPECT_EQ(runTask(store().loadKnownEpisodeIds()),
              (QMap<QString, QStringList>{{u"s1"_s, {u"e1"_s, u"2"_s}}}));

    // A download whose file moved into the app data folder loads with the new path, saved.
    runTask(AppDocuments::directory());
    QDir().mkpath(appData() + u"/downloads"_s);
    // An empty file is enough, because relocation asks only whether the target exists.
    QFile moved(appData() + u"/downloads/a.mp4"_s);
    ASSERT_TRUE(moved.open(QIODevice::WriteOnly));
    moved.close();
    MediaItem::Data d;
    d.id = u"dl1"_s;
    d.title = u"A"_s;
    d.playUrl = docs() + u"/downloads/a.mp4"_s;
    d.origin = MediaOrigin::download;
    // Same record with another id and a path that exists in neither folder. It must keep its
    // stored path, since there is nothing better to point to.
    MediaItem::Data missing = d;
    missing.id = u"dl2"_s;
    missing.playUrl = docs() + u"/downloads/missing.mp4"_s;
    runTask(store().saveDownloads({MediaItem(d), MediaItem(missing)}));
    const QList<MediaItem> loaded = runTask(store().loadDownloads());
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].playUrl(), appData() + u"/downloads/a.mp4"_s);
    EXPECT_EQ(loaded[1].playUrl(), docs() + u"/downloads/missing.mp4"_s);
    // The load wrote the corrected path back into the section, so the next start reads it
    // directly.
    EXPECT_TRUE(prefs->getString(u"offline_downloads"_s)->contains(u"ZELV/downloads/a.mp4"_s));
}

TEST_F(SectionsTest, TrackerSections) {
    // The two queues treat "nothing pending" differently: the Simkl one removes its key, while the
    // Serializd one stores "[]".
    runTask(store().savePendingSimklScrobbles({}));
    EXPECT_FALSE(prefs->containsKey(u"pending_simkl_scrobbles"_s));
    runTask(store().savePendingSerializdScrobbles({}));
    EXPECT_EQ(prefs->getString(u"pending_serializd_scrobbles"_s), u"[]"_s);
    // Here a bad element costs only itself and 2 of 3 survive, whereas the Simkl queue below gives
    // nothing once a 5 is among its elements.
    put(u"tracker_status_entries"_s, uR"([{"title":"a"},5,{"title":"b"}])"_s);
    EXPECT_EQ(runTask(store().loadTrackerStatuses()).size(), 2);
    put(u"pending_simkl_scrobbles"_s, uR"([{"mediaId":"a"},5])"_s);
    EXPECT_TRUE(runTask(store().loadPendingSimklScrobbles()).isEmpty());
    put(u"trakt_last_sync_at"_s, u"not a date"_s);
    EXPECT_EQ(runTask(store().loadTraktLastSyncAt()), std::nullopt);
    runTask(store().saveSimklSyncDateFrom(u""_s));
    EXPECT_EQ(runTask(store().loadSimklSyncDateFrom()), std::nullopt);
    runTask(store().clearLetterboxdLastImportAt());
    EXPECT_EQ(runTask(store().loadLetterboxdLastImportAt()), std::nullopt);

    // Unreadable Trakt credentials load as empty ones, but unreadable Simkl credentials throw. An
    // entry holding no text also counts as unreadable; only a removed entry means that there are
    // no credentials.
    runTask(secrets->write(u"trakt_credentials"_s, u"not json"_s));
    EXPECT_EQ(runTask(store().loadTrakt()).toJson(), TraktCredentials().toJson());
    runTask(secrets->write(u"simkl_credentials"_s, u"not json"_s));
    EXPECT_THROW(runTask(store().loadSimkl()), UnreadableSectionError);
    runTask(secrets->write(u"simkl_credentials"_s, QString()));
    EXPECT_THROW(runTask(store().loadSimkl()), UnreadableSectionError);
    runTask(secrets->remove(u"simkl_credentials"_s));
    EXPECT_EQ(runTask(store().loadSimkl()).toJson(), SimklCredentials().toJson());

    runTask(secrets->write(
        u"trakt_credentials"_s,
        uR"({"clientId":"c","clientSecret":"trakt-client-secret-9","accessToken":"trakt-access-9"})"_s));
    // Loading alone must register the client secret and the access token for masking, since this
    // text was planted past the store's save.
    runTask(store().loadTrakt());
    const QStringList masked = LogRedactor::instance().secrets();
    EXPECT_TRUE(masked.contains(u"trakt-client-secret-9"_s));
    EXPECT_TRUE(masked.contains(u"trakt-access-9"_s));
}

TEST_F(SectionsTest, OneBadCacheEntryCostsOnlyThatEntry) {
    struct Case {
        QString section;
        QString text;
        // The two caches hold different value types, so each case reduces its load to what they
        // share, the list of keys.
        std::function<QStringList()> loadKeys;
    };
    // Only "a" is whole in both texts. In the first, "b" lacks its key and "c" is no object; in
    // the second, "b" lacks its id.
    const Case cases[] = {
        {u"media_segments_cache"_s, uR"({"a":{"key":"a"},"b":{"segments":[]},"c":5})"_s,
         [this] { return runTask(store().loadSegmentCache()).keys(); }},
        {u"media_details_cache"_s, uR"({"a":{"id":"a","title":"T"},"b":{"title":"no id"}})"_s,
         [this] { return runTask(store().loadDetailsCache()).keys(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.toStdString());
        put(c.section, c.text);
        EXPECT_EQ(c.loadKeys(), QStringList{u"a"_s});
        const QStringList copies = prefs->keys(c.section + u".damaged-"_s);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(prefs->getString(copies[0]), c.text);
        // The load leaves the damaged section as it is and only adds the copy. A source list, by
        // contrast, is rewritten when an element is dropped.
        EXPECT_EQ(prefs->getString(c.section), c.text);
    }
}

// Long sections are decoded on a worker, short ones on the loop: both give the same records and
// the same damage handling.
TEST_F(SectionsTest, LongAndShortSectionsDecodeAlike) {
    // 3 items keep both texts short, while 700 must make them long enough for the worker.
    for (const int count : {3, 700}) {
        SCOPED_TRACE(count);
        const QList<MediaItem> items = sampleItems(count);
        std::string history = "[";
        std::string details = "{";
        QStringList detailKeys;
        for (const MediaItem& item : items) {
            // Every good item ends with a comma, so the bad elements added after the loop both
            // complete the list and close it as well-formed JSON. The damage lies in the records,
            // not in the syntax.
            history += item.toJson() + ',';
            const std::string n = item.id().toStdString();
            details += '"' + n + R"(":{"id":")" + n + R"(","title":"Title of )" + n + R"("},)";
            detailKeys.append(item.id());
        }
        history += R"({"id":"bad","kind":"nope"},5,{"id":"worse","kind":"none"}])";
        details += R"("zz-bad":{"title":"no id"},"zz-num":5})";
        // QMap::keys() comes in text order, in which "10" sorts before "2", so the expected ids
        // are put into the same order.
        detailKeys.sort();
        const QString historyText = QString::fromStdString(history);
        const QString detailsText = QString::fromStdString(details);
        if (count > 3) {
            // If items became shorter or the limit higher, the long round would quietly stop
            // covering the worker; this check fails instead.
            ASSERT_GE(historyText.size(), kJsonWorkerMinChars);
            ASSERT_GE(detailsText.size(), kJsonWorkerMinChars);
        }
        put(u"watch_history"_s, historyText);
        put(u"media_details_cache"_s, detailsText);

        const QList<MediaItem> loaded = runTask(store().loadHistory());
        ASSERT_EQ(loaded.size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            EXPECT_EQ(loaded[i].toJson(), items[i].toJson());
        const QMap<QString, MediaDetails> cache = runTask(store().loadDetailsCache());
        EXPECT_EQ(cache.keys(), detailKeys);
        EXPECT_EQ(cache.value(items[0].id()).title(), u"Title of "_s + items[0].id());

        // The bad entries are reported: each section's text is kept aside once.
        for (const QString& section : {u"watch_history"_s, u"media_details_cache"_s}) {
            const QStringList copies = prefs->keys(section + u".damaged-"_s);
            ASSERT_EQ(copies.size(), 1);
            // Removed so that the next round, which damages the same sections again, starts
            // counting from none.
            runTask(prefs->remove(copies[0]));
        }
    }
    // Long texts that hold no records at all are damage too.
    const QString noObjects = u"["_s + QString(40000, u' ') + u"1]"_s;
    const QString unclosed = u"[{\"id\":\"y\",\"title\":\""_s + QString(40000, u'a');
    for (const QString& text : {noObjects, unclosed}) {
        put(u"watch_history"_s, text);
        EXPECT_TRUE(runTask(store().loadHistory()).isEmpty());
        const QStringList copies = prefs->keys(u"watch_history.damaged-"_s);
        ASSERT_EQ(copies.size(), 1);
        runTask(prefs->remove(copies[0]));
    }
}
