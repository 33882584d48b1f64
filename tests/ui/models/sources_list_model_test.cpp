// The sources screen's rows follow the library's sources one change at a time: an added,
// removed, moved or renamed source reaches the list as that row's insert, removal, move or
// change, never as a reset that would make the list create every card again.

#include "library/core/library_test_env.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "ui/models/sources_list_model.h"

#include <QAbstractItemModelTester>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Tallies what the model signals during one step. Inserts, removes and changes count rows, while
// resets, moves and count signals count emissions. The defaulted comparison lets a step check all
// six numbers at once, so an unexpected signal fails it as surely as a missing one.
struct Signals {
    int resets = 0, inserts = 0, removes = 0, moves = 0, changes = 0, counts = 0;
    bool operator==(const Signals&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Signals. Without it a failed comparison would print raw bytes.
void PrintTo(const Signals& s, std::ostream* os) {
    *os << "resets " << s.resets << ", inserts " << s.inserts << ", removes " << s.removes << ", moves "
        << s.moves << ", changes " << s.changes << ", count signals " << s.counts;
}

// "a:Alpha" is source a named Alpha.
QList<IptvSource> sourcesOf(const QStringList& specs) {
    QList<IptvSource> out;
    for (const QString& s : specs) {
        const QStringList parts = s.split(u':');
        // A spec without a colon uses its id as the name too, so "a" gives source a named a.
        out.append(sourceOf(parts[0], IptvSourceType::m3u, parts.value(1, parts[0])));
    }
    return out;
}

class SourcesListModelTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().markSourceListLoaded();
    }
    // The model holds a plain pointer to the library, so it goes first. The library's dispose task
    // then runs to its end before the object is destroyed.
    void TearDown() override {
        model.reset();
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    void show(const QStringList& specs) {
        lib->sources().setSources(sourcesOf(specs));
        // The signal is sent by hand after the list is replaced, so a model that reads the list on
        // the signal finds the new one.
        Q_EMIT lib->sources().sourcesChanged();
    }
    // Call this once per model, after its first rows are in place. The connections end with the
    // model that sends the signals, so a fresh model for each step keeps the counts from doubling.
    // In Fatal mode the tester aborts the run at the first breach of the model contract.
    void watch() {
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QObject::connect(model.get(), &QAbstractItemModel::modelReset, [this] { ++seen.resets; });
        QObject::connect(
            model.get(), &QAbstractItemModel::rowsInserted,
            [this](const QModelIndex&, int first, int last) { seen.inserts += last - first + 1; });
        QObject::connect(
            model.get(), &QAbstractItemModel::rowsRemoved,
            [this](const QModelIndex&, int first, int last) { seen.removes += last - first + 1; });
        QObject::connect(model.get(), &QAbstractItemModel::rowsMoved, [this] { ++seen.moves; });
        QObject::connect(
            model.get(), &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& a, const QModelIndex& b) { seen.changes += b.row() - a.row() + 1; });
        QObject::connect(model.get(), &SourcesListModel::countChanged, [this] { ++seen.counts; });
    }
    // Reads through the roles, as a view would, and writes each row in the "id:name" form of the
    // specs, so the result compares directly with a step's lists.
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex at = model->index(i);
            out.append(at.data(SourcesListModel::IdRole).toString() + u':' +
                       at.data(SourcesListModel::NameRole).toString());
        }
        return out;
    }

    std::unique_ptr<LibraryProvider> lib;
    std::unique_ptr<SourcesListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    Signals seen;
};

TEST_F(SourcesListModelTest, EachChangeOfTheSourcesReachesOnlyTheRowsItTouches) {
    struct Step {
        const char* what;
        QStringList before, after;
        Signals expected;
    };
    // Expected numbers are the least work for each change. Reversing a, b, c takes two moves: c to
    // the front gives c, a, b, then b before a gives c, b, a. Replacing b by c is an insert and a
    // removal, but the size stays 2, so no count signal is due.
    const Step steps[] = {
        {"the first source", {}, {u"a:A"_s}, {.inserts = 1, .counts = 1}},
        {"one added at the end",
         {u"a:A"_s, u"b:B"_s},
         {u"a:A"_s, u"b:B"_s, u"c:C"_s},
         {.inserts = 1, .counts = 1}},
        {"one added first",
         {u"a:A"_s, u"b:B"_s},
         {u"c:C"_s, u"a:A"_s, u"b:B"_s},
         {.inserts = 1, .counts = 1}},
        {"one removed", {u"a:A"_s, u"b:B"_s, u"c:C"_s}, {u"a:A"_s, u"c:C"_s}, {.removes = 1, .counts = 1}},
        {"the last removed", {u"a:A"_s}, {}, {.removes = 1, .counts = 1}},
        {"two swapped", {u"a:A"_s, u"b:B"_s, u"c:C"_s}, {u"b:B"_s, u"a:A"_s, u"c:C"_s}, {.moves = 1}},
        {"reversed", {u"a:A"_s, u"b:B"_s, u"c:C"_s}, {u"c:C"_s, u"b:B"_s, u"a:A"_s}, {.moves = 2}},
        {"one moved up", {u"a:A"_s, u"b:B"_s, u"c:C"_s}, {u"c:C"_s, u"a:A"_s, u"b:B"_s}, {.moves = 1}},
        {"one renamed", {u"a:A"_s, u"b:B"_s}, {u"a:A"_s, u"b:Bee"_s}, {.changes = 1}},
        {"nothing changed", {u"a:A"_s, u"b:B"_s}, {u"a:A"_s, u"b:B"_s}, {}},
        {"one replaced", {u"a:A"_s, u"b:B"_s}, {u"a:A"_s, u"c:C"_s}, {.inserts = 1, .removes = 1}},
        {"all replaced",
         {u"a:A"_s, u"b:B"_s},
         {u"c:C"_s, u"d:D"_s, u"e:E"_s},
         {.inserts = 3, .removes = 2, .counts = 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // No signal is needed here: the model made next reads this list when it is given the
        // library.
        lib->sources().setSources(sourcesOf(step.before));
        model = std::make_unique<SourcesListModel>();
        model->setLibrary(lib.get());
        ASSERT_EQ(rows(), step.before);
        // Cleared before watching starts, so nothing from filling the model or from the previous
        // step is counted.
        seen = {};
        watch();
        show(step.after);
        EXPECT_EQ(rows(), step.after);
        EXPECT_EQ(model->count(), step.after.size());
        EXPECT_EQ(model->visibleCount(), step.after.size());
        EXPECT_EQ(seen, step.expected);
        // The tester goes before the next step replaces the model it observes.
        tester.reset();
    }
}

} // namespace
} // namespace zelv::test
