#pragma once

// The torrent engine behind the C functions: one libtorrent session, its alert thread and the
// torrents it knows by id. This header stays free of libtorrent's (heavy) headers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trevo {

struct EngineConfig {
    // Where torrents added without a folder of their own are written.
    std::string outputDir;
    // "socks5://[user:password@]host:port"; empty for a direct connection.
    std::string socksUrl;
    // A JSON object of libtorrent setting names and values laid over the defaults (tests only).
    std::string settingsJson;
};

// A failure of an API call with the status the local API answers.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
    int status;
};

struct FileEntry {
    // Pad files keep their place in the list, so that indexes stay the engine's.
    bool pad = false;
    std::vector<std::string> components;
    std::string name;
    int64_t length = 0;
};

struct TorrentDetails {
    int id = 0;
    std::string infoHash;
    std::string name;
    std::string outputFolder;
    // Empty until the metadata is known.
    std::vector<FileEntry> files;
};

struct TorrentStats {
    std::string state;
    int64_t progressBytes = 0;
    int64_t totalBytes = 0;
    bool finished = false;
    std::string error;
    // Verified bytes of each file (whole pieces that passed their check).
    std::vector<int64_t> fileProgress;
};

// One file of a torrent as a stream serves it.
struct StreamFile {
    int64_t size = 0;
    std::string fileName;
};

class StreamReader;

class Engine {
public:
    // Starts the session; throws std::runtime_error with the reason.
    explicit Engine(const EngineConfig& config);
    ~Engine();
    Engine(const Engine&) = delete;
    // Ends every wait of the readers, so that the server's threads can finish.
    void shutdown();
    Engine& operator=(const Engine&) = delete;

    // A second start: the new default folder and proxy. Throws when the proxy is refused.
    void reconfigure(const EngineConfig& config);
    // Throws std::runtime_error when the proxy is refused (a bad address, a refused login).
    void setSocksProxy(const std::string& url);

    TorrentDetails add(std::string_view body, bool isUrl, const std::string& outputFolder);
    TorrentDetails details(int id);
    TorrentStats stats(int id);
    void updateOnlyFiles(int id, const std::vector<int>& files);
    void remove(int id, bool deleteData);

    // The file's size; 404 for an unknown torrent or file, 409 before the metadata.
    StreamFile streamFile(int id, int fileIndex);
    // A reader of [start, end] of the file (a seek): the pieces it needs first get deadlines.
    std::unique_ptr<StreamReader> openReader(int id, int fileIndex, int64_t start, int64_t end);

    struct State;

private:
    std::shared_ptr<State> state_;
};

class StreamReader {
public:
    StreamReader(std::shared_ptr<Engine::State> state, int id, int fileIndex, int64_t start, int64_t end);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Verified bytes at offset (of the file), at most maxBytes, left where the engine read them
    // (valid until this reader's next read); waits for them in short slices while alive() holds.
    // False when the torrent went away, the engine stops or alive() failed.
    bool read(int64_t offset, int64_t maxBytes, const std::function<bool()>& alive, const char*& data,
              size_t& size);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace trevo
