// The streaming service's waits on a scripted engine and a fake clock: metadata, the file
// selection while the engine initialises, the choice of the file, and an offline file's
// completion; and the offline locator on real folders.

#include "services/torrents/trevo_torrent_stream_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

TrevoFile file(int index, const QString& path, int64_t length) {
    return {index, path, path.section(u'/', -1), length};
}

TrevoTorrent torrentWith(QList<TrevoFile> files) {
    TrevoTorrent t;
    t.id = 1;
    t.name = u"Pack"_s;
    t.files = std::move(files);
    return t;
}

// The state is handed over exactly as written, so a case can give it odd spacing or capitals.
TrevoStats statsIn(const QString& state, std::optional<QString> error = std::nullopt) {
    TrevoStats s;
    s.state = state;
    s.error = std::move(error);
    return s;
}

// Each poll takes the next scripted answer (the last one repeats); a number is an API status.
class ScriptedApi final : public TorrentEngineApi {
public:
    // The answers are functions rather than values, so a poll can be scripted to throw as well as
    // to return.
    std::deque<std::function<TrevoTorrent()>> detailAnswers;
    std::deque<std::function<TrevoStats()>> statsAnswers;
    std::deque<int> selections; // 200 or an API status
    int detailCalls = 0;
    int selectCalls = 0;

    // The function is copied out before the pop, which would otherwise destroy it before it is
    // called. Keeping the last entry lets a wait poll as often as it likes, but the queue must
    // hold at least one answer, since front() on an empty one is undefined.
    template <typename T> static T next(std::deque<std::function<T()>>& q) {
        auto f = q.front();
        if (q.size() > 1) q.pop_front();
        return f();
    }
    QCoro::Task<TrevoTorrent> addMagnet(QString, std::optional<QString>) override {
        co_return TrevoTorrent();
    }
    QCoro::Task<TrevoTorrent> addTorrentBytes(QByteArray, std::optional<QString>) override {
        co_return TrevoTorrent();
    }
    QCoro::Task<TrevoTorrent> details(int64_t) override {
        // Counted before the answer is taken, so polls that throw are included.
        ++detailCalls;
        co_return next(detailAnswers);
    }
    QCoro::Task<TrevoStats> stats(int64_t) override { co_return next(statsAnswers); }
    QCoro::Task<void> updateOnlyFiles(int64_t, QList<int>) override {
        ++selectCalls;
        const int status = selections.front();
        if (selections.size() > 1) selections.pop_front();
        // Statuses 409 and 500 carry a text that says the engine is initialising and others do
        // not, which lets the cases tell a passing refusal from a final one.
        if (status != 200)
            throw TrevoApiException(status, u"/torrents/1/update_only_files"_s,
                                    status == 409 || status == 500 ? u"the torrent is Initializing"_s
                                                                   : u"bad"_s);
        co_return;
    }
    QCoro::Task<void> remove(int64_t, bool) override { co_return; }
    QString streamUrl(int64_t, int) const override { return {}; }
    QCoro::Task<int> probeStream(QString) override { co_return 206; }
};

class ScriptedHost final : public TorrentEngineHost {
public:
    // The service works on this same object that the tests script, so the host has to outlive it.
    ScriptedApi api_;
    QCoro::Task<TorrentEngineApi*> start(QString, std::optional<QString>) override { co_return &api_; }
    TorrentEngineApi* api() override { return &api_; }
    bool setSocksProxy(const std::optional<QString>&) override { return true; }
    std::optional<QString> lastError() const override { return std::nullopt; }
};

class TorrentWaits : public ::testing::Test {
protected:
    TorrentWaits() : timers(clock) {
        TorrentServiceDeps d;
        d.engine = host;
        d.timers = &timers;
        service = std::make_unique<TrevoTorrentStreamService>(d);
    }

    // Runs the wait on the fake clock to its end: its error message, or empty when it succeeded.
    QString outcome(QCoro::Task<void> task) {
        // The result is shared because a wait that does not end within the hour leaves its
        // coroutine suspended after this function has returned. For the same reason the lambda
        // takes the task and the result as parameters and captures nothing: the closure is gone
        // after the statement, while parameters live on in the coroutine.
        auto result = std::make_shared<std::optional<QString>>();
        [](QCoro::Task<void> t, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<> {
            try {
                co_await std::move(t);
                *out = QString();
            } catch (const ZelvError& e) {
                *out = e.message();
            }
        }(std::move(task), result);
        // Moves the fake clock through the due timers, so waits of minutes take no real time.
        timers.runAll(std::chrono::hours(1));
        // A wait that is still running is recorded as a failure, and the placeholder text avoids
        // reading an empty result.
        EXPECT_TRUE(result->has_value()) << "the wait never ended";
        return result->value_or(u"<running>"_s);
    }
    QCoro::Task<void> metadata(std::chrono::seconds limit) { co_await service->waitForMetadata(1, limit); }

    // The order of these members matters. The timers are built on the clock, api refers into the
    // host, and the service, which holds a pointer to the timers, comes last and so is destroyed
    // first.
    FakeClock clock;
    FakeTimerSource timers;
    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    ScriptedApi& api = host->api_;
    std::unique_ptr<TrevoTorrentStreamService> service;
};

} // namespace

TEST_F(TorrentWaits, MetadataEndsOnFilesAndAReadyStateOrSaysWhy) {
    const auto withFiles = [] { return torrentWith({file(0, u"Pack/a.mkv"_s, 10)}); };
    const auto noFiles = [] { return torrentWith({}); };
    // The return type is spelled out because a body that only throws would be deduced as void and
    // not fit the script.
    const auto gone = []() -> TrevoTorrent {
        throw TrevoApiException(404, u"/torrents/1"_s, u"no torrent"_s);
    };
    const auto busy = []() -> TrevoTorrent { throw TrevoApiException(503, u"/torrents/1"_s, u"busy"_s); };
    struct Case {
        const char* what;
        std::deque<std::function<TrevoTorrent()>> details;
        std::deque<std::function<TrevoStats()>> stats;
        QString outcome;
    };
    // Two different ends of the same time limit: this one is for a torrent whose files are known
    // but whose state is never ready, the next for one whose files never came.
    const QString stayed = u"Torrent stayed initializing. Check the magnet, proxy, and network."_s;
    const QString timedOut = u"Timed out waiting for torrent metadata. Check the magnet and network."_s;
    // Success needs files and a ready state together. In the first row poll one has neither, and
    // poll two has a file and " Live ", which is accepted despite its blanks and capital. A 404
    // ends the wait at once, while a 503 is only waited out. An error text ends it even when the
    // state is live, and the error state without a text gives a general message.
    const std::vector<Case> cases{
        {"ready",
         {noFiles, withFiles},
         {[] { return statsIn(u"initializing"_s); }, [] { return statsIn(u" Live "_s); }},
         {}},
        {"paused counts", {withFiles}, {[] { return statsIn(u"paused"_s); }}, {}},
        {"404 mid-wait",
         {noFiles, noFiles, gone},
         {[] { return statsIn(u"initializing"_s); }},
         u"Torrent disappeared before metadata arrived."_s},
        {"other API failures are waited out", {busy, withFiles}, {[] { return statsIn(u"live"_s); }}, {}},
        {"error state", {withFiles}, {[] { return statsIn(u"error"_s); }}, u"Torrent error"_s},
        {"error text", {noFiles}, {[] { return statsIn(u"live"_s, u"disk full"_s); }}, u"disk full"_s},
        {"files but never ready", {withFiles}, {[] { return statsIn(u"initializing"_s); }}, stayed},
        {"nothing at all", {noFiles}, {[] { return statsIn(u"initializing"_s); }}, timedOut},
    };
    for (const auto& c : cases) {
        // The scripts are copied in afresh for each case, because polling uses them up.
        api.detailAnswers = c.details;
        api.statsAnswers = c.stats;
        EXPECT_EQ(outcome(metadata(std::chrono::seconds(90))), c.outcome) << c.what;
    }
    // The polls are 400 ms apart: 90 s hold about 225 of them.
    api.detailAnswers = {noFiles};
    api.statsAnswers = {[] { return statsIn(u"initializing"_s); }};
    // The cases above have polled as well, so the count starts again here.
    api.detailCalls = 0;
    outcome(metadata(std::chrono::seconds(90)));
    // 90 s divided by 0.4 s is 225; the range leaves room for where the first and the last poll
    // fall.
    EXPECT_GE(api.detailCalls, 220);
    EXPECT_LE(api.detailCalls, 230);
}

TEST_F(TorrentWaits, SelectionRetriesOnlyWhileTheEngineInitialises) {
    struct Case {
        const char* what;
        std::deque<int> answers;
        QString outcome;
        int calls;
    };
    // Nineteen refusals and then a success put the good answer on the twentieth call, the last one
    // allowed. The next row, where 409 repeats without end, gives up after the same twenty.
    std::deque<int> nineteen(19, 409);
    nineteen.push_back(200);
    // The 500 is tried again because its text says the engine is initialising. The 400 says
    // something else and is passed on after a single call. When the tries run out, the engine's
    // last refusal becomes the error.
    const std::vector<Case> cases{
        {"at once", {200}, {}, 1},
        {"after nineteen refusals", nineteen, {}, 20},
        {"twenty refusals",
         {409},
         u"Trevo API 409 /torrents/1/update_only_files: the torrent is Initializing"_s,
         20},
        {"a 500 that says initializing", {500, 200}, {}, 2},
        {"another refusal", {400}, u"Trevo API 400 /torrents/1/update_only_files: bad"_s, 1},
    };
    for (const auto& c : cases) {
        api.selections = c.answers;
        api.selectCalls = 0;
        EXPECT_EQ(outcome(service->selectFiles(1, {0})), c.outcome) << c.what;
        EXPECT_EQ(api.selectCalls, c.calls) << c.what;
    }
}

TEST_F(TorrentWaits, TakesTheLargestVideoWhenThePickerHasNoAnswer) {
    struct Case {
        const char* what;
        QList<TrevoFile> files;
        std::optional<int> index;
    };
    // A video beats a larger file that is none: b.mkv with 100 bytes is taken over a.txt with 900.
    // The answer is the index the engine gave the file, 2, and not its place in the list.
    const std::vector<Case> cases{
        {"no video: the largest file", {file(0, u"a.srt"_s, 50), file(1, u"b.txt"_s, 70)}, 1},
        {"equal videos: the first",
         {file(0, u"a.txt"_s, 900), file(2, u"b.mkv"_s, 100), file(3, u"c.mp4"_s, 100)},
         2},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrevoTorrentStreamService::pickFile(torrentWith(c.files), std::nullopt, std::nullopt,
                                                      std::nullopt),
                  c.index)
            << c.what;
}

namespace {

// perFile holds the bytes verified for each file in order, while done and total count the whole
// torrent. The state is live, so progress alone decides these cases.
TrevoStats fileStats(QList<int64_t> perFile, int64_t done = 0, int64_t total = 0, bool finished = false) {
    TrevoStats s = statsIn(u"live"_s);
    s.fileProgress = std::move(perFile);
    s.progressBytes = done;
    s.totalBytes = total;
    s.finished = finished;
    return s;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. The file is closed
// when f goes out of scope, so it has its full size on disk for the caller.
void writeFile(const QString& path, qsizetype size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

} // namespace

// The offline wait delivers a file only when the engine has verified all of it and the file on
// disk has its length; it ends early for a vanished torrent, an engine error or a cancellation.
TEST_F(TorrentWaits, AnOfflineFileIsDoneOnlyWhenVerifiedAndWholeOnDisk) {
    QTemporaryDir dir;
    const QString whole = dir.filePath(u"whole.mkv"_s);
    const QString shortOne = dir.filePath(u"short.mkv"_s);
    writeFile(whole, 100);
    writeFile(shortOne, 60);
    const auto gone = []() -> TrevoStats { throw TrevoApiException(404, u"/torrents/1/stats"_s, u"no"_s); };
    const auto busy = []() -> TrevoStats { throw TrevoApiException(503, u"/torrents/1/stats"_s, u"busy"_s); };
    using End = TrevoTorrentStreamService::FileWait;
    struct Case {
        const char* what;
        // 0 stands for a length the engine does not know.
        int64_t length;
        std::deque<std::function<TrevoStats()>> stats;
        // What the lookup on disk answers each time the wait asks for the file.
        std::optional<QString> found;
        End end;
        QString reason;
        // The last fraction reported, or -1 when the wait ended before reporting any.
        double lastProgress;
        // Counts progress reports; -1 means that the case is not cancelled.
        int cancelAfterPolls = -1;
    };
    const QString vanished = u"Torrent disappeared before the download finished."_s;
    // In the first row 40 of 100 bytes are verified, a 503 is waited out, and then 100 of 100 with
    // a file of 100 bytes on disk ends the wait. The per-file count wins over the torrent's: 90 of
    // 100 reports 0.9 although the whole stands at 999 of 1000. With no known length the size on
    // disk cannot be compared, so a finished torrent and a found file are enough. A file of 60
    // bytes is not delivered even when fully verified.
    const std::vector<Case> cases{
        {"verified and whole",
         100,
         {[] { return fileStats({40}); }, busy, [] { return fileStats({100}); }},
         whole,
         End::done,
         {},
         1.0},
        // The engine says 99.9 % and the sparse file has its size: the last piece is missing.
        {"last piece missing",
         100,
         {[] { return fileStats({90}, 999, 1000); }},
         whole,
         End::timedOut,
         {},
         0.9},
        {"verified but short on disk",
         100,
         {[] { return fileStats({100}); }},
         shortOne,
         End::timedOut,
         {},
         1.0},
        {"verified but not found",
         100,
         {[] { return fileStats({100}); }},
         std::nullopt,
         End::timedOut,
         {},
         1.0},
        {"no per-file list: the torrent's fraction",
         100,
         {[] { return fileStats({}, 50, 100); }},
         whole,
         End::timedOut,
         {},
         0.5},
        {"unknown length: complete and found",
         0,
         {[] { return fileStats({}, 8, 8, true); }},
         whole,
         End::done,
         {},
         1.0},
        {"the engine forgot it",
         100,
         {[] { return fileStats({10}); }, gone},
         whole,
         End::failed,
         vanished,
         0.1},
        {"engine error text",
         100,
         {[] { return statsIn(u"live"_s, u"disk full"_s); }},
         whole,
         End::failed,
         u"disk full"_s,
         -1},
        {"error state",
         100,
         {[] { return statsIn(u"error"_s); }},
         whole,
         End::failed,
         u"Torrent error"_s,
         -1},
        {"cancelled", 100, {[] { return fileStats({10}); }}, whole, End::cancelled, {}, 0.1, 3},
    };
    for (const auto& c : cases) {
        api.statsAnswers = c.stats;
        double last = -1;
        int polls = 0;
        const TrevoFile wanted = file(0, u"Pack/film.mkv"_s, c.length);
        auto result = std::make_shared<std::optional<TrevoTorrentStreamService::FileWaitResult>>();
        const DateTime started = clock.now();
        // The closure captures nothing and gets the task and the result as parameters, since the
        // coroutine outlives this statement. The callbacks refer to locals of this loop round,
        // which is sound because the wait is run to its end within the round.
        [](QCoro::Task<TrevoTorrentStreamService::FileWaitResult> t,
           decltype(result) out) -> QCoro::Task<> {
            *out = co_await std::move(t);
        }(service->waitUntilFileDone(
                                     1, wanted,
                                     [&] { return c.cancelAfterPolls >= 0 && polls >= c.cancelAfterPolls; },
                                     [&](double f) {
                                         last = f;
                                         ++polls;
                                     },
                                     [&]() -> QCoro::Task<std::optional<QString>> { co_return c.found; }),
                                 result);
        // Thirteen hours reach past the wait's limit of twelve, so the cases that time out are
        // finished too.
        timers.runAll(std::chrono::hours(13));
        ASSERT_TRUE(result->has_value()) << c.what;
        EXPECT_EQ((*result)->end, c.end) << c.what;
        EXPECT_EQ((*result)->reason, c.reason) << c.what;
        EXPECT_DOUBLE_EQ(last, c.lastProgress) << c.what;
        // A timeout must come no earlier than 43200 s, twelve hours of fake time. The product is
        // about 4.3e10 microseconds, which does not fit in 32 bits, so it is computed as int64_t.
        if (c.end == End::timedOut)
            EXPECT_GE(clock.now().micros() - started.micros(), int64_t(43200) * 1000 * 1000) << c.what;
    }
}

// The locator takes the engine's path, the bare name or a path with backslashes in either
// folder, then searches both; it never leaves them, follows a link or takes an empty file.
TEST(TorrentOfflineFiles, TheLocatorFindsOnlyRealFilesInItsFolders) {
    QTemporaryDir dir;
    const QString save = dir.filePath(u"downloads/torrent-7"_s);
    const QString output = dir.filePath(u"engine"_s);
    writeFile(output + u"/Pack/E01.mkv"_s, 10);
    writeFile(save + u"/E02.mkv"_s, 10);
    writeFile(output + u"/Pack/Sub/E03.mkv"_s, 10);
    writeFile(output + u"/deep/a/b/E04.mkv"_s, 10);
    writeFile(output + u"/Pack/E05.mkv"_s, 0);
    // This file has a proper size, so only its place outside both folders can rule it out, through
    // the link as well as through the climbing path.
    writeFile(dir.filePath(u"outside.mkv"_s), 10);
    QFile::link(dir.filePath(u"outside.mkv"_s), output + u"/Pack/E06.mkv"_s);
    struct Case {
        const char* what;
        QString path;
        QString fileName;
        std::optional<QString> found;
    };
    // E02 is asked for under a folder that does not exist and is found by its bare name in the
    // save folder. E04 lies in neither direct place and turns up only in the search through the
    // subfolders.
    const std::vector<Case> cases{
        {"the engine's path in its folder", u"Pack/E01.mkv"_s, u"E01.mkv"_s, output + u"/Pack/E01.mkv"_s},
        {"the bare name in the save folder", u"Other/E02.mkv"_s, u"E02.mkv"_s, save + u"/E02.mkv"_s},
        {"backslashes", u"Pack\\Sub\\E03.mkv"_s, u"Pack\\Sub\\E03.mkv"_s, output + u"/Pack/Sub/E03.mkv"_s},
        {"found by its name further down", u"Elsewhere/E04.mkv"_s, u"E04.mkv"_s,
         output + u"/deep/a/b/E04.mkv"_s},
        {"an empty file", u"Pack/E05.mkv"_s, u"E05.mkv"_s, std::nullopt},
        {"a link out", u"Pack/E06.mkv"_s, u"E06.mkv"_s, std::nullopt},
        {"a climbing path", u"../outside.mkv"_s, u"outside.mkv"_s, std::nullopt},
        {"absent", u"Pack/E09.mkv"_s, u"E09.mkv"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QString> found =
            TrevoTorrentStreamService::locateDownloadedFile({0, c.path, c.fileName, 10}, save, output);
        // The locator returns a canonical path, and the temporary folder may itself be reached
        // through a link, so the expected path is made canonical before the two are compared.
        EXPECT_EQ(found, c.found ? std::optional(QFileInfo(*c.found).canonicalFilePath()) : std::nullopt)
            << c.what;
    }

    // The extension of the file on disk comes first, then that of the name in the torrent, and
    // .mkv when neither has one. A leading dot, as in .hidden, starts no extension, and a dot in a
    // folder's name does not count.
    const struct {
        QString located, fileName, extension;
    } names[] = {
        {u"/d/Film.2020.mkv"_s, u"x.avi"_s, u".mkv"_s}, {u"/d/Film"_s, u"Film.mp4"_s, u".mp4"_s},
        {u"/d/Film"_s, u"Film"_s, u".mkv"_s},           {u"/d/.hidden"_s, u"x"_s, u".mkv"_s},
        {u"/d.dir/Film"_s, u"Film"_s, u".mkv"_s},       {u"/d/Film"_s, u"Pack\\film.webm"_s, u".webm"_s},
    };
    for (const auto& n : names)
        EXPECT_EQ(TrevoTorrentStreamService::deliveredExtension(n.located, n.fileName), n.extension)
            << n.located.toStdString();
}
