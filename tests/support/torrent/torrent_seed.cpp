/*
 * Writes files to disk, makes a v1 torrent of them and seeds it from a libtorrent session bound to
 * 127.0.0.1. The constructor does the disk and hashing work, so infoHash(), and magnet() without a
 * peer, work before start(). start() opens the session and waits for a listening port, which
 * port() and magnet() with a peer then report.
 */
#include "torrent_seed.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hex.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace lt = libtorrent;
namespace fs = std::filesystem;

namespace zelv::test {

// session stays null until start(), so port() and incomingPeers() test it first and give 0; info
// is set by the constructor.
struct TorrentSeed::Session {
    std::unique_ptr<lt::session> session;
    std::shared_ptr<lt::torrent_info> info;
    int incoming = 0;
};

// A xorshift generator, so equal arguments give equal bytes, and a longer result begins with the
// shorter one. Seed 0 starts at x = 1, as a state of zero would stay zero; the first round turns 1
// into 8193 and then 270369 (0x42021), so the first byte is 0x21.
std::string seedBytes(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x & 0xff);
    }
    return out;
}

TorrentSeed::TorrentSeed(const std::string& folder, const std::string& name,
                         const std::vector<SeedFile>& files, SeedOptions options)
    : root_(folder), uploadRateLimit_(options.uploadRateLimit), session_(std::make_unique<Session>()) {
    for (const auto& f : files) {
        const fs::path path = fs::path(folder) / f.path;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before add_files() and set_piece_hashes() read the folder.
        std::ofstream(path, std::ios::binary) << f.bytes;
    }
    lt::file_storage storage;
    lt::create_flags_t flags = lt::create_torrent::v1_only;
    if (options.padFiles) flags |= lt::create_torrent::canonical_files;
    if (options.symlinks) flags |= lt::create_torrent::symlinks;
    // Takes in only what lies at folder/name, so a path in files has to begin with name to be part
    // of the torrent.
    lt::add_files(storage, (fs::path(folder) / name).string(), flags);
    lt::create_torrent maker(storage, options.pieceSize, flags);
    if (!options.tracker.empty()) maker.add_tracker(options.tracker);
    lt::set_piece_hashes(maker, folder);
    std::vector<char> buffer;
    lt::bencode(std::back_inserter(buffer), maker.generate());
    torrent_.assign(buffer.begin(), buffer.end());
    session_->info = std::make_shared<lt::torrent_info>(
        lt::span<const char>(buffer.data(), long(buffer.size())), lt::from_span);
}

TorrentSeed::~TorrentSeed() = default;

bool TorrentSeed::start() {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_ip_notifier, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // incoming_connection_alert belongs to the peer category; without it incomingPeers() would
    // stay at 0.
    pack.set_int(lt::settings_pack::alert_mask,
                 lt::alert_category::status | lt::alert_category::error | lt::alert_category::peer);
    if (uploadRateLimit_ > 0) pack.set_int(lt::settings_pack::upload_rate_limit, uploadRateLimit_);
    session_->session = std::make_unique<lt::session>(lt::session_params(pack));
    // libtorrent lets peers on the local network past the rate limits; these peers are all on
    // 127.0.0.1, so a limited seed puts every address in the limited class.
    if (uploadRateLimit_ > 0) {
        lt::ip_filter classes;
        classes.add_rule(lt::make_address_v4("0.0.0.0"), lt::make_address_v4("255.255.255.255"),
                         1u << static_cast<std::uint32_t>(lt::session::global_peer_class_id));
        session_->session->set_peer_class_filter(classes);
    }
    lt::add_torrent_params params;
    params.ti = session_->info;
    params.save_path = root_;
    // Seed mode takes the files as complete without checking them first. Clearing the next two
    // flags starts the torrent at once instead of leaving it to libtorrent's queue.
    params.flags |= lt::torrent_flags::seed_mode;
    params.flags &= ~lt::torrent_flags::auto_managed;
    params.flags &= ~lt::torrent_flags::paused;
    lt::error_code ec;
    session_->session->add_torrent(std::move(params), ec);
    if (ec) return false;
    // Listening is reported by an alert; nothing else is waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (session_->session->wait_for_alert(std::chrono::seconds(1))) {
            std::vector<lt::alert*> alerts;
            session_->session->pop_alerts(&alerts);
            for (auto* a : alerts) {
                if (lt::alert_cast<lt::listen_succeeded_alert>(a)) return port() > 0;
                if (lt::alert_cast<lt::listen_failed_alert>(a)) return false;
            }
        }
        if (port() > 0) return true;
    }
    return false;
}

int TorrentSeed::incomingPeers() {
    if (!session_->session) return 0;
    std::vector<lt::alert*> alerts;
    // Popping empties the queue, so new connections are added to a running total: two before the
    // first call and one more before the second give 2, then 3.
    session_->session->pop_alerts(&alerts);
    for (auto* a : alerts) {
        if (lt::alert_cast<lt::incoming_connection_alert>(a)) ++session_->incoming;
    }
    return session_->incoming;
}

int TorrentSeed::port() const {
    return session_->session ? session_->session->listen_port() : 0;
}

std::string TorrentSeed::infoHash() const {
    return lt::aux::to_hex(session_->info->info_hashes().v1);
}

std::string TorrentSeed::magnet(bool withPeer) const {
    std::string link = lt::make_magnet_uri(*session_->info);
    if (withPeer) link += "&x.pe=127.0.0.1:" + std::to_string(port());
    return link;
}

} // namespace zelv::test
