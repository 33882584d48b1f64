// The queue through which a catalogue answer's items enter the catalogue list: what the list
// becomes after answers in turn, that the list made on a worker is installed only over the list it
// was made from (a list installed meanwhile is kept and the answer goes over it), that answers
// queued together keep their order, and that a disposed library takes nothing.

#include "../core/library_test_env.h"
#include "../sources/source_fixtures.h"
#include "foundation/async/loop_post.h"
#include "library/details/catalog_answer_queue.h"
#include "library/details/library_details.h"

#include <QUrl>

#include <memory>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// "c1:a" is item a of source c1 ("-" for none); "c1:a@new" the same with play URL http://new/a.
MediaItem item(const QString& spec) {
    const QString source = spec.section(u':', 0, 0);
    const QString rest = spec.section(u':', 1);
    const QString id = rest.section(u'@', 0, 0);
    const QString tag = rest.section(u'@', 1);
    return itemOf(id, MediaOrigin::customCatalog, source == u"-" ? std::nullopt : std::optional(source),
                  tag.isEmpty() ? QString() : u"http://"_s + tag + u"/"_s + id);
}

QList<MediaItem> items(const QStringList& specs) {
    QList<MediaItem> out;
    for (const QString& s : specs)
        out.append(item(s));
    return out;
}

QStringList specsOf(const QList<MediaItem>& list) {
    QStringList out;
    for (const MediaItem& i : list) {
        const QString host = QUrl(i.playUrl()).host();
        out << i.sourceId().value_or(u"-"_s) + u':' + i.id() + (host == u"x.test" ? QString() : u'@' + host);
    }
    return out;
}

CatalogAnswer answer(const QString& source, const QStringList& specs) {
    return {source, items(specs)};
}

QStringList manyIds(const QString& source, int count, const QString& tag = {}) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << source + u":m"_s + QString::number(i) + (tag.isEmpty() ? QString() : u'@' + tag);
    return out;
}

TEST(CatalogAnswers, WhatTheListBecomesAfterAnswersInTurn) {
    struct Case {
        const char* name;
        QStringList catalog;
        QList<CatalogAnswer> answers;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"no answer leaves the list as it is", {u"c1:a"_s, u"c2:b"_s}, {}, {u"c1:a"_s, u"c2:b"_s}},
        {"the source's own copy leaves, another source's stays, the new one goes last",
         {u"c1:a"_s, u"c2:a"_s, u"c1:b"_s},
         {answer(u"c1"_s, {u"c1:a@new"_s})},
         {u"c2:a"_s, u"c1:b"_s, u"c1:a@new"_s}},
        {"an item new to the list is appended",
         {u"c1:a"_s},
         {answer(u"c1"_s, {u"c1:z@new"_s, u"c1:y@new"_s})},
         {u"c1:a"_s, u"c1:z@new"_s, u"c1:y@new"_s}},
        {"items without a source are never taken out",
         {u"-:a"_s, u"c1:a"_s},
         {answer(u"c1"_s, {u"c1:a@new"_s})},
         {u"-:a"_s, u"c1:a@new"_s}},
        {"the answering source decides, not the answer item's own",
         {u"c1:a"_s, u"c2:a"_s},
         {answer(u"c2"_s, {u"c1:a@new"_s})},
         {u"c1:a"_s, u"c1:a@new"_s}},
        {"a later answer replaces an earlier one's item and keeps the order of the rest",
         {u"c1:a"_s, u"c1:b"_s, u"c1:c"_s},
         {answer(u"c1"_s, {u"c1:a@one"_s, u"c1:b@one"_s}), answer(u"c1"_s, {u"c1:b@two"_s, u"c1:c@two"_s})},
         {u"c1:a@one"_s, u"c1:b@two"_s, u"c1:c@two"_s}},
        {"answers of two sources with the same id each take their own",
         {u"c1:a"_s, u"c2:a"_s, u"c3:a"_s},
         {answer(u"c1"_s, {u"c1:a@one"_s}), answer(u"c2"_s, {u"c2:a@two"_s})},
         {u"c3:a"_s, u"c1:a@one"_s, u"c2:a@two"_s}},
        {"repeats within one answer are all kept",
         {u"c1:a"_s},
         {answer(u"c1"_s, {u"c1:a@one"_s, u"c1:a@two"_s})},
         {u"c1:a@one"_s, u"c1:a@two"_s}},
        {"an answer of many ids takes its own out as a few ids do",
         QStringList{u"c2:m3"_s} + manyIds(u"c1"_s, 12) + QStringList{u"c1:keep"_s},
         {answer(u"c1"_s, manyIds(u"c1"_s, 12, u"new"_s))},
         QStringList{u"c2:m3"_s, u"c1:keep"_s} + manyIds(u"c1"_s, 12, u"new"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MediaItem> catalog = items(c.catalog);
        EXPECT_EQ(specsOf(CatalogAnswerQueue::applied(catalog, c.answers)), c.expected);
        // Answers taken together give what they give one after the other.
        QList<MediaItem> oneByOne = catalog;
        for (const CatalogAnswer& a : c.answers)
            oneByOne = CatalogAnswerQueue::applied(oneByOne, {a});
        EXPECT_EQ(specsOf(oneByOne), c.expected);
    }
}

class CatalogAnswerQueueTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->setCatalog(items({u"c1:a"_s, u"c2:a"_s, u"c1:b"_s}));
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    CatalogAnswerQueue& queue() { return lib->details().catalogAnswers(); }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(CatalogAnswerQueueTest, AnAnswerIsInTheListWhenItIsAnsweredAndTheSaveIsMarked) {
    const auto changes = countChanges(*lib);
    const int64_t stamp = lib->catalogStamp();
    EXPECT_TRUE(runTask(queue().put(u"c1"_s, items({u"c1:a@new"_s, u"c1:z@new"_s}))));
    EXPECT_EQ(specsOf(lib->catalog()), (QStringList{u"c2:a"_s, u"c1:b"_s, u"c1:a@new"_s, u"c1:z@new"_s}));
    EXPECT_NE(lib->catalogStamp(), stamp);
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::catalog));
    // The callers notify once they are done with the rest of the answer.
    EXPECT_EQ(*changes, 0);

    // Nothing to add installs nothing.
    const int64_t after = lib->catalogStamp();
    EXPECT_TRUE(runTask(queue().put(u"c1"_s, {})));
    EXPECT_EQ(lib->catalogStamp(), after);
}

// The change is posted before the answer, so it runs after the worker took the list and before
// the worker's result reaches the loop: the result, made over the older list, must not be
// installed over the change.
TEST_F(CatalogAnswerQueueTest, AListInstalledWhileTheWorkerCopiedIsKeptAndTheAnswerGoesOverIt) {
    postToCurrentLoop([this] {
        QList<MediaItem> changed = lib->catalog();
        changed.removeFirst();
        changed.append(item(u"c3:sync"_s));
        lib->setCatalog(std::move(changed));
    });
    EXPECT_TRUE(runTask(queue().put(u"c1"_s, items({u"c1:b@new"_s}))));
    EXPECT_EQ(specsOf(lib->catalog()), (QStringList{u"c2:a"_s, u"c3:sync"_s, u"c1:b@new"_s}));
}

// Each loop pass installs another list until the answer is in: the copy on the worker is never
// current, so after a few turns the answer goes over the latest list on the loop.
TEST_F(CatalogAnswerQueueTest, InstallsThatNeverStopLandingStillLetTheAnswerIn) {
    // The installer's state outlives the test: its last post may run after the test ends.
    struct Installer {
        LibraryProvider* lib = nullptr;
        bool stopped = false;
        int installs = 0;
    };
    auto state = std::make_shared<Installer>();
    state->lib = lib.get();
    struct Install {
        std::shared_ptr<Installer> state;
        void operator()() const {
            if (state->stopped || specsOf(state->lib->catalog()).contains(u"c1:b@new"_s)) return;
            QList<MediaItem> changed = state->lib->catalog();
            changed.append(item(u"c3:s"_s + QString::number(++state->installs)));
            state->lib->setCatalog(std::move(changed));
            postToCurrentLoop(Install{state});
        }
    };
    postToCurrentLoop(Install{state});
    EXPECT_TRUE(runTask(queue().put(u"c1"_s, items({u"c1:b@new"_s}))));
    state->stopped = true;
    // How many lists land per turn is the loop's business; each of them is kept, in order.
    EXPECT_GE(state->installs, 3);
    QStringList expected{u"c1:a"_s, u"c2:a"_s};
    for (int i = 1; i <= state->installs; ++i)
        expected.append(u"c3:s"_s + QString::number(i));
    expected.append(u"c1:b@new"_s);
    EXPECT_EQ(specsOf(lib->catalog()), expected);
}

TEST_F(CatalogAnswerQueueTest, AnswersQueuedTogetherKeepTheirOrder) {
    QCoro::Task<bool> first = queue().put(u"c1"_s, items({u"c1:a@one"_s, u"c1:b@one"_s}));
    QCoro::Task<bool> second = queue().put(u"c2"_s, items({u"c2:a@two"_s}));
    QCoro::Task<bool> third = queue().put(u"c1"_s, items({u"c1:b@three"_s}));
    EXPECT_TRUE(runTask(std::move(third)));
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_EQ(specsOf(lib->catalog()), (QStringList{u"c1:a@one"_s, u"c2:a@two"_s, u"c1:b@three"_s}));
}

TEST_F(CatalogAnswerQueueTest, ADisposedLibraryTakesNothing) {
    QCoro::Task<bool> running = queue().put(u"c1"_s, items({u"c1:a@new"_s}));
    runTask(lib->dispose());
    EXPECT_FALSE(runTask(std::move(running)));
    EXPECT_FALSE(runTask(queue().put(u"c1"_s, items({u"c1:b@new"_s}))));
    EXPECT_EQ(specsOf(lib->catalog()), (QStringList{u"c1:a"_s, u"c2:a"_s, u"c1:b"_s}));
}

} // namespace
} // namespace zelv::test
