#pragma once

// A libtorrent session of the test's own that seeds files over 127.0.0.1 only (no DHT, local
// discovery, UPnP or NAT-PMP, no outside tracker): the swarm the torrent tests download from.
// Kept apart from the shared helpers so that only the tests that seed link libtorrent.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelv::test {

struct SeedFile {
    // Under the seed's folder; the torrent is the file or folder of its name there
    // ("Show/S01E01.mkv" of the torrent "Show", or "film.mkv" of a single-file "film.mkv").
    std::string path;
    std::string bytes;
};

struct SeedOptions {
    int pieceSize = 32 * 1024;
    // Pad files between the files, so that each starts on a piece.
    bool padFiles = false;
    // Torrent's files kept as links where the folder holds links.
    bool symlinks = false;
    // Announce URL of a local tracker ("http://127.0.0.1:<port>/announce"); empty for none.
    std::string tracker;
    // Bytes a second the seed sends at most; 0 for no limit.
    int uploadRateLimit = 0;
};

class TorrentSeed {
public:
    // Writes the files under folder and makes the v1 torrent of folder/name.
    TorrentSeed(const std::string& folder, const std::string& name, const std::vector<SeedFile>& files,
                SeedOptions options = {});
    ~TorrentSeed();
    TorrentSeed(const TorrentSeed&) = delete;
    TorrentSeed& operator=(const TorrentSeed&) = delete;

    // Starts seeding on 127.0.0.1 and waits until it listens; false when it could not.
    bool start();
    int port() const;
    // Connections peers have made to it so far.
    int incomingPeers();
    std::string infoHash() const;
    const std::string& torrentBytes() const { return torrent_; }
    // The magnet link; with the seed's address (x.pe) unless only the tracker should tell it.
    std::string magnet(bool withPeer = true) const;
    // Where the seeded files lie (their parent folder).
    const std::string& root() const { return root_; }

    struct Session;

private:
    std::string root_;
    std::string torrent_;
    int uploadRateLimit_ = 0;
    std::unique_ptr<Session> session_;
};

// A random-looking byte string of that size, the same for the same seed.
std::string seedBytes(size_t size, uint32_t seed);

} // namespace zelv::test
