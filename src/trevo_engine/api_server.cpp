/*
 * Serves the engine over HTTP on the loopback address and turns each route into one Engine call
 * with a JSON answer or a byte stream. Each request first passes the token and Host check in the
 * pre-routing handler, then a guarded handler that maps exceptions to status codes. A stream
 * answer outlives its handler: the library keeps pulling from a StreamReader after the route has
 * returned. The Engine is held by reference, so it has to outlive the server, and its shutdown has
 * to come before stop, which waits for running streams.
 */
#include "api_server.h"

#include "engine.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <thread>

namespace trevo {

namespace {

// 10 MiB, or 10,485,760 bytes; the library refuses a longer request body before a route sees it.
constexpr size_t kMaxBody = 10u << 20;
// A connection holds one pool thread for as long as it is open, a stream included, so this also
// limits how many connections are served at once.
constexpr int kThreads = 32;
// The most one provider call asks of the reader, 1 MiB, so a large piece goes out in several
// writes.
constexpr size_t kChunk = 1u << 20;

using nlohmann::json;

// The position in "files" is the file index that the stream and update_only_files routes take.
json detailsJson(const TorrentDetails& d) {
    json files = json::array();
    for (const auto& f : d.files) {
        if (f.pad) {
            // A pad file leaves a null in its place. Dropping it would shift the index of each
            // file behind it.
            files.push_back(nullptr);
            continue;
        }
        files.push_back(json{{"name", f.name}, {"components", f.components}, {"length", f.length}});
    }
    return json{{"id", d.id},
                {"info_hash", d.infoHash},
                {"name", d.name},
                {"output_folder", d.outputFolder},
                {"files", std::move(files)}};
}

json statsJson(const TorrentStats& s) {
    json out{{"state", s.state},
             {"progress_bytes", s.progressBytes},
             {"total_bytes", s.totalBytes},
             {"finished", s.finished},
             {"file_progress", s.fileProgress}};
    // "error" is present in each answer, as null when there is nothing to report, so a client can
    // test the value alone.
    out["error"] = s.error.empty() ? json(nullptr) : json(s.error);
    return out;
}

void answerJson(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void answerError(httplib::Response& res, int status, const std::string& message) {
    answerJson(res, json{{"error", message}}, status);
}

// The routes capture digits only, so what fails here is a number too large for an int: 99999999999
// is answered with 404, like an id that doesn't exist.
int idParam(const httplib::Request& req, size_t group) {
    const std::string text = req.matches[group];
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw ApiError(404, "no torrent with id " + text);
    return value;
}

// Runs an API call, turning its failures into their answers.
template <typename F> httplib::Server::Handler guarded(F call) {
    // The handler keeps its own copy of call, because the server runs it long after routes() has
    // returned.
    return [call](const httplib::Request& req, httplib::Response& res) {
        try {
            call(req, res);
        } catch (const ApiError& e) {
            answerError(res, e.status, e.what());
        } catch (const std::exception& e) {
            // A failure that carries no status of its own becomes a 500 with its message as the
            // JSON error.
            answerError(res, 500, e.what());
        }
    };
}

// Both ends are inclusive, as in the HTTP header, so the length is last - first + 1.
struct Range {
    int64_t first = 0;
    int64_t last = 0;
};

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range of a file of size bytes; none when it can't
// be served. Several ranges are not offered.
std::optional<Range> parseRange(const std::string& header, int64_t size, bool& valid) {
    // An empty result goes together with valid = false, for a header that doesn't parse as well as
    // for a range outside the file. For a file of 1000 bytes, "bytes=0-99" gives {0, 99},
    // "bytes=900-" gives {900, 999} and "bytes=-200" gives {800, 999}.
    valid = true;
    static const std::string unit = "bytes=";
    if (header.compare(0, unit.size(), unit) != 0 || header.find(',') != std::string::npos) {
        valid = false;
        return std::nullopt;
    }
    const std::string spec = header.substr(unit.size());
    const auto dash = spec.find('-');
    if (dash == std::string::npos) {
        valid = false;
        return std::nullopt;
    }
    // The whole text must be a number. The check for a negative value matters because "5--3"
    // splits into "5" and "-3", which from_chars would accept.
    auto number = [](const std::string& text, int64_t& out) {
        if (text.empty()) return false;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size() && out >= 0;
    };
    const std::string a = spec.substr(0, dash);
    const std::string b = spec.substr(dash + 1);
    int64_t first = 0;
    // Stays in place for the open form "bytes=a-", where b is empty and number() isn't called on
    // it.
    int64_t last = size - 1;
    if (a.empty()) {
        int64_t suffix = 0;
        if (!number(b, suffix) || suffix == 0 || size == 0) {
            valid = false;
            return std::nullopt;
        }
        // A suffix longer than the file means the whole file: 5000 of 1000 bytes gives max(0,
        // -4000) = 0.
        first = std::max<int64_t>(0, size - suffix);
    } else {
        if (!number(a, first) || (!b.empty() && !number(b, last))) {
            valid = false;
            return std::nullopt;
        }
        // For an empty file this refuses each start position, since first >= 0 holds for all of
        // them.
        if (first >= size || last < first) {
            valid = false;
            return std::nullopt;
        }
        // An end beyond the file is cut, not refused: "bytes=500-4000" of 1000 bytes gives {500,
        // 999}.
        last = std::min(last, size - 1);
    }
    return Range{first, last};
}

std::string mimeFor(const std::string& name) {
    // Only the name is lowered, so the suffixes passed in must be lower case; "Film.MKV" matches
    // ".mkv".
    auto ends = [&](const char* suffix) {
        const std::string s(suffix);
        if (name.size() < s.size()) return false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(name[name.size() - s.size() + i])) != s[i])
                return false;
        }
        return true;
    };
    if (ends(".mkv")) return "video/x-matroska";
    if (ends(".mp4") || ends(".m4v")) return "video/mp4";
    if (ends(".webm")) return "video/webm";
    if (ends(".ts") || ends(".m2ts")) return "video/mp2t";
    return "application/octet-stream";
}

} // namespace

// Lives on the heap behind ApiServer, so the server thread and the route lambdas can keep pointing
// at it. The thread must not be joinable any more when this is destroyed, or the program
// terminates; ApiServer's destructor calls stop for that.
struct ApiServer::Impl {
    Engine& engine;
    std::string token;
    httplib::Server server;
    std::thread thread;
    // Set by start before the server thread exists, so request threads read it without a lock.
    int port = 0;

    Impl(Engine& e, std::string t) : engine(e), token(std::move(t)) {}

    // Only this program may call: its token, our own Host, and never from a web page.
    bool allowed(const httplib::Request& req) const {
        // The header wins when both are present; a client that can't set headers passes the token
        // in the query. An empty token matches nothing.
        const std::string given = req.has_header("X-Trevo-Token") ? req.get_header_value("X-Trevo-Token")
                                                                  : req.get_param_value("token");
        if (given.size() != token.size() || given.empty()) return false;
        // Differences are collected over the full length instead of stopping at the first one, so
        // the time taken doesn't tell how many characters were right.
        unsigned diff = 0;
        for (size_t i = 0; i < token.size(); ++i)
            diff |= static_cast<unsigned>(given[i] ^ token[i]);
        if (diff != 0) return false;
        // The match is exact, port included: "localhost" with the right port is refused. This
        // stops a web page whose host name was pointed at 127.0.0.1.
        if (req.get_header_value("Host") != "127.0.0.1:" + std::to_string(port)) return false;
        return !req.has_header("Origin");
    }

    // Answers GET and HEAD, as the library sends HEAD requests to the Get handlers. Errors of
    // idParam, streamFile and openReader leave as exceptions for guarded to answer.
    void stream(const httplib::Request& req, httplib::Response& res) {
        const int id = idParam(req, 1);
        const int index = idParam(req, 2);
        const StreamFile file = engine.streamFile(id, index);
        res.set_header("Accept-Ranges", "bytes");
        // For an empty file this is {0, -1}, which gives length 0 below.
        Range range{0, file.size - 1};
        if (req.has_header("Range")) {
            bool valid = true;
            auto parsed = parseRange(req.get_header_value("Range"), file.size, valid);
            if (!parsed) {
                res.status = 416;
                // A 416 answer names the file's size, so the client can ask again with a range
                // that fits.
                res.set_header("Content-Range", "bytes */" + std::to_string(file.size));
                return;
            }
            range = *parsed;
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.last) + "/" + std::to_string(file.size));
        } else {
            res.status = 200;
        }
        // The library would cut the range again; this answer already is the range.
        const_cast<httplib::Request&>(req).ranges.clear();
        const int64_t length = range.last - range.first + 1;
        // Only an empty file asked for without a Range header gets here; parseRange returns at
        // least one byte or nothing.
        if (length <= 0) {
            res.set_content("", mimeFor(file.fileName));
            return;
        }
        if (req.method == "HEAD") {
            // Headers only: nothing waits for a piece.
            res.set_content_provider(static_cast<size_t>(length), mimeFor(file.fileName),
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        // The provider below shares ownership of the reader, so it lives until the library drops
        // the response, and its destructor then releases the torrent's deadlines.
        std::shared_ptr<StreamReader> reader = engine.openReader(id, index, range.first, range.last);
        const int64_t first = range.first;
        // The library calls the provider again and again with an offset that counts from the start
        // of the range, not of the file. For the range 1000-1999 the first call has offset 0 and
        // reads file byte 1000.
        res.set_content_provider(static_cast<size_t>(length), mimeFor(file.fileName),
                                 [reader, first](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Written from the piece the engine read, without a copy.
                                     const char* data = nullptr;
                                     size_t size = 0;
                                     // Polled by the reader while it waits for a piece, so a
                                     // client that hangs up frees this thread.
                                     const auto alive = [&sink] { return sink.is_writable(); };
                                     // This runs after the route handler has returned, outside
                                     // guarded's catch clauses, so an exception has to end here.
                                     try {
                                         if (!reader->read(first + static_cast<int64_t>(offset),
                                                           static_cast<int64_t>(std::min(length, kChunk)),
                                                           alive, data, size))
                                             return false;
                                     } catch (const std::exception&) {
                                         // The torrent went away under the reader: the stream ends.
                                         return false;
                                     }
                                     // data points into the piece held by the reader and has to be
                                     // written before the next read, which may let that piece go.
                                     return sink.write(data, size);
                                 });
    }

    void routes() {
        // Runs ahead of the route lookup, so an unauthorized caller gets 403 for unknown paths
        // too. Handled ends the request; Unhandled lets it go on to the routes.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (allowed(req)) return httplib::Server::HandlerResponse::Unhandled;
            answerError(res, 403, "forbidden");
            return httplib::Server::HandlerResponse::Handled;
        });
        server.Post(
            "/torrents", guarded([this](const httplib::Request& req, httplib::Response& res) {
                // A missing parameter reads as an empty string, so the body counts as a torrent
                // file unless is_url is exactly "true".
                const bool isUrl = req.get_param_value("is_url") == "true";
                const TorrentDetails d = engine.add(req.body, isUrl, req.get_param_value("output_folder"));
                answerJson(
                    res, json{{"id", d.id}, {"details", detailsJson(d)}, {"output_folder", d.outputFolder}});
            }));
        // A pattern has to match the whole path, so this one doesn't take the longer /stats/v1 or
        // /stream paths.
        server.Get(R"(/torrents/(\d+))", guarded([this](const httplib::Request& req, httplib::Response& res) {
                       answerJson(res, detailsJson(engine.details(idParam(req, 1))));
                   }));
        server.Get(R"(/torrents/(\d+)/stats/v1)",
                   guarded([this](const httplib::Request& req, httplib::Response& res) {
                       answerJson(res, statsJson(engine.stats(idParam(req, 1))));
                   }));
        server.Post(R"(/torrents/(\d+)/update_only_files)",
                    guarded([this](const httplib::Request& req, httplib::Response& res) {
                        const int id = idParam(req, 1);
                        // With exceptions off, bad JSON gives a discarded value, which is_object()
                        // turns into the 400 below.
                        const auto body = json::parse(req.body, nullptr, false);
                        if (!body.is_object() || !body.contains("only_files") ||
                            !body["only_files"].is_array())
                            throw ApiError(400, "the body must be an object with an array only_files");
                        std::vector<int> files;
                        for (const auto& v : body["only_files"]) {
                            // 1.5 and "1" are refused here. An empty array passes and deselects
                            // all files.
                            if (!v.is_number_integer()) throw ApiError(400, "only_files holds file indexes");
                            files.push_back(v.get<int>());
                        }
                        engine.updateOnlyFiles(id, files);
                        answerJson(res, json::object());
                    }));
        server.Post(R"(/torrents/(\d+)/forget)",
                    guarded([this](const httplib::Request& req, httplib::Response& res) {
                        // false doesn't always keep the data: Engine::remove also deletes it when
                        // the torrent was saved in the engine's own output folder.
                        engine.remove(idParam(req, 1), false);
                        answerJson(res, json::object());
                    }));
        server.Post(R"(/torrents/(\d+)/delete)",
                    guarded([this](const httplib::Request& req, httplib::Response& res) {
                        engine.remove(idParam(req, 1), true);
                        answerJson(res, json::object());
                    }));
        server.Get(
            R"(/torrents/(\d+)/stream/(\d+))",
            guarded([this](const httplib::Request& req, httplib::Response& res) { stream(req, res); }));
    }
};

ApiServer::ApiServer(Engine& engine, std::string token)
    : impl_(std::make_unique<Impl>(engine, std::move(token))) {}

// Joins the server thread before impl_ goes away, since that thread and the handlers work on it.
ApiServer::~ApiServer() {
    stop();
}

int ApiServer::start() {
    auto& s = impl_->server;
    // The library takes ownership of the pool and shuts it down when its listen loop ends.
    s.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    s.set_payload_max_length(kMaxBody);
    // A paused player stops reading for a while; its connection stays.
    s.set_write_timeout(120, 0);
    s.set_keep_alive_timeout(180);
    impl_->routes();
    // Binding is separate from listening so that the port is known, and stored for the Host check,
    // before the first request can be handled.
    impl_->port = s.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) return 0;
    impl_->thread = std::thread([&s] { s.listen_after_bind(); });
    // A stop asked for before the loop runs would be lost, and its join would never end.
    for (int i = 0; i < 5000 && !s.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!s.is_running()) {
        impl_->thread.detach();
        return 0;
    }
    return impl_->port;
}

void ApiServer::stop() {
    // Makes a second stop, or one without a successful start, do nothing.
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    // The listen loop returns only when its pool threads are done, so a stream still waiting for a
    // piece holds this join. Engine::shutdown beforehand lets such streams end.
    impl_->thread.join();
}

} // namespace trevo
