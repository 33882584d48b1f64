// The engine as the program meets it: opened by name, its C functions, its local API, and its
// streams over a real swarm of one seed on 127.0.0.1.

#include "support/torrent/torrent_seed.h"

#include <dlfcn.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

namespace fs = std::filesystem;
namespace test = zelv::test;
using nlohmann::json;

namespace {

using StartFn = int32_t (*)(const char*, const char*);
using ProxyFn = int32_t (*)(const char*);
using TextFn = const char* (*)();
using PortFn = int32_t (*)();
using StopFn = void (*)();

// The engine's C functions as looked up by name. A pointer stays null when the library did not
// open or lacks that symbol.
struct EngineLib {
    void* handle = nullptr;
    StartFn start = nullptr;
    ProxyFn setSocksProxy = nullptr;
    TextFn lastError = nullptr;
    StopFn stop = nullptr;
    PortFn port = nullptr;
    TextFn token = nullptr;
};

// Opens the library on the first call and returns the same object from then on; it is never
// closed. When dlopen fails the object comes back with a null handle and no further dl call is
// made, so dlerror() still holds the reason for SetUpTestSuite to print. RTLD_LOCAL keeps the
// library's symbols out of the test program's own lookups.
EngineLib& lib() {
    static EngineLib* one = [] {
        auto* l = new EngineLib();
        l->handle = dlopen(TREVO_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!l->handle) return l;
        l->start = reinterpret_cast<StartFn>(dlsym(l->handle, "trevo_engine_start"));
        l->setSocksProxy = reinterpret_cast<ProxyFn>(dlsym(l->handle, "trevo_engine_set_socks_proxy"));
        l->lastError = reinterpret_cast<TextFn>(dlsym(l->handle, "trevo_engine_last_error"));
        l->stop = reinterpret_cast<StopFn>(dlsym(l->handle, "trevo_engine_stop"));
        l->port = reinterpret_cast<PortFn>(dlsym(l->handle, "trevo_engine_port"));
        l->token = reinterpret_cast<TextFn>(dlsym(l->handle, "trevo_engine_api_token"));
        return l;
    }();
    return *one;
}

// Returns what the command writes to its standard output; the exit status is dropped. A command
// that could not be run looks like one that printed nothing, so a check that something is absent
// needs another that something is present.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

// A file that can't be opened gives an empty string, which then fails the comparison with the
// seeded bytes.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One engine for the whole program, as in the application; a swarm folder of its own.
class EngineTest : public ::testing::Test {
protected:
    // The process id in the folder's name keeps runs at the same time apart, and the removal
    // clears what an earlier process with that id may have left.
    static void SetUpTestSuite() {
        root_ = new fs::path(fs::temp_directory_path() / ("trevo-engine-test-" + std::to_string(getpid())));
        fs::remove_all(*root_);
        fs::create_directories(*root_ / "out");
        fs::create_directories(*root_ / "seeds");
        // Set before the first lib() call, so the settings are in place when the engine is loaded
        // and started. Port 0 lets the system choose a free one. Several connections per address
        // must be allowed because the peers here share 127.0.0.1.
        setenv("TREVO_ENGINE_CONFIG",
               R"({"listen_interfaces":"127.0.0.1:0","enable_dht":false,"enable_lsd":false,)"
               R"("enable_upnp":false,"enable_natpmp":false,"enable_ip_notifier":false,)"
               R"("allow_multiple_connections_per_ip":true})",
               1);
        ASSERT_NE(lib().handle, nullptr) << dlerror();
        // A start gives the API's port, and zero or less when it fails. port_ is what client()
        // connects to, so each test depends on this step.
        port_ = lib().start((*root_ / "out").c_str(), nullptr);
        ASSERT_GT(port_, 0) << (lib().lastError() ? lib().lastError() : "");
    }
    static void TearDownTestSuite() {
        // The engine stops before its folder is removed, so that it is not still working on files
        // there.
        lib().stop();
        fs::remove_all(*root_);
    }

    static httplib::Headers auth() { return {{"X-Trevo-Token", lib().token()}}; }
    // A stream answer may have to wait for pieces from the swarm, hence the read timeout of 60
    // seconds.
    static httplib::Client client() {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(60, 0);
        return c;
    }
    // Text that is not JSON gives a discarded value instead of an exception. The result must hold
    // an answer, since it is dereferenced unchecked.
    static json body(const httplib::Result& r) { return json::parse(r->body, nullptr, false); }

    // Adds a magnet (isUrl) or the bytes of a torrent file and returns the engine's id for it, or
    // 0 when the answer has none. Without a folder the torrent goes to the folder of the last
    // successful start. The folder is percent-encoded because it travels as a query parameter.
    static int add(const std::string& bodyText, bool isUrl, const std::string& folder = {}) {
        auto c = client();
        std::string path = "/torrents?overwrite=true";
        if (!folder.empty()) path += "&output_folder=" + httplib::detail::encode_query_param(folder);
        if (isUrl) path += "&is_url=true";
        auto r = c.Post(path, auth(), bodyText, "application/octet-stream");
        EXPECT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        return body(r).value("id", 0);
    }

    // Polls the stats until the torrent is finished; the swarm is local, the bound is generous.
    static json waitFinished(int id) {
        auto c = client();
        json stats;
        // At most 600 rounds of 100 ms, about a minute of sleeping. When time runs out the last
        // stats are returned, so that the caller can print how far the download got; a failed
        // request ends the polling at once.
        for (int i = 0; i < 600; ++i) {
            auto r = c.Get("/torrents/" + std::to_string(id) + "/stats/v1", auth());
            if (!r || r->status != 200) return {};
            stats = body(r);
            if (stats.value("finished", false)) return stats;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return stats;
    }

    static inline fs::path* root_ = nullptr;
    static inline int port_ = 0;
};

TEST_F(EngineTest, ExportsOnlyItsCFunctionsAndAloneLinksLibtorrent) {
    for (auto* fn : {reinterpret_cast<void*>(lib().start), reinterpret_cast<void*>(lib().setSocksProxy),
                     reinterpret_cast<void*>(lib().lastError), reinterpret_cast<void*>(lib().stop),
                     reinterpret_cast<void*>(lib().port), reinterpret_cast<void*>(lib().token)})
        EXPECT_NE(fn, nullptr);
    // Only symbols the library defines and exports are listed, which leaves out those it takes
    // from others.
    const std::string symbols = run(std::string("nm -D --defined-only ") + TREVO_ENGINE_LIBRARY);
    std::set<std::string> names;
    size_t at = 0;
    while (at < symbols.size()) {
        const auto end = symbols.find('\n', at);
        // A line reads like "0000000000001139 T trevo_engine_port": the name follows the last
        // space and the type letter stands just before it. Without a final line end, find gives
        // npos, substr takes the rest, and the next line ends the loop.
        const std::string line = symbols.substr(at, end - at);
        at = end == std::string::npos ? symbols.size() : end + 1;
        const auto space = line.rfind(' ');
        if (space == std::string::npos) continue;
        const char type = line[space - 1];
        // Code, data and read-only symbols count, and the weak ones (W, V) too: C++ inline
        // functions and templates are exported as weak symbols, and would otherwise slip past the
        // comparison.
        if (type == 'T' || type == 'D' || type == 'B' || type == 'W' || type == 'V' || type == 'R')
            names.insert(line.substr(space + 1));
    }
    const std::set<std::string> wanted{"trevo_engine_start",      "trevo_engine_set_socks_proxy",
                                       "trevo_engine_last_error", "trevo_engine_stop",
                                       "trevo_engine_port",       "trevo_engine_api_token"};
    EXPECT_EQ(names, wanted) << symbols;
    EXPECT_NE(run(std::string("readelf -d ") + TREVO_ENGINE_LIBRARY).find("libtorrent-rasterbar"),
              std::string::npos);
    const std::string program = run(std::string("readelf -d ") + ZELV_PROGRAM);
    // Shows that readelf really printed the program's dependencies; with empty output the two
    // checks below would pass without proving anything.
    EXPECT_NE(program.find("NEEDED"), std::string::npos);
    EXPECT_EQ(program.find("libtorrent"), std::string::npos);
    EXPECT_EQ(program.find("trevo"), std::string::npos);
}

TEST_F(EngineTest, SecondStartKeepsThePortAndMovesTheFolder) {
    fs::create_directories(*root_ / "out2");
    // A start while the engine runs returns the same port but changes the default output folder,
    // which the torrent added below without a folder of its own makes visible.
    ASSERT_EQ(lib().start((*root_ / "out2").c_str(), nullptr), port_);
    EXPECT_EQ(lib().port(), port_);
    const std::string token = lib().token();
    EXPECT_EQ(token.size(), 32u);
    // start() is never called on this seed: the test needs only the torrent's bytes, since it
    // reads the details and downloads nothing.
    test::TorrentSeed unseeded((*root_ / "seeds").string(), "second",
                               {{"second/a.bin", test::seedBytes(40000, 9)}});
    const int id = add(unseeded.torrentBytes(), false);
    auto c = client();
    auto r = c.Get("/torrents/" + std::to_string(id), auth());
    ASSERT_TRUE(r);
    EXPECT_EQ(body(r)["output_folder"], (*root_ / "out2").string());
    c.Post("/torrents/" + std::to_string(id) + "/forget", auth(), "", "text/plain");
    // A refused start keeps the running engine as it was.
    EXPECT_LE(lib().start((*root_ / "out").c_str(), "socks5://nowhere"), 0);
    EXPECT_NE(std::string(lib().lastError()).find("not valid"), std::string::npos);
    EXPECT_EQ(lib().port(), port_);
    // Also puts the default folder back for the tests that share this engine: the streaming test
    // looks for its file under "out". A successful start clears the last error, and the token
    // stays the one handed out before.
    ASSERT_EQ(lib().start((*root_ / "out").c_str(), nullptr), port_);
    EXPECT_EQ(lib().lastError(), nullptr);
    EXPECT_EQ(std::string(lib().token()), token);
}

TEST_F(EngineTest, RefusesCallersWithoutTokenOrFromElsewhere) {
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
    };
    const std::string token = lib().token();
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    // Torrent 4242 does not exist, so 404 means that the caller was let through to the lookup and
    // 403 that it was turned away before. The foreign host and web page cases carry the right
    // token, so their refusal can only come from the Host or Origin header.
    const std::vector<Case> cases{
        {"no token", {}, 403},
        {"wrong token", {{"X-Trevo-Token", std::string(32, 'a')}}, 403},
        {"foreign host", {{"X-Trevo-Token", token}, {"Host", "evil.example:" + std::to_string(port_)}}, 403},
        {"a web page", {{"X-Trevo-Token", token}, {"Origin", "http://127.0.0.1"}}, 403},
        {"the program", {{"X-Trevo-Token", token}}, 404},
    };
    for (const auto& c : cases) {
        auto cli = client();
        auto r = cli.Get("/torrents/4242", c.headers);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
    }
    auto cli = client();
    // The token is accepted in the query too, without the header; again 404 shows that the request
    // got past the check.
    auto r = cli.Get("/torrents/4242?token=" + token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
}

TEST_F(EngineTest, AnswersTheApiCases) {
    // A torrent nobody seeds: its metadata never comes.
    const std::string lonely = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=lonely";
    const int lonelyId = add(lonely, true);
    ASSERT_GT(lonelyId, 0);
    EXPECT_EQ(add(lonely, true), lonelyId) << "a known info-hash keeps its id";
    auto c = client();
    const std::string base = "/torrents/" + std::to_string(lonelyId);
    struct Case {
        std::string method, path, body;
        int status;
        std::string mentions;
    };
    // The lonely torrent stays without metadata, so valid requests for its files get 409.
    // Malformed bodies sent to the same torrent get 400 instead, which fixes the order: the body
    // is checked before the torrent's state. Unknown ids get 404 on each of the routes tried.
    const std::vector<Case> cases{
        {"GET", "/torrents/999", "", 404, "no torrent"},
        {"GET", "/torrents/999/stats/v1", "", 404, "no torrent"},
        {"POST", "/torrents/999/update_only_files", R"({"only_files":[0]})", 404, "no torrent"},
        {"POST", "/torrents/999/forget", "", 404, "no torrent"},
        {"GET", "/torrents/999/stream/0", "", 404, "no torrent"},
        {"POST", base + "/update_only_files", R"({"only_files":[0]})", 409, "initializing"},
        {"GET", base + "/stream/0", "", 409, "initializing"},
        {"POST", base + "/update_only_files", "[0]", 400, "only_files"},
        {"POST", base + "/update_only_files", "", 400, "only_files"},
        {"POST", "/torrents?overwrite=true", "", 400, "not a torrent"},
        {"POST", "/torrents?is_url=true", "http://example.invalid/x.torrent", 400, "magnet"},
        {"POST", "/torrents?is_url=true&output_folder=relative", lonely, 400, "absolute"},
    };
    for (const auto& k : cases) {
        auto r =
            k.method == "GET" ? c.Get(k.path, auth()) : c.Post(k.path, auth(), k.body, "application/json");
        ASSERT_TRUE(r) << k.path;
        EXPECT_EQ(r->status, k.status) << k.method << " " << k.path << ": " << r->body;
        // The words looked for are part of the contract here: a right status with another message
        // fails as well.
        EXPECT_NE(r->body.find(k.mentions), std::string::npos) << r->body;
    }
    auto stats = body(c.Get(base + "/stats/v1", auth()));
    EXPECT_EQ(stats["state"], "initializing");
    // Before the metadata is there, the lists of files are empty arrays, not null or absent, so a
    // caller can go through them without a special case.
    EXPECT_EQ(stats["file_progress"], json::array());
    auto details = body(c.Get(base, auth()));
    EXPECT_EQ(details["info_hash"], "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(details["files"], json::array());

    auto forgot = c.Post(base + "/forget", auth(), "", "text/plain");
    ASSERT_TRUE(forgot);
    EXPECT_EQ(forgot->status, 200);
    EXPECT_EQ(c.Get(base, auth())->status, 404);
    // The id belongs to the info-hash and outlives the forgetting. The last forget takes the
    // torrent out again, so that it does not linger in the shared engine.
    EXPECT_EQ(add(lonely, true), lonelyId) << "a forgotten info-hash added again keeps its id";
    c.Post(base + "/forget", auth(), "", "text/plain");
}

TEST_F(EngineTest, DownloadsFromALocalSeedWithPadFilesAndSelection) {
    const std::string a = test::seedBytes(100000, 1);
    const std::string b = test::seedBytes(70001, 2);
    // S01E01 fills 6 pieces of 16384 bytes (98304) and 1696 bytes of a seventh, so a pad file of
    // 14688 bytes is needed before a following file can start on a piece. No piece then holds
    // bytes of two real files, and one episode can be fetched without touching its neighbours.
    test::TorrentSeed seed((*root_ / "seeds").string(), "Pack",
                           {{"Pack/S01E01.mkv", a}, {"Pack/S01E02.mkv", b}, {"Pack/notes.txt", "hello"}},
                           {.pieceSize = 16384, .padFiles = true});
    ASSERT_TRUE(seed.start());
    const fs::path folder = *root_ / "dl-pack";
    fs::create_directories(folder);
    const int id = add(seed.magnet(), true, folder.string());
    auto c = client();
    const std::string base = "/torrents/" + std::to_string(id);
    json details = json::object();
    // A magnet brings no file list; it comes from the seed once the two are connected. The wait is
    // at most 600 rounds of 50 ms, about 30 seconds. details starts as an empty object because
    // value() needs an object on the first pass.
    for (int i = 0; i < 600 && details.value("files", json::array()).empty(); ++i) {
        details = body(c.Get(base, auth()));
        if (details.value("files", json::array()).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(details["files"].empty());
    EXPECT_EQ(details["name"], "Pack");
    EXPECT_EQ(details["info_hash"], seed.infoHash());
    // Pad files stay in the list as null, so indexes are the engine's own.
    int e02 = -1;
    int nulls = 0;
    // The position counts the null entries as well. The same index goes into only_files below and
    // reads file_progress, so skipping the nulls while counting would select another file.
    for (size_t i = 0; i < details["files"].size(); ++i) {
        const auto& f = details["files"][i];
        if (f.is_null()) {
            ++nulls;
            continue;
        }
        if (f["name"] == "Pack/S01E02.mkv") {
            e02 = static_cast<int>(i);
            EXPECT_EQ(f["components"], json::array({"Pack", "S01E02.mkv"}));
            EXPECT_EQ(f["length"], 70001);
        }
    }
    EXPECT_GT(nulls, 0);
    ASSERT_GE(e02, 0);
    auto selected =
        c.Post(base + "/update_only_files", auth(), json{{"only_files", {e02}}}.dump(), "application/json");
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->status, 200) << selected->body;
    auto stats = waitFinished(id);
    ASSERT_TRUE(stats.value("finished", false)) << stats.dump();
    EXPECT_EQ(stats["state"], "live");
    // Only the selected file counts: 70001 of the 170005 bytes in the three files, pad files
    // aside. Finished likewise means that the selection is complete, not the whole torrent.
    EXPECT_EQ(stats["total_bytes"], 70001);
    EXPECT_EQ(stats["progress_bytes"], 70001);
    EXPECT_EQ(stats["file_progress"][e02], 70001);
    EXPECT_TRUE(stats["error"].is_null());
    // Compared inside EXPECT_TRUE so that a mismatch does not print tens of thousands of random
    // bytes.
    EXPECT_TRUE(fileBytes(folder / "Pack/S01E02.mkv") == b);
    EXPECT_FALSE(fs::exists(folder / "Pack/notes.txt"));

    auto deleted = c.Post(base + "/delete", auth(), "", "text/plain");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 200);
    EXPECT_EQ(c.Get(base, auth())->status, 404);
}

TEST_F(EngineTest, StreamsRangesOfVerifiedBytes) {
    const std::string film = test::seedBytes(600000, 3);
    test::TorrentSeed seed((*root_ / "seeds").string(), "film.mkv", {{"film.mkv", film}},
                           {.pieceSize = 16384});
    ASSERT_TRUE(seed.start());
    // Added without a folder, so the data lands in "out", where the end of this test looks for it.
    const int id = add(seed.magnet(), true);
    auto c = client();
    const std::string stream = "/torrents/" + std::to_string(id) + "/stream/0";
    // The stream waits for the metadata's answer only through the caller's retries.
    auto head = c.Head(stream, auth());
    // Goes on only while the engine answers 409, for about 30 seconds at most. A request that
    // fails altogether ends the loop too and is caught by the assertion below.
    for (int i = 0; i < 600 && head && head->status == 409; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        head = c.Head(stream, auth());
    }
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "600000");
    EXPECT_EQ(head->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(head->get_header_value("Content-Type"), "video/x-matroska");

    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        int64_t first, count;
    };
    // Both ends of a range are inclusive, so 100000-100100 is 101 bytes. "-5" asks for the last
    // five: 600000 - 5 = 599995. An end past the file is cut to 599999, while a start at 600000 is
    // already one past the last byte and gets 416 with the size alone.
    const std::vector<Case> cases{
        {"bytes=0-1", 206, "bytes 0-1/600000", 0, 2},
        {"bytes=480000-", 206, "bytes 480000-599999/600000", 480000, 120000},
        {"bytes=-5", 206, "bytes 599995-599999/600000", 599995, 5},
        {"bytes=100000-100100", 206, "bytes 100000-100100/600000", 100000, 101},
        {"bytes=599999-700000", 206, "bytes 599999-599999/600000", 599999, 1},
        {"bytes=600000-", 416, "bytes */600000", 0, 0},
        // Malformed ranges are refused by the HTTP library before the engine sees them.
        {"bytes=5-1", 416, "", 0, 0},
        {"items=0-1", 416, "", 0, 0},
    };
    for (const auto& k : cases) {
        auto headers = auth();
        headers.emplace("Range", k.range);
        auto r = c.Get(stream, headers);
        ASSERT_TRUE(r) << k.range << " " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, k.status) << k.range;
        EXPECT_EQ(r->get_header_value("Content-Range"), k.contentRange) << k.range;
        // The refused rows have no bytes to compare; their first and count are only fillers.
        if (k.status == 206) EXPECT_TRUE(r->body == film.substr(k.first, k.count)) << k.range;
    }
    auto whole = c.Get(stream, auth());
    ASSERT_TRUE(whole) << httplib::to_string(whole.error());
    EXPECT_EQ(whole->status, 200);
    EXPECT_TRUE(whole->body == film);

    // A forgotten stream torrent leaves nothing in the stream folder.
    ASSERT_TRUE(fs::exists(*root_ / "out/film.mkv"));
    c.Post("/torrents/" + std::to_string(id) + "/forget", auth(), "", "text/plain");
    EXPECT_EQ(c.Get(stream, auth())->status, 404);
    // The torrent is gone from the API at once, but its file may go a little later, so the test
    // allows about 10 seconds for it.
    for (int i = 0; i < 200 && fs::exists(*root_ / "out/film.mkv"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(*root_ / "out/film.mkv"));
}

TEST_F(EngineTest, HeadNeverWaitsForPieces) {
    // Metadata from the file itself, and no peer: a GET would wait, a HEAD answers at once.
    test::TorrentSeed unseeded((*root_ / "seeds").string(), "alone.mkv",
                               {{"alone.mkv", test::seedBytes(50000, 4)}});
    const int id = add(unseeded.torrentBytes(), false);
    auto c = client();
    auto headers = auth();
    headers.emplace("Range", "bytes=0-1");
    // The range still shapes the answer to a HEAD: 206 and the Content-Range of the two bytes,
    // though none of the 50000 has been downloaded.
    auto r = c.Head("/torrents/" + std::to_string(id) + "/stream/0", headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 206);
    EXPECT_EQ(r->get_header_value("Content-Range"), "bytes 0-1/50000");
    // The torrent has one file, index 0. A GET for index 1 is therefore answered at once and does
    // not wait for pieces either.
    EXPECT_EQ(c.Get("/torrents/" + std::to_string(id) + "/stream/1", auth())->status, 404);
    c.Post("/torrents/" + std::to_string(id) + "/forget", auth(), "", "text/plain");
}

TEST_F(EngineTest, RefusesTorrentsWithLinks) {
    const fs::path folder = *root_ / "seeds/links";
    fs::create_directories(folder / "linked");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the torrent is made. The link's target below is relative to the link's own folder, not to
    // the working directory.
    std::ofstream(folder / "linked/real.mkv") << test::seedBytes(20000, 5);
    fs::create_symlink("real.mkv", folder / "linked/alias.mkv");
    // The file list is empty because the folder was filled by hand above. With symlinks set,
    // alias.mkv enters the torrent as a link and not as a second copy of the file.
    test::TorrentSeed linked(folder.string(), "linked", {}, {.symlinks = true});
    auto c = client();
    // Posted directly because add() expects status 200, and here the refusal is what is tested.
    auto r = c.Post("/torrents?overwrite=true", auth(), linked.torrentBytes(), "application/x-bittorrent");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_NE(r->body.find("symbolic link"), std::string::npos) << r->body;
}

TEST_F(EngineTest, RefusesASocksProxyItCannotUse) {
    struct Case {
        const char* url;
        const char* says;
    };
    // The first three fail on the address itself: another scheme, port 0, and a user without a
    // password. The last is well formed, so its different message shows that the engine also tried
    // to reach the proxy.
    const std::vector<Case> cases{
        {"http://127.0.0.1:3128", "not valid"},
        {"socks5://127.0.0.1:0", "not valid"},
        {"socks5://user@127.0.0.1:1080", "not valid"},
        // Nothing listens on port 1 of this machine.
        {"socks5://127.0.0.1:1", "can't be reached"},
    };
    for (const auto& k : cases) {
        EXPECT_LT(lib().setSocksProxy(k.url), 1) << k.url;
        ASSERT_NE(lib().lastError(), nullptr);
        EXPECT_NE(std::string(lib().lastError()).find(k.says), std::string::npos) << lib().lastError();
    }
    // Null asks for no proxy. Getting the usual port back shows that the engine still runs after
    // the refusals, and leaves it without a proxy for other tests.
    EXPECT_EQ(lib().setSocksProxy(nullptr), port_);
}

} // namespace
