// Quality families over in-memory channels and over a real live database: keys and titles, the
// choice of copy, the saved and session choices, repeated ids, the two collapse paths and the
// family catch-up days.

#include "library/core/library_test_env.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/iptv/channel_quality.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem channel(const QString& id, const QString& title,
                  std::optional<QString> sourceId = QStringLiteral("s"), int64_t catchupDays = 0,
                  std::optional<QString> epgChannelId = std::nullopt) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = std::move(sourceId);
    d.streamId = id;
    d.playUrl = QStringLiteral("http://x.test/") + id;
    d.catchupDays = catchupDays;
    d.epgChannelId = std::move(epgChannelId);
    return MediaItem(std::move(d));
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& i : items)
        ids.append(i.id());
    return ids;
}

QStringList titlesOf(const QList<MediaItem>& items) {
    QStringList titles;
    for (const MediaItem& i : items)
        titles.append(i.title());
    return titles;
}

// Distinct vowel-only names: no quality tag can hide in them, so no filler joins a family.
QString fillerName(int i) {
    static const QString vowels = QStringLiteral("aeiou");
    QString name = QStringLiteral("Filler ");
    for (int n = i + 1; n > 0; n /= 5)
        name.append(vowels.at(n % 5));
    return name;
}

class LiveFamiliesTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources(
            {sourceOf(QStringLiteral("s"), T::m3u), sourceOf(QStringLiteral("t"), T::m3u)});
        families().setSupportsUhd([this] { return uhd; });
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    LiveFamilies& families() { return lib->live().families(); }

    const MediaItem hd = channel(QStringLiteral("n-hd"), QStringLiteral("News HD"));
    const MediaItem fhd = channel(QStringLiteral("n-fhd"), QStringLiteral("News FHD"));
    const MediaItem uhd4k = channel(QStringLiteral("n-4k"), QStringLiteral("FR: News 4K"));
    bool uhd = false;
    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(LiveFamiliesTest, KeysAndTitles) {
    const MediaItem sport = channel(QStringLiteral("sp"), QStringLiteral("Sport HD"));
    const MediaItem lone = channel(QStringLiteral("lone"), QStringLiteral("News HD"), QStringLiteral("  "));
    const MediaItem otherSource =
        channel(QStringLiteral("t-n"), QStringLiteral("News SD"), QStringLiteral("t"));
    const MediaItem guided = channel(QStringLiteral("g1"), QStringLiteral("C1 HD"), QStringLiteral("s"), 0,
                                     QStringLiteral("one.fr"));
    lib->setCatalog({hd, sport, fhd, lone, uhd4k, otherSource, guided});

    struct Case {
        const MediaItem& item;
        std::optional<QString> key;
        QStringList family;
        QString title;
    };
    const Case cases[] = {
        {hd, QStringLiteral("s|name:news"), {u"n-4k"_s, u"n-fhd"_s, u"n-hd"_s}, u"News"_s},
        {uhd4k, QStringLiteral("s|name:news"), {u"n-4k"_s, u"n-fhd"_s, u"n-hd"_s}, u"News"_s},
        {sport, QStringLiteral("s|name:sport"), {u"sp"_s}, u"Sport"_s},
        // No source id: a family of one, whatever its name.
        {lone, std::nullopt, {u"lone"_s}, u"News"_s},
        // Same name, other source: its own family.
        {otherSource, QStringLiteral("t|name:news"), {u"t-n"_s}, u"News"_s},
        {guided, QStringLiteral("s|name:c1"), {u"g1"_s}, u"C1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.id().toStdString());
        EXPECT_EQ(families().liveFamilyKey(c.item), c.key);
        EXPECT_EQ(idsOf(families().qualityVariantsFor(c.item)), c.family);
        EXPECT_EQ(families().officialLiveTitle(c.item), c.title);
    }
    EXPECT_FALSE(families().hasPreferredLiveQuality(lone));

    // The guide's name takes over the key and the title once it is published.
    auto names = std::make_shared<GuideNames>();
    names->names.insert(u"one.fr"_s, u"  Channel One HD "_s);
    families().setGuideNames(names);
    EXPECT_EQ(families().liveFamilyKey(guided), QStringLiteral("s|name:channel one"));
    EXPECT_EQ(families().officialLiveTitle(guided), u"Channel One"_s);
}

// The in-memory channels follow the catalogue and the sources: a disabled source's channels
// join no family until it is enabled again.
TEST_F(LiveFamiliesTest, DisabledSourceFormsNoFamily) {
    const MediaItem arteHd = channel(u"a-hd"_s, u"Arte HD"_s, u"t"_s);
    const MediaItem arteSd = channel(u"a-sd"_s, u"Arte SD"_s, u"t"_s);
    lib->setCatalog({arteHd, arteSd, hd});
    EXPECT_EQ(families().qualityVariantsFor(arteSd).size(), 2);
    IptvSource::Fields off;
    off.enabled = false;
    lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u, u"T"_s, off)});
    EXPECT_EQ(idsOf(families().qualityVariantsFor(arteSd)), QStringList{u"a-sd"_s});
    EXPECT_EQ(idsOf(families().liveChannels()), QStringList{u"n-hd"_s});
    lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u)});
    EXPECT_EQ(idsOf(families().qualityVariantsFor(arteSd)), (QStringList{u"a-hd"_s, u"a-sd"_s}));
    // A new catalogue is read again.
    lib->setCatalog({arteSd});
    EXPECT_EQ(idsOf(families().qualityVariantsFor(arteSd)), QStringList{u"a-sd"_s});
}

TEST_F(LiveFamiliesTest, CopyChoice) {
    lib->setCatalog({hd, fhd, uhd4k});
    struct Case {
        const char* what;
        bool uhdDisplay;
        std::optional<QString> preferred, session;
        QString expected;
    };
    const Case cases[] = {
        {"automatic on a UHD display", true, {}, {}, u"n-4k"_s},
        {"automatic skips UHD", false, {}, {}, u"n-fhd"_s},
        {"preference", false, u"n-hd"_s, {}, u"n-hd"_s},
        {"preference may be UHD", false, u"n-4k"_s, {}, u"n-4k"_s},
        {"session before preference", false, u"n-hd"_s, u"n-4k"_s, u"n-4k"_s},
        {"a gone copy falls back", false, u"n-gone"_s, u"n-gone2"_s, u"n-fhd"_s},
    };
    const QString key = u"s|name:news"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uhd = c.uhdDisplay;
        QMap<QString, QString>& saved = lib->startup().sectionState().preferredLiveQualities;
        saved.clear();
        if (c.preferred) saved.insert(key, *c.preferred);
        families().forgetSessionLiveQualities(u"s"_s);
        if (c.session) runTask(families().setSessionLiveQuality(channel(*c.session, u"News HD"_s)));
        EXPECT_EQ(families().resolveLiveChannel(fhd).id(), c.expected);
        EXPECT_EQ(runTask(families().resolveLiveChannelAsync(hd)).id(), c.expected);
    }

    // A family with nothing below UHD still plays its UHD copy.
    const MediaItem only4k = channel(u"m-4k"_s, u"Movies 4K"_s);
    const MediaItem uhdToo = channel(u"m-uhd"_s, u"Movies UHD"_s);
    lib->setCatalog({only4k, uhdToo});
    uhd = false;
    EXPECT_EQ(families().qualityVariantsFor(only4k).size(), 2);
    EXPECT_EQ(ChannelQuality::rankFor(families().resolveLiveChannel(uhdToo)), ChannelQuality::kRankUhd);
}

TEST_F(LiveFamiliesTest, PreferenceIsSavedAndSessionChoiceIsNot) {
    lib->setCatalog({hd, fhd, uhd4k});
    const auto changes = countChanges(*lib);
    runTask(families().setPreferredLiveQuality(hd));
    const QMap<QString, QString> expected{{u"s|name:news"_s, u"n-hd"_s}};
    EXPECT_EQ(lib->startup().sectionState().preferredLiveQualities, expected);
    EXPECT_EQ(runTask(lib->store().loadPreferredLiveQualities()), expected);
    EXPECT_EQ(lib->live().preferredLiveQualities().value(u"s|name:news"_s), u"n-hd"_s);
    EXPECT_EQ(families().sessionLiveQualities().value(u"s|name:news"_s), u"n-hd"_s);
    EXPECT_TRUE(families().hasPreferredLiveQuality(uhd4k));
    EXPECT_EQ(*changes, 1);

    // This run's choice wins, is never saved, and leaves with its source.
    const MediaItem other = channel(u"t-a"_s, u"Arte HD"_s, u"t"_s);
    runTask(families().setSessionLiveQuality(uhd4k));
    runTask(families().setSessionLiveQuality(other));
    EXPECT_EQ(families().resolveLiveChannel(hd).id(), u"n-4k"_s);
    EXPECT_EQ(runTask(lib->store().loadPreferredLiveQualities()), expected);
    families().forgetSessionLiveQualities(u"s"_s);
    EXPECT_EQ(families().sessionLiveQualities().keys(), QStringList{u"t|name:arte"_s});
    EXPECT_EQ(families().resolveLiveChannel(fhd).id(), u"n-hd"_s);

    // No stream id, or no family key anywhere: nothing changes.
    MediaItem::Data noStream = hd.data();
    noStream.streamId.reset();
    runTask(families().setPreferredLiveQuality(MediaItem(noStream)));
    runTask(families().setPreferredLiveQuality(channel(u"x"_s, u"X"_s, std::nullopt)));
    EXPECT_EQ(runTask(lib->store().loadPreferredLiveQualities()), expected);
    EXPECT_EQ(lib->startup().sectionState().preferredLiveQualities, expected);
}

// A mode change notifies, is saved and offered to the profile sync; the current mode does
// nothing at all.
TEST_F(LiveFamiliesTest, QualityAndScrubModes) {
    LiveFamilies& f = families();
    int syncable = 0;
    lib->onSyncableChange = [&](bool) { ++syncable; };
    const auto changes = countChanges(*lib);
    // Saved after the next frame.
    const auto afterFrame = [this](QCoro::Task<> op) {
        EXPECT_FALSE(op.isReady());
        scheduler.presentFrame();
        runTask(std::move(op));
    };
    afterFrame(f.setLiveQualityMode(LiveQualityMode::ask));
    afterFrame(f.setLiveScrubMode(LiveScrubMode::program));
    EXPECT_EQ(f.liveQualityMode(), LiveQualityMode::ask);
    EXPECT_EQ(runTask(lib->store().loadLiveQualityMode()), LiveQualityMode::ask);
    EXPECT_EQ(runTask(lib->store().loadLiveScrubMode()), LiveScrubMode::program);
    EXPECT_EQ(*changes, 2);
    EXPECT_EQ(syncable, 2);

    // Stored otherwise behind its back: setting the current mode writes nothing over it.
    runTask(lib->store().saveLiveScrubMode(LiveScrubMode::timeline));
    runTask(f.setLiveScrubMode(LiveScrubMode::program));
    runTask(f.setLiveQualityMode(LiveQualityMode::ask));
    EXPECT_EQ(runTask(lib->store().loadLiveScrubMode()), LiveScrubMode::timeline);
    EXPECT_EQ(*changes, 2);
    EXPECT_EQ(syncable, 2);
}

// A channel id listed twice joins its family once, as its later row, in every path.
TEST_F(LiveFamiliesTest, RepeatedIdJoinsItsFamilyOnce) {
    MediaItem::Data later = hd.data();
    later.playUrl = u"http://x.test/later"_s;
    const MediaItem hdAgain(later);
    for (const int padding : {0, 800}) {
        SCOPED_TRACE(padding);
        QList<MediaItem> list{hd, fhd, hdAgain};
        for (int i = 0; i < padding; ++i)
            list.append(channel(u"f"_s + QString::number(i), fillerName(i)));
        lib->setCatalog(list);
        families().forgetFamilyMaps();
        const QList<MediaItem> family = families().qualityVariantsFor(fhd);
        ASSERT_EQ(idsOf(family), (QStringList{u"n-fhd"_s, u"n-hd"_s}));
        EXPECT_EQ(family.at(1).playUrl(), u"http://x.test/later"_s);
        const QList<MediaItem> collapsed = families().collapseLiveQualities(list);
        EXPECT_EQ(collapsed.size(), padding + 1);
        EXPECT_EQ(idsOf(collapsed).count(u"n-hd"_s) + idsOf(collapsed).count(u"n-fhd"_s), 1);
        EXPECT_EQ(families().liveVariantCount(fhd), 2);
    }
}

// Without family maps, a family is what a scan of the channel list by key finds (the later row
// of a repeated id, in family order), whatever key is asked first and however often.
TEST_F(LiveFamiliesTest, FamiliesWithoutMapsMatchAScanOfTheList) {
    const auto withUrl = [](MediaItem item, const QString& url) {
        MediaItem::Data d = item.data();
        d.playUrl = url;
        return MediaItem(d);
    };
    const MediaItem sportHd = channel(u"sp-hd"_s, u"Sport HD"_s);
    const MediaItem sportSd = channel(u"sp-sd"_s, u"Sport SD"_s);
    // n-hd comes back as a Sport copy: its News row is the earlier, its Sport row the later.
    const MediaItem hdAsSport = withUrl(channel(u"n-hd"_s, u"Sport 4K"_s), u"http://x.test/moved"_s);
    const MediaItem fhdAgain = withUrl(fhd, u"http://x.test/again"_s);
    const MediaItem otherSource = channel(u"t-n"_s, u"News SD"_s, u"t"_s);
    const MediaItem blankSource = channel(u"b"_s, u"News HD"_s, u"  "_s);
    const MediaItem guided = channel(u"g1"_s, u"C1 HD"_s, u"s"_s, 0, u"one.fr"_s);
    const MediaItem guidedToo = channel(u"g2"_s, u"Channel One SD"_s);
    const QList<MediaItem> list{hd,          sportHd,   fhd,    uhd4k,   fhdAgain, otherSource,
                                blankSource, hdAsSport, guided, sportSd, guidedToo};

    // The scan the lookups must agree with.
    const auto scan = [&](const MediaItem& item) {
        const std::optional<QString> key = families().liveFamilyKey(item);
        if (!key) return QList<MediaItem>{item};
        QList<MediaItem> found;
        for (const MediaItem& c : families().liveChannels())
            if (families().liveFamilyKey(c) == key) found.append(c);
        QHash<QString, qsizetype> last;
        for (qsizetype i = 0; i < found.size(); ++i)
            last.insert(found.at(i).id(), i);
        QList<MediaItem> family;
        for (qsizetype i = 0; i < found.size(); ++i)
            if (last.value(found.at(i).id()) == i) family.append(found.at(i));
        std::stable_sort(family.begin(), family.end(), [](const MediaItem& a, const MediaItem& b) {
            return ChannelQuality::compareVariants(a, b) < 0;
        });
        return family.isEmpty() ? QList<MediaItem>{item} : family;
    };
    const auto urlsOf = [](const QList<MediaItem>& items) {
        QStringList urls;
        for (const MediaItem& i : items)
            urls.append(i.playUrl());
        return urls;
    };
    const MediaItem outside = channel(u"out"_s, u"News UHD"_s);
    const MediaItem nowhere = channel(u"nw"_s, u"Nowhere HD"_s);
    QList<MediaItem> asked = list;
    asked.append({outside, nowhere});

    auto names = std::make_shared<GuideNames>();
    names->names.insert(u"one.fr"_s, u"Channel One HD"_s);
    for (const bool guide : {false, true}) {
        if (guide) families().setGuideNames(names);
        // Forward and backward: the first key asked builds the lookup the others use.
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "guide " << guide << " reversed " << reversed);
            lib->setCatalog(list);
            families().forgetFamilyMaps();
            QList<MediaItem> order = asked;
            if (reversed) std::reverse(order.begin(), order.end());
            for (int pass = 0; pass < 2; ++pass) {
                for (const MediaItem& item : std::as_const(order)) {
                    SCOPED_TRACE(item.id().toStdString());
                    const QList<MediaItem> got = families().qualityVariantsFor(item);
                    const QList<MediaItem> want = scan(item);
                    EXPECT_EQ(idsOf(got), idsOf(want));
                    EXPECT_EQ(urlsOf(got), urlsOf(want));
                }
            }
        }
    }
    // The scan's answers, pinned: a repeated id is de-duplicated within each key's rows (n-hd
    // stands in News and in Sport), the later row of n-fhd stands, the guide name joins g1 and g2.
    EXPECT_EQ(idsOf(families().qualityVariantsFor(fhd)), (QStringList{u"n-4k"_s, u"n-fhd"_s, u"n-hd"_s}));
    EXPECT_EQ(urlsOf(families().qualityVariantsFor(fhd)).at(1), u"http://x.test/again"_s);
    EXPECT_EQ(idsOf(families().qualityVariantsFor(sportSd)),
              (QStringList{u"n-hd"_s, u"sp-hd"_s, u"sp-sd"_s}));
    EXPECT_EQ(idsOf(families().qualityVariantsFor(guidedToo)), (QStringList{u"g1"_s, u"g2"_s}));
    EXPECT_EQ(idsOf(families().qualityVariantsFor(blankSource)), QStringList{u"b"_s});
    EXPECT_EQ(idsOf(families().qualityVariantsFor(nowhere)), QStringList{u"nw"_s});

    // A new list is looked up afresh.
    lib->setCatalog({sportSd, sportHd});
    EXPECT_EQ(idsOf(families().qualityVariantsFor(sportSd)), (QStringList{u"sp-hd"_s, u"sp-sd"_s}));
    EXPECT_EQ(idsOf(families().qualityVariantsFor(fhd)), QStringList{u"n-fhd"_s});
}

// Up to 800 channels the list groups itself (lone channels first); above, the whole-list index
// keeps the input order.
TEST_F(LiveFamiliesTest, CollapseByListSize) {
    const MediaItem lone = channel(u"lone"_s, u"Lone"_s, std::nullopt);
    for (const int total : {800, 801}) {
        SCOPED_TRACE(total);
        QList<MediaItem> list{hd, lone, fhd};
        for (int i = 0; list.size() < total; ++i)
            list.append(channel(u"f"_s + QString::number(i), fillerName(i)));
        lib->setCatalog(list);
        const QList<MediaItem> collapsed = families().collapseLiveQualities(list);
        ASSERT_EQ(collapsed.size(), total - 1);
        const QStringList head = titlesOf(collapsed.mid(0, 3));
        if (total == 800)
            EXPECT_EQ(head, (QStringList{u"Lone"_s, u"News"_s, fillerName(0)}));
        else
            EXPECT_EQ(head, (QStringList{u"News"_s, u"Lone"_s, fillerName(0)}));
        EXPECT_EQ(collapsed.at(total == 800 ? 1 : 0).id(), u"n-fhd"_s);
        EXPECT_EQ(families().liveVariantCount(fhd), 2);
        EXPECT_EQ(families().liveVariantCount(lone), 1);
    }
    // Counts of channels not in the last collapse are forgotten.
    families().collapseLiveQualities({lone});
    EXPECT_EQ(families().liveVariantCount(fhd), 1);
}

// An index built off the loop becomes the family maps as it stands: its order, its sizes, and
// only the ids that are still channels.
TEST_F(LiveFamiliesTest, AppliedIndexBecomesTheFamilyMaps) {
    const MediaItem lone = channel(u"lone"_s, u"Lone"_s);
    lib->setCatalog({hd, lone, fhd, uhd4k});
    LiveChannelIndex::Data d;
    d.allIds = {u"n-hd"_s, u"lone"_s};
    d.variantIdsByFamily.insert(u"s|name:news"_s, {u"n-hd"_s, u"n-gone"_s, u"n-fhd"_s});
    d.variantIdsByFamily.insert(u"s|name:gone"_s, {u"n-gone"_s});
    d.familyByChannelId.insert(u"n-hd"_s, u"s|name:news"_s);
    d.familyByChannelId.insert(u"n-fhd"_s, u"s|name:news"_s);
    d.variantCountById.insert(u"n-hd"_s, 2);
    runTask(families().applyFamilyIndex(LiveChannelIndex(d)));
    EXPECT_EQ(idsOf(families().qualityVariantsFor(fhd)), (QStringList{u"n-hd"_s, u"n-fhd"_s}));
    EXPECT_EQ(families().liveVariantCount(hd), 2);
    EXPECT_EQ(families().liveVariantCount(lone), 1);
    // The maps are current: a family the index does not hold is not searched for.
    EXPECT_EQ(idsOf(families().qualityVariantsFor(channel(u"other"_s, u"Gone HD"_s))),
              QStringList{u"other"_s});
    EXPECT_EQ(idsOf(families().qualityVariantsFor(lone)), QStringList{u"lone"_s});
}

// The applied index answers through its own maps until they are dropped or replaced: dropping
// the family maps drops its families, not its sizes; a collapse replaces its sizes; a family
// read elsewhere stands in front of it.
TEST_F(LiveFamiliesTest, AnAppliedIndexAnswersUntilItsMapsAreDroppedOrReplaced) {
    const MediaItem lone = channel(u"lone"_s, u"Lone"_s);
    lib->setCatalog({hd, lone, fhd, uhd4k});
    // The index leaves the 4K copy out, which a scan of the channels would find.
    LiveChannelIndex::Data d;
    d.allIds = {u"n-hd"_s, u"lone"_s};
    d.variantIdsByFamily.insert(u"s|name:news"_s, {u"n-hd"_s, u"n-fhd"_s});
    d.familyByChannelId.insert(u"n-hd"_s, u"s|name:news"_s);
    d.familyByChannelId.insert(u"n-fhd"_s, u"s|name:news"_s);
    d.variantCountById.insert(u"n-hd"_s, 2);
    const QStringList fromIndex{u"n-hd"_s, u"n-fhd"_s};
    const QStringList scanned{u"n-4k"_s, u"n-fhd"_s, u"n-hd"_s};
    ASSERT_TRUE(runTask(families().applyFamilyIndex(LiveChannelIndex(d))));
    // The second read answers from what the first one kept.
    for (int read = 0; read < 2; ++read)
        EXPECT_EQ(idsOf(families().qualityVariantsFor(hd)), fromIndex);
    EXPECT_EQ(families().liveVariantCount(hd), 2);

    families().forgetFamilyMaps();
    EXPECT_EQ(idsOf(families().qualityVariantsFor(hd)), scanned);
    EXPECT_EQ(families().liveVariantCount(hd), 2);

    ASSERT_TRUE(runTask(families().applyFamilyIndex(LiveChannelIndex(d))));
    EXPECT_EQ(idsOf(families().qualityVariantsFor(fhd)), fromIndex);
    families().collapseLiveQualities({lone});
    EXPECT_EQ(families().liveVariantCount(hd), 1);
    EXPECT_EQ(idsOf(families().qualityVariantsFor(fhd)), fromIndex);

    families().rememberLiveVariants(hd, {uhd4k, fhd, hd});
    EXPECT_EQ(idsOf(families().qualityVariantsFor(hd)), scanned);
    EXPECT_EQ(families().liveVariantCount(hd), 3);
}

TEST_F(LiveFamiliesTest, FamilyCatchupDaysOnlyRise) {
    LiveFamilies& f = families();
    const MediaItem own = channel(u"own"_s, u"Own"_s, u"s"_s, 2);
    const MediaItem negative = channel(u"neg"_s, u"Neg"_s, u"s"_s, -3);
    EXPECT_EQ(f.liveFamilyCatchupDays(own), 2);
    EXPECT_EQ(f.liveFamilyCatchupDays(negative), 0);
    struct Step {
        int64_t days;
        int64_t expected;
    };
    for (const Step s : {Step{3, 3}, Step{1, 3}, Step{0, 3}, Step{-5, 3}, Step{7, 7}}) {
        f.rememberFamilyCatchupDays(u"own"_s, s.days);
        EXPECT_EQ(f.liveFamilyCatchupDays(own), s.expected) << s.days;
    }
    // A family's largest days go to each member; a family without catch-up changes nothing.
    const MediaItem a = channel(u"a"_s, u"Arc HD"_s, u"s"_s, 0);
    const MediaItem b = channel(u"b"_s, u"Arc SD"_s, u"s"_s, 5);
    f.rememberFamilyCatchupFromVariants({a, b, own});
    EXPECT_EQ(f.liveFamilyCatchupDays(a), 5);
    EXPECT_EQ(f.liveFamilyCatchupDays(b), 5);
    EXPECT_EQ(f.liveFamilyCatchupDays(own), 7);
    f.rememberFamilyCatchupFromVariants({negative});
    EXPECT_EQ(f.liveFamilyCatchupDays(negative), 0);
    // Collapsing a family remembers it too.
    const MediaItem c = channel(u"c"_s, u"Cine HD"_s, u"s"_s, 0);
    const MediaItem d = channel(u"d"_s, u"Cine FHD"_s, u"s"_s, 4);
    f.collapseLiveQualities({c, d});
    EXPECT_EQ(f.liveFamilyCatchupDays(c), 4);
    f.forgetFamilyCatchupDays();
    EXPECT_EQ(f.liveFamilyCatchupDays(a), 0);
    EXPECT_EQ(f.liveFamilyCatchupDays(own), 2);
}

// With the live database on, a family is read from it once and then known to the synchronous
// lookups.
TEST_F(LiveFamiliesTest, DatabaseFamilies) {
    runTask(lib->liveDb().replaceSourceLive({hd, fhd, uhd4k}, {}, {}, u"s"_s));
    lib->live().markLiveDbOn();
    LiveFamilies& f = families();
    EXPECT_EQ(idsOf(f.qualityVariantsFor(hd)), QStringList{u"n-hd"_s});
    EXPECT_EQ(runTask(f.resolveLiveChannelAsync(hd)).id(), u"n-fhd"_s);
    EXPECT_EQ(f.qualityVariantsFor(hd).size(), 3);
    EXPECT_EQ(f.liveVariantCount(uhd4k), 3);
    EXPECT_EQ(f.officialLiveTitle(hd), u"News"_s);
    runTask(f.setPreferredLiveQuality(hd));
    EXPECT_EQ(runTask(f.resolveLiveChannelAsync(fhd)).id(), u"n-hd"_s);
    runTask(f.setSessionLiveQuality(uhd4k));
    EXPECT_EQ(runTask(f.resolveLiveChannelAsync(fhd)).id(), u"n-4k"_s);
    // A copy whose key is known neither from its fields nor from memory gets it from the database.
    f.forgetFamilyMaps();
    MediaItem::Data bare = fhd.data();
    bare.sourceId.reset();
    runTask(f.setSessionLiveQuality(MediaItem(bare)));
    EXPECT_EQ(f.sessionLiveQualities().value(u"s|name:news"_s), u"n-fhd"_s);
    // A channel the database does not know is its own family.
    const MediaItem unknown = channel(u"u"_s, u"Unknown"_s);
    EXPECT_EQ(idsOf(runTask(f.qualityVariantsForAsync(unknown))), QStringList{u"u"_s});
}

} // namespace
} // namespace zelv::test
