// The stored parental lock: what it hides pending, unlocked and locked, its stamp, the PIN
// operations and their throttle on an injected clock, the hidden lists it keeps, and profile
// switches.

#include "services/app_services/stored_parental_lock_provider.h"

#include "../../storage/stores/store_test_env.h"
#include "foundation/files/file_id.h"
#include "storage/stores/pin_hash.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Drives the stored parental lock through its three states, pending, unlocked and locked, and
// checks what each one hides. The tests write controls through the store, load a lock from them
// and compare its answers, its stamp and its notifications. Time comes from a fake clock counted
// in microseconds, so waits after wrong PINs pass without sleeping. A second lock on the same
// profile stands for a restart and shows what was really saved.
constexpr int64_t kSecond = 1'000'000;

// Builds an item that differs just in what the lock looks at: kind, source, group and the adult
// mark. Id, title and address are the same for all.
MediaItem item(MediaKind kind, std::optional<QString> source, std::optional<QString> group,
               bool adult = false) {
    MediaItem::Data d{.id = u"i"_s, .title = u"T"_s, .playUrl = u"http://a.test/1"_s, .kind = kind};
    d.sourceId = std::move(source);
    d.group = std::move(group);
    d.isAdult = adult;
    return MediaItem(std::move(d));
}

// The default source s2 is one that storeControls doesn't hide, so a category is hidden for its
// id, name or adult mark unless a test passes another source.
IptvCategory category(QString id, QString name, std::optional<QString> source = u"s2"_s, bool adult = false) {
    return IptvCategory(
        {.id = std::move(id), .name = std::move(name), .sourceId = std::move(source), .isAdult = adult});
}

// Counts the notifications a lock delivers.
struct ChangeCount {
    // The connection has no receiver object and the lambda keeps this pointer. The counter
    // therefore has to stay in place, uncopied, for as long as the notifier may still signal.
    explicit ChangeCount(ChangeNotifier& n) {
        QObject::connect(&n, &ChangeNotifier::changed, [this] { ++value; });
    }
    int count() const { return value; }
    int value = 0;
};

QStringList idsOf(const QList<IptvCategory>& categories) {
    QStringList out;
    for (const IptvCategory& c : categories)
        out.append(c.id());
    return out;
}

// A keyring that cannot be read.
class BrokenKeyring final : public SecretStore {
public:
    // The exception comes out where the returned task is awaited, that is, inside the lock's load.
    QCoro::Task<SecretRead> readEntry(QString) override { throw SecretStoreError(u"The keyring is gone"_s); }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

class StoredParentalLockTest : public StoreTestEnv {
protected:
    // The stored controls of a profile: a PIN, categories 7 (named Kids) and 12, source s1.
    void storeControls(const QString& profileId, bool withPin = true) {
        ParentalControlsStore store(profileId);
        if (withPin) runTask(store.setPin(u"1234"_s));
        runTask(store.saveHiddenLiveCategoryIds({u"12"_s, u"7"_s}));
        // 99 is not among the hidden ids, so its name must be ignored. The blanks around Kids
        // check that names are trimmed on reading.
        runTask(store.saveHiddenLiveCategoryNames({{u"7"_s, u" Kids "_s}, {u"99"_s, u"Gone"_s}}));
        runTask(store.saveHiddenSourceIds({u"s1"_s}));
    }

    // Building a lock reads nothing: it stays pending until load() has run, which this helper
    // waits for.
    std::unique_ptr<StoredParentalLockProvider> loadedLock(const QString& profileId = u"kid"_s) {
        auto lock = std::make_unique<StoredParentalLockProvider>(profileId, clock);
        runTask(lock->load());
        return lock;
    }

    // Stands still until a test advances it. The locks built on it see each move, so a wait can be
    // ended to the microsecond.
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
};

TEST_F(StoredParentalLockTest, WhatEachStateHides) {
    storeControls(u"kid"_s);
    storeControls(u"open"_s, false);
    // Never loaded on purpose, to show the state before the stored controls are known.
    StoredParentalLockProvider pending(u"kid"_s, clock);
    auto locked = loadedLock(u"kid"_s);
    auto open = loadedLock(u"open"_s);
    ASSERT_TRUE(locked->loaded());
    ASSERT_FALSE(pending.loaded());

    // One category for each reason to hide: 7 by its id, 3 by a name equal to Kids apart from case
    // and blanks, 4 by a name equal to the hidden id 12, 5 by its source and 6 by its adult mark.
    // Category 8 matches none of these and is the one left.
    const QList<IptvCategory> live = {category(u"7"_s, u"Kids"_s),
                                      category(u"3"_s, u" KIDS "_s),
                                      category(u"4"_s, u"12"_s),
                                      category(u"5"_s, u"News"_s, u"s1"_s),
                                      category(u"6"_s, u"Late"_s, {}, true),
                                      category(u"8"_s, u"News"_s)};
    EXPECT_EQ(pending.lockFilterStamp(), u"pending"_s);
    EXPECT_EQ(open->lockFilterStamp(), u"unlocked"_s);
    // The stamp lists what the filter depends on: the state, the adult switch, the hidden category
    // ids and the hidden sources. Code that keeps filtered results can compare it to see whether
    // they still hold.
    EXPECT_EQ(locked->lockFilterStamp(), u"locked|adult|12,7|src:s1"_s);
    // While pending, everything is hidden: the lock can't yet tell what is allowed, so it shows
    // nothing rather than too much.
    EXPECT_TRUE(pending.filterLiveCategories(live).isEmpty());
    EXPECT_TRUE(pending.filterCategories(live).isEmpty());
    EXPECT_EQ(idsOf(open->filterLiveCategories(live)), idsOf(live));
    EXPECT_EQ(idsOf(locked->filterLiveCategories(live)), (QStringList{u"8"_s}));
    // Hidden live categories and groups never hide on-demand categories.
    EXPECT_EQ(idsOf(locked->filterCategories(live)), (QStringList{u"7"_s, u"3"_s, u"4"_s, u"8"_s}));
    // Only names whose id is hidden are read, trimmed.
    EXPECT_EQ(locked->hiddenLiveGroupNames(), (QStringList{u"Kids"_s}));
    EXPECT_EQ(pending.hiddenLiveGroupNames(), QStringList());

    const MediaKind live_ = MediaKind::live, vod = MediaKind::vod;
    // The three flags are the expected answers of the pending, open and locked lock. Pending hides
    // even the plain items and open hides none. Groups count for live channels alone, which is why
    // a film in the group Kids stays visible.
    const struct {
        const char* what;
        MediaItem item;
        bool pending, open, locked;
    } cases[] = {
        {"channel of a hidden source", item(live_, u"s1"_s, u"News"_s), true, false, true},
        {"channel of a source with blanks", item(live_, u" s1 "_s, u"News"_s), true, false, true},
        {"channel in a group named like a hidden one", item(live_, u"s2"_s, u"KIDS"_s), true, false, true},
        {"channel in a group named like a hidden id", item(live_, u"s2"_s, u"12"_s), true, false, true},
        {"adult channel", item(live_, u"s2"_s, u"Late"_s, true), true, false, true},
        {"plain channel", item(live_, u"s2"_s, u"News"_s), true, false, false},
        {"channel of no group", item(live_, u"s2"_s, {}), true, false, false},
        {"film in a hidden group", item(vod, u"s2"_s, u"Kids"_s), true, false, false},
        {"adult film", item(vod, u"s2"_s, {}, true), true, false, true},
        {"film of a hidden source", item(vod, u"s1"_s, {}), true, false, true},
        {"plain film", item(vod, u"s2"_s, {}), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pending.isItemHidden(c.item), c.pending);
        EXPECT_EQ(open->isItemHidden(c.item), c.open);
        EXPECT_EQ(locked->isItemHidden(c.item), c.locked);
    }
    // Ids: none and blank are never hidden; while pending every other one is.
    for (const QString& id : {u""_s, u"  "_s}) {
        EXPECT_FALSE(pending.isSourceIdHidden(id));
        EXPECT_FALSE(locked->isSourceIdHidden(id));
    }
    EXPECT_TRUE(pending.isSourceIdHidden(u"s2"_s));
    EXPECT_FALSE(locked->isSourceIdHidden(u"s2"_s));
    // A missing group name is hidden while pending, unlike a blank source id, which is not hidden
    // in any state.
    EXPECT_TRUE(pending.isGroupNameHidden(std::nullopt));
    EXPECT_FALSE(locked->isGroupNameHidden(u" "_s));

    // The adult switch and the hidden ids are in the stamp; ids sort as text.
    runTask(locked->setHideSourceAdult(false));
    // The same kind of adult film was hidden before the switch was turned off. The PIN and the
    // closed session are unchanged.
    EXPECT_FALSE(locked->isItemHidden(item(vod, u"s2"_s, {}, true)));
    runTask(locked->setHiddenLiveCategoryIds({u"9"_s, u"10"_s}));
    EXPECT_EQ(locked->lockFilterStamp(), u"locked|noadult|10,9|src:s1"_s);
    EXPECT_EQ(locked->hiddenLiveGroupNames(), QStringList()); // 7's name went with its id
}

TEST_F(StoredParentalLockTest, ALoadNotifiesOnceAndAFailedOneKeepsEverythingHidden) {
    storeControls(u"kid"_s);
    StoredParentalLockProvider lock(u"kid"_s, clock);
    ChangeCount changes(lock);
    runTask(lock.load());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(lock.hasPin());
    EXPECT_FALSE(lock.unlocked()); // a freshly loaded lock with a PIN is never open
    EXPECT_TRUE(lock.hideSourceAdult());
    EXPECT_EQ(lock.hiddenLiveCategoryIds(), (QStringList{u"12"_s, u"7"_s}));

    // Replaced after the first lock has loaded, so this failure concerns the new lock alone.
    SecretStore::setInstance(std::make_shared<BrokenKeyring>());
    StoredParentalLockProvider broken(u"kid"_s, clock);
    // The error reaches the caller and the lock stays pending. An unreadable keyring must not look
    // like a profile without a PIN, which would be open.
    EXPECT_THROW(runTask(broken.load()), SecretStoreError);
    EXPECT_FALSE(broken.loaded());
    EXPECT_EQ(broken.lockFilterStamp(), u"pending"_s);
    EXPECT_TRUE(broken.isSourceIdHidden(u"s2"_s));

    // A profile id unfit for a file name fails the load the same way, not the construction.
    StoredParentalLockProvider unfit(u"../x"_s, clock);
    EXPECT_THROW(runTask(unfit.load()), InvalidFileIdError);
    EXPECT_EQ(unfit.lockFilterStamp(), u"pending"_s);
    // With no loaded PIN to compare against, the answer is a plain no and not an exception.
    EXPECT_FALSE(runTask(unfit.verifyOnly(u"1234"_s)));
}

TEST_F(StoredParentalLockTest, PinsOpenCloseAndGuardTheLock) {
    auto lock = loadedLock();
    // A new profile hides adult content once a PIN is set.
    EXPECT_FALSE(lock->isItemHidden(item(MediaKind::vod, {}, {}, true)));
    // Too short, too long, and with a letter in it. A refused PIN must not be stored in part, so
    // hasPin stays false.
    for (const QString& bad : {u"12"_s, u"123456789"_s, u"12a4"_s}) {
        EXPECT_THROW(runTask(lock->setPin(bad)), InvalidPinError);
        EXPECT_FALSE(lock->hasPin());
    }
    EXPECT_FALSE(runTask(lock->unlock(u"1234"_s))); // no PIN stored
    // The blanks are trimmed, which is why "1234" matches below. Setting a PIN leaves the session
    // open until lockSession closes it.
    runTask(lock->setPin(u" 1234 "_s));
    EXPECT_TRUE(lock->hasPin());
    EXPECT_TRUE(lock->unlocked());
    lock->lockSession();
    EXPECT_TRUE(lock->isItemHidden(item(MediaKind::vod, {}, {}, true)));
    // While locked the PIN can't be replaced.
    EXPECT_THROW(runTask(lock->setPin(u"9999"_s)), ParentalLockClosedError);
    // verifyOnly answers whether the PIN is right and leaves the lock closed either way. The wrong
    // PINs in this test are too few to start a wait.
    EXPECT_FALSE(runTask(lock->verifyOnly(u"9999"_s)));
    EXPECT_TRUE(runTask(lock->verifyOnly(u"1234"_s)));
    EXPECT_FALSE(lock->unlocked());
    EXPECT_FALSE(runTask(lock->unlock(u"4321"_s)));
    EXPECT_TRUE(runTask(lock->unlock(u"1234"_s)));
    EXPECT_EQ(lock->lockFilterStamp(), u"unlocked"_s);

    // Resuming re-locks only when asked to.
    lock->onAppResumed();
    EXPECT_TRUE(lock->unlocked());
    runTask(lock->setLockOnResume(true));
    lock->onAppResumed();
    EXPECT_FALSE(lock->unlocked());

    // Taking the PIN away needs the right one. A wrong PIN leaves both the PIN and the resume
    // setting alone.
    EXPECT_FALSE(runTask(lock->clearPin(u"0000"_s)));
    EXPECT_TRUE(lock->hasPin());
    EXPECT_TRUE(lock->lockOnResume());
    EXPECT_TRUE(runTask(lock->clearPin(u"1234"_s)));
    EXPECT_FALSE(lock->hasPin());
    // Locking on resume makes no sense without a PIN, so it is switched off together with it.
    EXPECT_FALSE(lock->lockOnResume());
    // The next start reads the same.
    auto again = loadedLock();
    EXPECT_FALSE(again->hasPin());
    EXPECT_FALSE(again->lockOnResume());
}

TEST_F(StoredParentalLockTest, WrongPinsAreThrottledOnTheClock) {
    storeControls(u"kid"_s);
    auto lock = loadedLock();
    // Four wrong tries bring no wait yet: each is tested and answered with false.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(runTask(lock->unlock(u"0000"_s)));
    EXPECT_FALSE(runTask(lock->verifyOnly(u"0000"_s))); // the fifth wrong try, of any operation
    // Even the right PIN waits now, and is not tested.
    EXPECT_THROW(runTask(lock->unlock(u"1234"_s)), PinAttemptsThrottledError);
    EXPECT_THROW(runTask(lock->clearPin(u"1234"_s)), PinAttemptsThrottledError);
    EXPECT_FALSE(lock->unlocked());
    // The wait after five wrong tries is 30 s. Once it has passed in full the next try is tested
    // again, and being the sixth wrong one it starts a wait of 60 s.
    clock.advanceMicros(30 * kSecond);
    EXPECT_FALSE(runTask(lock->unlock(u"0000"_s)));
    clock.advanceMicros(59 * kSecond);
    // 59 of the 60 s are over, so one is still to go.
    EXPECT_THROW(runTask(lock->unlock(u"1234"_s)), PinAttemptsThrottledError);

    // The count outlives the program; the right PIN resets it.
    auto restarted = loadedLock();
    // Five wrong tries and one after the first wait make 6. The tries turned away during a wait
    // were not tested and don't count, or they would prolong it.
    EXPECT_EQ(restarted->throttle().failures(), 6);
    EXPECT_THROW(runTask(restarted->unlock(u"1234"_s)), PinAttemptsThrottledError);
    // The last second of the 60, counted from the sixth wrong try and not from the restart.
    clock.advanceMicros(kSecond);
    EXPECT_TRUE(runTask(restarted->unlock(u"1234"_s)));
    EXPECT_EQ(restarted->throttle().failures(), 0);
    // A right PIN removes the stored entry altogether instead of writing a count of 0.
    EXPECT_FALSE(prefs->containsKey(StoredParentalLockProvider::failuresKey(u"kid"_s)));
}

TEST_F(StoredParentalLockTest, HiddenSourcesAndCategoriesAreKeptSorted) {
    auto lock = loadedLock();
    ParentalControlsStore store(u"kid"_s);
    ChangeCount changes(*lock);
    runTask(lock->toggleHiddenSourceId(u"   "_s));
    // A blank id is no source: nothing is saved and nobody is notified.
    EXPECT_EQ(changes.count(), 0);
    runTask(lock->setHiddenSourceIds({u" s2"_s, u""_s, u"s1 "_s, u"s2"_s}));
    // Ids are trimmed, then blank and repeated ones are dropped. The first place of each is kept,
    // so s2 stays ahead of s1.
    EXPECT_EQ(lock->hiddenSourceIds(), (QStringList{u"s2"_s, u"s1"_s}));
    runTask(lock->toggleHiddenSourceId(u" s2 "_s));
    runTask(lock->toggleHiddenSourceId(u"s0"_s));
    // The first toggle takes s2 out, blanks and all, and the second adds s0 at the end.
    EXPECT_EQ(lock->hiddenSourceIds(), (QStringList{u"s1"_s, u"s0"_s}));
    // The store returns the ids sorted, while the lock in memory keeps the order in which they
    // were added.
    EXPECT_EQ(runTask(store.loadHiddenSourceIds()), (QStringList{u"s0"_s, u"s1"_s}));
    // One for the list and one for each of the two toggles. The blank id added none.
    EXPECT_EQ(changes.count(), 3);

    runTask(lock->toggleHiddenLiveCategory(category(u"7"_s, u" Kids "_s)));
    runTask(lock->toggleHiddenLiveCategory(category(u"12"_s, u" "_s)));
    EXPECT_EQ(runTask(store.loadHiddenLiveCategoryIds()), (QStringList{u"12"_s, u"7"_s}));
    // Category 12 had a blank name, so its id is hidden and no name is stored for it.
    EXPECT_EQ(runTask(store.loadHiddenLiveCategoryNames()), (QMap<QString, QString>{{u"7"_s, u"Kids"_s}}));

    // A renamed category updates its stored name, quietly and without moving the stamp.
    runTask(lock->setPin(u"1234"_s));
    // The closed lock makes the stamp carry the hidden ids. An unlocked one would read the same
    // whatever changed.
    lock->lockSession();
    const QString stamp = lock->lockFilterStamp();
    const int before = changes.count();
    // Category 3 isn't hidden, so its name is passed over. Category 12 gets its first usable name
    // here.
    lock->syncCategoryNames(
        {category(u"12"_s, u"Teens"_s), category(u"7"_s, u"Children"_s), category(u"3"_s, u"X"_s)});
    EXPECT_EQ(lock->hiddenLiveGroupNames(), (QStringList{u"Children"_s, u"Teens"_s}));
    // The stamp is built from ids, so a new name leaves it as it was.
    EXPECT_EQ(lock->lockFilterStamp(), stamp);
    EXPECT_EQ(changes.count(), before);
    EXPECT_TRUE(lock->isGroupNameHidden(u"teens"_s));
    runTask(store.loadHideSourceAdult()); // lets the unawaited save land
    EXPECT_EQ(runTask(store.loadHiddenLiveCategoryNames()),
              (QMap<QString, QString>{{u"12"_s, u"Teens"_s}, {u"7"_s, u"Children"_s}}));

    // Showing a category again drops its name along with its id.
    runTask(lock->toggleHiddenLiveCategory(category(u"7"_s, u"Children"_s)));
    EXPECT_EQ(runTask(store.loadHiddenLiveCategoryNames()), (QMap<QString, QString>{{u"12"_s, u"Teens"_s}}));
}

TEST_F(StoredParentalLockTest, AProfileSwitchStartsPendingAndLoadsTheOtherProfile) {
    storeControls(u"kid"_s);
    auto lock = loadedLock(u"default"_s);
    // Nothing is stored for this profile, and without a PIN a loaded lock is open.
    EXPECT_EQ(lock->lockFilterStamp(), u"unlocked"_s);
    ChangeCount changes(*lock);
    QStringList seen;
    // The stamp is read at the moment of each signal, so the list shows the states in between and
    // not just the last one.
    QObject::connect(lock.get(), &ChangeNotifier::changed, [&] { seen.append(lock->lockFilterStamp()); });
    runTask(lock->bindProfile(u"kid"_s));
    // The first signal comes before the new profile is read. Views then show nothing for a moment,
    // instead of what the old profile allowed.
    EXPECT_EQ(seen, (QStringList{u"pending"_s, u"locked|adult|12,7|src:s1"_s}));
    // An unfit id is refused before anything changes: the lock keeps the profile it had and stays
    // loaded.
    EXPECT_THROW(runTask(lock->bindProfile(u"../x"_s)), InvalidFileIdError);
    EXPECT_EQ(lock->profileId(), u"kid"_s);
    EXPECT_TRUE(lock->loaded());
}

} // namespace
} // namespace zelv::test
