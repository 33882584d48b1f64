/*
 * Runs a libtorrent session and hands the bytes of its torrents to blocking readers. Torrents are
 * added with no file wanted; updateOnlyFiles or a new StreamReader picks files and lets a waiting
 * torrent join the swarm. One thread takes libtorrent's alerts, fills the piece slots that readers
 * asked for, raises a generation counter and wakes the waiters. Engine and readers share State,
 * whose mu guards the torrent table, the pending reads and the stop flag. shutdown ends the
 * readers' waits and comes before anything that waits for those readers.
 */
#include "engine.h"

#include "socks_url.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/load_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace lt = libtorrent;

namespace trevo {

namespace {

using namespace std::chrono_literals;

// The read-ahead aims at 24 MiB; the StreamReader constructor turns it into a count of pieces
// within the two bounds below.
constexpr int64_t kReadAheadBytes = 24LL << 20;
constexpr int64_t kReadAheadMin = 16LL << 20;
constexpr int64_t kReadAheadMax = 32LL << 20;

std::string hexOf(const lt::sha1_hash& hash) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (char c : hash.to_string()) {
        // char may be signed, and a negative value would index before the digits; the cast turns
        // byte 0xf3 into "f3".
        const auto b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            // Empty parts are dropped: "Pack//S01/e1.mkv" gives Pack, S01 and e1.mkv.
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// A torrent whose files are links, absolute or climbing out of its folder is not written.
std::string refusalOf(const lt::file_storage& files) {
    // The result is the reason for the first file refused, or an empty string when the torrent may
    // be written.
    for (const lt::file_index_t i : files.file_range()) {
        if (files.pad_file_at(i)) continue;
        if (files.file_flags(i) & lt::file_storage::flag_symlink) return "the torrent holds a symbolic link";
        const std::string path = files.file_path(i);
        if (path.empty() || path.front() == '/' || path.front() == '\\')
            return "the torrent holds an absolute path";
        for (const auto& part : splitPath(path)) {
            // Whole parts are compared, so "a/../b" is refused while a name like "a..b" passes.
            if (part == "..") return "the torrent holds a path outside its folder";
        }
    }
    return {};
}

lt::settings_pack settingsFor(const std::string& json, const std::optional<SocksUrl>& proxy) {
    // Starting from a full set of defaults matters when settings are applied again: without a
    // proxy, DHT and the other features switched off for one return to their defaults or to the
    // JSON's values.
    lt::settings_pack pack = lt::default_settings();
    pack.set_bool(lt::settings_pack::ssrf_mitigation, true);
    pack.set_bool(lt::settings_pack::validate_https_trackers, true);
    // A torrent waiting for its file choice counts as finished; its seeds must stay.
    pack.set_bool(lt::settings_pack::close_redundant_connections, false);
    // piece_progress reports finished pieces, which is what wakes a reader waiting in
    // StreamReader::read ahead of its one-second timeout.
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::status | lt::alert_category::error |
                                                    lt::alert_category::storage |
                                                    lt::alert_category::piece_progress);
    // The JSON may replace the values set above, but the proxy part below is written after it and
    // wins.
    if (!json.empty()) {
        const auto doc = nlohmann::json::parse(json, nullptr, false);
        if (!doc.is_object()) throw std::runtime_error("the engine's settings are no JSON object");
        for (const auto& [name, value] : doc.items()) {
            const int key = lt::setting_by_name(name);
            if (key < 0) throw std::runtime_error("unknown engine setting " + name);
            // A setting's type is encoded in the high bits of its key, so the value can be checked
            // before it is stored.
            switch (key & lt::settings_pack::type_mask) {
            case lt::settings_pack::string_type_base:
                if (!value.is_string()) throw std::runtime_error("engine setting " + name + " takes a text");
                pack.set_str(key, value.get<std::string>());
                break;
            case lt::settings_pack::int_type_base:
                if (!value.is_number_integer())
                    throw std::runtime_error("engine setting " + name + " takes a number");
                pack.set_int(key, value.get<int>());
                break;
            default:
                if (!value.is_boolean())
                    throw std::runtime_error("engine setting " + name + " takes true or false");
                pack.set_bool(key, value.get<bool>());
            }
        }
    }
    if (proxy) {
        // An address without a user name selects SOCKS5 without login.
        pack.set_int(lt::settings_pack::proxy_type,
                     proxy->user.empty() ? lt::settings_pack::socks5 : lt::settings_pack::socks5_pw);
        pack.set_str(lt::settings_pack::proxy_hostname, proxy->host);
        pack.set_int(lt::settings_pack::proxy_port, proxy->port);
        pack.set_str(lt::settings_pack::proxy_username, proxy->user);
        pack.set_str(lt::settings_pack::proxy_password, proxy->password);
        pack.set_bool(lt::settings_pack::proxy_peer_connections, true);
        pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
        // Host names go to the proxy for resolving, so they cause no lookups from this machine.
        pack.set_bool(lt::settings_pack::proxy_hostnames, true);
        // A TCP-only SOCKS5 proxy carries none of these; they would go around it.
        pack.set_bool(lt::settings_pack::enable_dht, false);
        pack.set_bool(lt::settings_pack::enable_lsd, false);
        pack.set_bool(lt::settings_pack::enable_upnp, false);
        pack.set_bool(lt::settings_pack::enable_natpmp, false);
        pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
        pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    } else {
        // Written out so that a proxy_type in the JSON has no effect without a proxy given here.
        pack.set_int(lt::settings_pack::proxy_type, lt::settings_pack::none);
    }
    return pack;
}

// No value means a direct connection. An address that fails to parse or to pass the probe throws,
// so a caller can't mistake it for "no proxy".
std::optional<SocksUrl> checkedProxy(const std::string& url) {
    if (url.empty()) return std::nullopt;
    auto proxy = parseSocksUrl(url);
    if (!proxy) throw std::runtime_error("the SOCKS5 proxy address is not valid");
    probeSocksLogin(*proxy); // throws with the reason, never with the password
    return proxy;
}

// The answer to one read_piece call, filled by the alert thread under mu. ready is set for a
// failed read too, so that the waiter wakes; failed then tells the two apart.
struct PieceSlot {
    bool ready = false;
    bool failed = false;
    // Shares libtorrent's buffer instead of copying it, so the bytes live as long as a slot refers
    // to them.
    boost::shared_array<char> data;
    int size = 0;
};

struct Entry {
    lt::torrent_handle handle;
    std::string hash;
    // Set when the metadata showed files the engine won't write.
    std::string refusal;
    // Open StreamReaders on this torrent; the last to close clears the piece deadlines.
    int readers = 0;
    // Added with its metadata and kept off the swarm until a file is wanted: with nothing
    // wanted it would tell every peer it only uploads, and seeds drop such peers and keep away
    // for a minute.
    bool awaitingChoice = false;
};

// Under mu.
void joinSwarm(Entry& e) {
    // Only a torrent held back by add is started here. A magnet refused later has this flag unset,
    // so it stays paused.
    if (!e.awaitingChoice) return;
    e.awaitingChoice = false;
    e.handle.set_flags(lt::torrent_flags::auto_managed);
    e.handle.resume();
}

} // namespace

struct Engine::State {
    std::string outputDir;
    std::string settingsJson;
    std::unique_ptr<lt::session> session;

    // Guards the folder, the flags and the maps below. It isn't recursive, so code holding it must
    // not call Engine methods that lock it themselves.
    std::mutex mu;
    std::condition_variable cv;
    // Raised after each batch of alerts and each removal. A waiter remembers the value it saw, so
    // a change between its check and its wait isn't lost.
    uint64_t generation = 0;
    bool stopping = false;
    std::map<int, Entry> torrents;
    // Entries stay after a removal, so a torrent added again gets its former id.
    std::map<std::string, int> ids;
    // Starts at 1 because idOf returns 0 for an unknown torrent.
    int nextId = 1;
    // Keyed by torrent id and piece. Several readers may wait for one piece, and the weak pointers
    // let the slot of a closed reader simply expire.
    std::map<std::pair<int, int>, std::vector<std::weak_ptr<PieceSlot>>> reads;

    // Kept apart from mu because libtorrent's own thread takes it in the notify callback. Holders
    // of mu make calls that wait for that thread, so taking mu there could lock both up.
    std::mutex alertMu;
    std::condition_variable alertCv;
    bool alertsPending = false;
    bool alertStop = false;
    std::thread alertThread;

    // Under mu.
    Entry& entry(int id) {
        auto it = torrents.find(id);
        if (it == torrents.end()) throw ApiError(404, "no torrent with id " + std::to_string(id));
        return it->second;
    }
    int idOf(const lt::torrent_handle& handle) {
        for (auto& [id, e] : torrents) {
            if (e.handle == handle) return id;
        }
        return 0;
    }

    void runAlerts() {
        std::vector<lt::alert*> alerts;
        for (;;) {
            {
                std::unique_lock lock(alertMu);
                alertCv.wait(lock, [&] { return alertsPending || alertStop; });
                if (alertStop) return;
                // Cleared before the alerts are popped: one that arrives during the pop sets it
                // again and causes another round.
                alertsPending = false;
            }
            // The alert pointers are valid until the next pop_alerts, so the batch is worked
            // through completely before the loop goes round.
            session->pop_alerts(&alerts);
            std::lock_guard lock(mu);
            for (lt::alert* a : alerts) {
                try {
                    handle(a);
                } catch (const std::exception&) {
                    // A torrent removed meanwhile: its alert has nothing left to update.
                }
            }
            // Done for each batch, even when handle ignored its alerts: a finished piece has no
            // branch there, and readers check have_piece again after this wake-up.
            ++generation;
            cv.notify_all();
        }
    }

    // Runs on the alert thread with mu held.
    void handle(lt::alert* a) {
        if (auto* read = lt::alert_cast<lt::read_piece_alert>(a)) {
            const int id = idOf(read->handle);
            auto it = reads.find({id, static_cast<int>(read->piece)});
            if (it == reads.end()) return;
            // One answer serves all the waiters for the piece. A second answer for it then finds
            // no entry and is dropped.
            for (auto& weak : it->second) {
                if (auto slot = weak.lock()) {
                    slot->ready = true;
                    slot->failed = static_cast<bool>(read->error);
                    slot->data = read->buffer;
                    slot->size = read->size;
                }
            }
            reads.erase(it);
        } else if (auto* meta = lt::alert_cast<lt::metadata_received_alert>(a)) {
            const int id = idOf(meta->handle);
            if (id == 0) return;
            auto info = meta->handle.torrent_file();
            if (!info) return;
            // A magnet link's files are known only now, so the check that add makes for torrent
            // files happens here.
            const std::string refusal = refusalOf(info->files());
            if (!refusal.empty()) {
                auto& e = torrents[id];
                e.refusal = refusal;
                // The flag goes first; an auto-managed torrent could be resumed by libtorrent
                // after the pause.
                e.handle.unset_flags(lt::torrent_flags::auto_managed);
                e.handle.pause();
                e.handle.prioritize_files(
                    std::vector<lt::download_priority_t>(info->num_files(), lt::dont_download));
            }
        }
    }
};

Engine::Engine(const EngineConfig& config) : state_(std::make_shared<State>()) {
    state_->outputDir = config.outputDir;
    state_->settingsJson = config.settingsJson;
    // Done before a session exists, so a bad proxy fails the construction without a connection
    // made around it.
    const auto proxy = checkedProxy(config.socksUrl);
    lt::session_params params(settingsFor(config.settingsJson, proxy));
    // Written before it is reported: a piece that passed its check is on disk.
    params.disk_io_constructor = lt::posix_disk_io_constructor;
    state_->session = std::make_unique<lt::session>(std::move(params));
    // The callback and the thread use a plain pointer; ~Engine joins the thread and replaces the
    // callback while state_ still holds the object.
    State* s = state_.get();
    s->session->set_alert_notify([s] {
        std::lock_guard lock(s->alertMu);
        s->alertsPending = true;
        s->alertCv.notify_one();
    });
    s->alertThread = std::thread([s] { s->runAlerts(); });
}

// Sets the flag and wakes the readers but doesn't wait for them. Calling it again is harmless.
void Engine::shutdown() {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
    state_->cv.notify_all();
}

Engine::~Engine() {
    shutdown();
    {
        std::lock_guard lock(state_->alertMu);
        state_->alertStop = true;
        state_->alertCv.notify_one();
    }
    // Joined before the session goes, because runAlerts pops from it.
    state_->alertThread.join();
    // Closing the session can still raise alerts, and nobody handles them any more.
    state_->session->set_alert_notify([] {});
    state_->session.reset();
}

void Engine::reconfigure(const EngineConfig& config) {
    // The proxy comes first: if it is refused, the exception leaves the output folder as it was.
    // Torrents already added keep their folder.
    setSocksProxy(config.socksUrl);
    std::lock_guard lock(state_->mu);
    state_->outputDir = config.outputDir;
}

void Engine::setSocksProxy(const std::string& url) {
    std::optional<SocksUrl> proxy;
    try {
        proxy = checkedProxy(url);
    } catch (...) {
        // Neither direct nor on the old proxy: nothing moves until a proxy is taken.
        state_->session->pause();
        throw;
    }
    // The full set of settings is built again from the stored JSON. The resume also ends a pause
    // left by an earlier refused proxy.
    state_->session->apply_settings(settingsFor(state_->settingsJson, proxy));
    state_->session->resume();
}

TorrentDetails Engine::add(std::string_view body, bool isUrl, const std::string& outputFolder) {
    lt::add_torrent_params params;
    if (isUrl) {
        lt::error_code ec;
        params = lt::parse_magnet_uri(std::string(body), ec);
        if (ec) throw ApiError(400, "not a magnet link: " + ec.message());
    } else {
        try {
            params =
                lt::load_torrent_buffer(lt::span<const char>(body.data(), static_cast<long>(body.size())));
        } catch (const std::exception& e) {
            throw ApiError(400, std::string("not a torrent file: ") + e.what());
        }
        const std::string refusal = refusalOf(params.ti->files());
        if (!refusal.empty()) throw ApiError(400, "refused: " + refusal);
    }
    std::string folder;
    {
        // Copied under the lock because reconfigure may change the folder meanwhile.
        std::lock_guard lock(state_->mu);
        folder = outputFolder.empty() ? state_->outputDir : outputFolder;
    }
    if (folder.empty() || folder.front() != '/')
        throw ApiError(400, "the output folder must be an absolute path");
    params.save_path = folder;
    // Nothing is fetched before the program picks its file: a pack's other episodes stay away.
    params.flags |= lt::torrent_flags::default_dont_download;
    // Only a torrent file brings its metadata along. A magnet link has to join the swarm at once
    // to fetch it.
    const bool awaitingChoice = params.ti != nullptr;
    if (awaitingChoice) {
        params.flags |= lt::torrent_flags::paused;
        params.flags &= ~lt::torrent_flags::auto_managed;
    }
    // Taken here because params is moved into the session below.
    const lt::info_hash_t hashes = params.ti ? params.ti->info_hashes() : params.info_hashes;
    const std::string hash = hexOf(hashes.get_best());

    int id = 0;
    {
        // Held across the lookup and the add, so two requests for the same torrent can't both add
        // it.
        std::lock_guard lock(state_->mu);
        auto existing = state_->session->find_torrent(hashes.get_best());
        if (existing.is_valid()) {
            // A torrent already present keeps its folder and file choice; the caller just gets its
            // id.
            id = state_->idOf(existing);
        }
        if (id == 0) {
            lt::error_code ec;
            lt::torrent_handle handle = state_->session->add_torrent(std::move(params), ec);
            if (ec) throw ApiError(400, "the torrent was not added: " + ec.message());
            auto known = state_->ids.find(hash);
            // A torrent that had id 3 before it was forgotten is given 3 again; a new one takes
            // the next free number.
            id = known != state_->ids.end() ? known->second : state_->nextId++;
            state_->ids[hash] = id;
            state_->torrents[id] = Entry{handle, hash, {}, 0, awaitingChoice};
        }
    }
    return details(id);
}

TorrentDetails Engine::details(int id) {
    lt::torrent_handle handle;
    TorrentDetails out;
    {
        // The lock covers only the copying of the entry's fields; the calls that wait for
        // libtorrent are made without it, so they don't hold up others.
        std::lock_guard lock(state_->mu);
        auto& e = state_->entry(id);
        handle = e.handle;
        out.infoHash = e.hash;
    }
    out.id = id;
    const auto st = handle.status(lt::torrent_handle::query_name | lt::torrent_handle::query_save_path);
    out.name = st.name;
    out.outputFolder = st.save_path;
    // Until a magnet's metadata arrives there is no info, and the file list stays empty.
    if (auto info = handle.torrent_file()) {
        const auto& files = info->files();
        for (const lt::file_index_t i : files.file_range()) {
            FileEntry f;
            f.pad = files.pad_file_at(i);
            if (!f.pad) {
                f.name = files.file_path(i);
                f.components = splitPath(f.name);
                f.length = files.file_size(i);
            }
            // Pad files are added as well, with just their mark, to keep list position and file
            // index equal.
            out.files.push_back(std::move(f));
        }
    }
    return out;
}

TorrentStats Engine::stats(int id) {
    lt::torrent_handle handle;
    std::string refusal;
    {
        std::lock_guard lock(state_->mu);
        auto& e = state_->entry(id);
        handle = e.handle;
        refusal = e.refusal;
    }
    const auto st = handle.status();
    TorrentStats out;
    // A torrent that is paused but auto-managed is only queued by libtorrent and doesn't count as
    // paused.
    const bool paused =
        (st.flags & lt::torrent_flags::paused) && !(st.flags & lt::torrent_flags::auto_managed);
    // Tested first, because a refused torrent is paused as well and would otherwise hide its
    // reason.
    if (st.errc || !refusal.empty()) {
        out.state = "error";
    } else if (paused) {
        out.state = "paused";
    } else if (!st.has_metadata || st.state == lt::torrent_status::checking_files ||
               st.state == lt::torrent_status::checking_resume_data ||
               st.state == lt::torrent_status::downloading_metadata) {
        out.state = "initializing";
    } else {
        out.state = "live";
    }
    out.progressBytes = st.total_wanted_done;
    out.totalBytes = st.total_wanted;
    out.finished = st.is_finished;
    out.error = !refusal.empty() ? "refused: " + refusal : (st.errc ? st.errc.message() : std::string());
    // Counts whole pieces that passed their check, not the blocks of pieces under way.
    if (st.has_metadata) out.fileProgress = handle.file_progress(lt::torrent_handle::piece_granularity);
    return out;
}

void Engine::updateOnlyFiles(int id, const std::vector<int>& files) {
    lt::torrent_handle handle;
    {
        std::lock_guard lock(state_->mu);
        handle = state_->entry(id).handle;
    }
    auto info = handle.torrent_file();
    if (!info) throw ApiError(409, "the torrent is initializing: its metadata has not arrived");
    // The list replaces the earlier selection: each file not named in it goes back to
    // dont_download.
    std::vector<lt::download_priority_t> priorities(info->num_files(), lt::dont_download);
    for (int index : files) {
        // All indexes are checked before priorities are applied, so one bad index leaves the
        // selection unchanged.
        if (index < 0 || index >= info->num_files())
            throw ApiError(400, "no file with index " + std::to_string(index));
        if (!info->files().pad_file_at(lt::file_index_t(index))) priorities[index] = lt::default_priority;
    }
    handle.prioritize_files(priorities);
    // The storage applies priorities later; a stats call after this answer must see them.
    for (int i = 0; i < 5000 && handle.get_file_priorities() != priorities; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // With nothing wanted, because the list was empty or held only pad files, the torrent isn't
    // let into the swarm.
    if (std::none_of(priorities.begin(), priorities.end(),
                     [](lt::download_priority_t p) { return p != lt::dont_download; }))
        return;
    std::lock_guard lock(state_->mu);
    // The lock was released during the wait, so the torrent may be gone; that is no error here.
    auto it = state_->torrents.find(id);
    if (it != state_->torrents.end()) joinSwarm(it->second);
}

void Engine::remove(int id, bool deleteData) {
    std::lock_guard lock(state_->mu);
    auto& e = state_->entry(id);
    // A forgotten stream leaves nothing behind in the stream folder.
    const auto st = e.handle.status(lt::torrent_handle::query_save_path);
    const bool inStreamFolder = st.save_path == state_->outputDir;
    lt::remove_flags_t flags{};
    if (deleteData || inStreamFolder) flags = lt::session::delete_files;
    // The handle is used before the erase, which ends the life of e.
    state_->session->remove_torrent(e.handle, flags);
    state_->torrents.erase(id);
    // Readers of this torrent wake, no longer find its id and end their streams.
    state_->generation++;
    state_->cv.notify_all();
}

StreamFile Engine::streamFile(int id, int fileIndex) {
    lt::torrent_handle handle;
    {
        std::lock_guard lock(state_->mu);
        handle = state_->entry(id).handle;
    }
    auto info = handle.torrent_file();
    if (!info) throw ApiError(409, "the torrent is initializing: its metadata has not arrived");
    const auto& files = info->files();
    // A pad file is treated as absent, in line with the null it has in the file list.
    if (fileIndex < 0 || fileIndex >= files.num_files() || files.pad_file_at(lt::file_index_t(fileIndex)))
        throw ApiError(404, "no file with index " + std::to_string(fileIndex));
    return StreamFile{files.file_size(lt::file_index_t(fileIndex)),
                      std::string(files.file_name(lt::file_index_t(fileIndex)))};
}

std::unique_ptr<StreamReader> Engine::openReader(int id, int fileIndex, int64_t start, int64_t end) {
    // Called for its checks alone: it throws when the metadata is missing or the index is wrong,
    // and the StreamReader constructor relies on both.
    streamFile(id, fileIndex);
    return std::make_unique<StreamReader>(state_, id, fileIndex, start, end);
}

struct StreamReader::Impl {
    // Keeps the shared state alive for a reader that outlives the Engine.
    std::shared_ptr<Engine::State> state;
    int id = 0;
    lt::torrent_handle handle;
    int64_t fileOffset = 0;
    int64_t fileSize = 0;
    int pieceLength = 0;
    int firstPiece = 0;
    int lastPiece = 0;
    int windowPieces = 1;
    // The last piece given a deadline.
    int armedUntil = -1;
    // The piece whose bytes current holds, or -1 for none. Pointers handed out by read point into
    // current.
    int currentPiece = -1;
    std::shared_ptr<PieceSlot> current;
    int prefetchPiece = -1;
    std::shared_ptr<PieceSlot> prefetch;

    // Pieces run across file borders, so the file's offset in the torrent counts. With offset
    // 5,000,000 and pieces of 4,194,304 bytes, file byte 4,000,000 lies in piece 9,000,000 /
    // 4,194,304 = 2.
    int pieceAt(int64_t fileByte) const { return static_cast<int>((fileOffset + fileByte) / pieceLength); }

    void arm(int from) {
        const int until = std::min(lastPiece, from + windowPieces);
        // Pieces armed before are skipped. With a window of 6 and armedUntil 10, arm(10) gives
        // pieces 11 to 16 deadlines of 140 to 340 ms, and arm(11) then adds just piece 17.
        for (int p = std::max(from, armedUntil + 1); p <= until; ++p) {
            handle.set_piece_deadline(lt::piece_index_t(p), 100 + 40 * (p - from));
        }
        armedUntil = std::max(armedUntil, until);
    }

    // Asks for a piece's verified bytes; the alert thread fills the slot. Under mu.
    std::shared_ptr<PieceSlot> request(int piece) {
        auto slot = std::make_shared<PieceSlot>();
        // Registered before the read is asked for, so the answer finds the slot. The caller has to
        // keep the returned pointer, as the map holds only a weak one.
        state->reads[{id, piece}].push_back(slot);
        handle.read_piece(lt::piece_index_t(piece));
        return slot;
    }
};

StreamReader::StreamReader(std::shared_ptr<Engine::State> state, int id, int fileIndex, int64_t start,
                           int64_t end)
    : impl_(std::make_unique<Impl>()) {
    impl_->state = std::move(state);
    impl_->id = id;
    std::lock_guard lock(impl_->state->mu);
    // Throws the 404 if the torrent was removed after openReader's check.
    auto& e = impl_->state->entry(id);
    e.readers++;
    impl_->handle = e.handle;
    auto info = e.handle.torrent_file();
    const auto& files = info->files();
    const lt::file_index_t fi(fileIndex);
    // A file being watched is wanted, whatever was selected before.
    if (e.handle.file_priority(fi) == lt::dont_download) e.handle.file_priority(fi, lt::default_priority);
    joinSwarm(e);
    impl_->fileOffset = files.file_offset(fi);
    impl_->fileSize = files.file_size(fi);
    impl_->pieceLength = info->piece_length();
    const int64_t pieceLength = impl_->pieceLength;
    // Pieces of 4 MiB give 24 / 4 = 6. Raising the lower bound to the piece length keeps the count
    // from reaching 0: pieces of 32 MiB give 32 / 32 = 1, not 24 / 32.
    impl_->windowPieces = static_cast<int>(
        std::clamp(kReadAheadBytes, std::max(kReadAheadMin, pieceLength), kReadAheadMax) / pieceLength);
    impl_->firstPiece = impl_->pieceAt(0);
    // The max keeps an empty file from asking for byte -1.
    impl_->lastPiece = impl_->pieceAt(std::max<int64_t>(0, impl_->fileSize - 1));
    // A seek: the new position's pieces come before whatever an earlier reader wanted.
    impl_->handle.clear_piece_deadlines();
    const int startPiece =
        impl_->pieceAt(std::clamp<int64_t>(start, 0, std::max<int64_t>(0, impl_->fileSize - 1)));
    const int endPiece =
        impl_->pieceAt(std::clamp<int64_t>(end, 0, std::max<int64_t>(0, impl_->fileSize - 1)));
    (void)endPiece;
    impl_->handle.set_piece_deadline(lt::piece_index_t(startPiece), 0);
    // Players read a file's end early (indexes, cues), right after its start; a seek wants only
    // its own pieces.
    if (startPiece == impl_->firstPiece) {
        impl_->handle.set_piece_deadline(lt::piece_index_t(impl_->lastPiece), 50);
        // Skipped in a short file where this would be the start piece, whose more urgent deadline
        // must stay.
        if (impl_->lastPiece - 1 > startPiece)
            impl_->handle.set_piece_deadline(lt::piece_index_t(impl_->lastPiece - 1), 75);
    }
    // The read-ahead follows once the first piece is in: ahead of it, it would share the peers
    // with the piece the player waits for.
    impl_->armedUntil = startPiece;
}

StreamReader::~StreamReader() {
    std::lock_guard lock(impl_->state->mu);
    auto it = impl_->state->torrents.find(impl_->id);
    // After a removal or a shutdown the handle is left alone.
    if (it == impl_->state->torrents.end() || impl_->state->stopping) return;
    try {
        // While other readers are open, the deadlines stay, since they may be theirs.
        if (--it->second.readers == 0) it->second.handle.clear_piece_deadlines();
    } catch (const std::exception&) {
    }
}

// Gives a pointer into the current piece and at most the rest of that piece, so callers loop.
// False ends the stream: shutdown, removal, a closed client or a failed read. True with size 0
// means the offset is at or past the file's end. The pointer holds until a read enters another
// piece or the reader is destroyed.
bool StreamReader::read(int64_t offset, int64_t maxBytes, const std::function<bool()>& alive,
                        const char*& data, size_t& size) {
    Impl& r = *impl_;
    Engine::State& s = *r.state;
    data = nullptr;
    size = 0;
    if (offset >= r.fileSize || maxBytes <= 0) return true;
    const int piece = r.pieceAt(offset);
    std::unique_lock lock(s.mu);
    // Reads shared state, so it is called with the lock held.
    auto gone = [&] { return s.stopping || s.torrents.find(r.id) == s.torrents.end(); };
    // Further reads in the same piece skip all the waiting: a 4 MiB piece sent in 1 MiB parts
    // waits once.
    if (piece != r.currentPiece) {
        if (gone()) return false;
        // A jump within the reader: its piece first.
        if (piece > r.armedUntil) r.handle.set_piece_deadline(lt::piece_index_t(piece), 0);
        // Only pieces that passed their check are read.
        for (;;) {
            // Taken before the lock is released, so a piece that finishes after have_piece
            // answered ends the wait below at once.
            const uint64_t seen = s.generation;
            // have_piece waits for libtorrent's thread and alive looks at the socket; neither
            // should hold up the alert thread, which needs mu.
            lock.unlock();
            const bool have = r.handle.have_piece(lt::piece_index_t(piece));
            const bool writable = alive();
            lock.lock();
            if (gone() || !writable) return false;
            if (have) break;
            // The one-second limit makes the loop ask alive again even when no alerts come in.
            s.cv.wait_for(lock, 1s, [&] { return s.generation != seen || s.stopping; });
        }
        r.arm(piece);
        // The prefetched slot may not be filled yet; the loop below waits for it as for a fresh
        // request.
        if (r.prefetchPiece == piece && r.prefetch && !r.prefetch->failed) {
            r.current = std::move(r.prefetch);
        } else {
            r.current = r.request(piece);
        }
        r.prefetch.reset();
        r.prefetchPiece = -1;
        r.currentPiece = piece;
        while (!r.current->ready) {
            if (gone()) return false;
            lock.unlock();
            const bool writable = alive();
            lock.lock();
            if (!writable) return false;
            s.cv.wait_for(lock, 1s, [&] { return r.current->ready || s.stopping; });
        }
        if (r.current->failed) {
            // Forgets the piece, so a later read asks for it again instead of using the failed
            // slot.
            r.currentPiece = -1;
            return false;
        }
        // The next piece is read while this one goes out.
        const int next = piece + 1;
        if (next <= r.lastPiece) {
            lock.unlock();
            const bool have = r.handle.have_piece(lt::piece_index_t(next));
            lock.lock();
            // Only a piece already present is asked for; reading one that is missing would just
            // bring back an error.
            if (have && !gone()) {
                r.prefetch = r.request(next);
                r.prefetchPiece = next;
            }
        }
    }
    const int64_t pieceStart = static_cast<int64_t>(piece) * r.pieceLength;
    // Continuing the example at pieceAt, piece 2 starts at 8,388,608, so file byte 4,000,000 is at
    // 611,392 within it.
    const int64_t inPiece = r.fileOffset + offset - pieceStart;
    // The last limit matters in the file's final piece, which may also hold the start of the next
    // file.
    const int64_t take =
        std::min({static_cast<int64_t>(r.current->size) - inPiece, maxBytes, r.fileSize - offset});
    if (take <= 0) return false;
    data = r.current->data.get() + inPiece;
    size = static_cast<size_t>(take);
    return true;
}

} // namespace trevo
