#pragma once

// What the pairing screens need of the program to run their servers: the profiles, the question
// a peer's change puts to this device's user, and the address the servers listen on. The
// composition makes one; each open pairing page makes its own server from it.

#include "library/pairing/source_pairing_server.h"
#include "services/pairing/tv_remote_server.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class ProfileProvider;

class PairingHost : public QObject {
    Q_OBJECT
public:
    // lanAddress none: the system's LAN address at every start.
    PairingHost(ProfileProvider& profiles, std::shared_ptr<PairingConfirmer> confirmer,
                std::function<std::optional<LanAddress>()> lanAddress = {}, QObject* parent = nullptr);
    ~PairingHost() override;

    ProfileProvider& profiles() const { return m_profiles; }
    // A stopped server over the library; the caller owns it.
    std::unique_ptr<SourcePairingServer> createServer(LibraryProvider& library) const;
    // A stopped TV remote server with the page's texts, on the same address.
    std::unique_ptr<TvRemoteServer> createRemoteServer(TvRemoteUiStrings strings) const;

private:
    ProfileProvider& m_profiles;
    std::shared_ptr<PairingConfirmer> m_confirmer;
    std::function<std::optional<LanAddress>()> m_lanAddress;
};

} // namespace zelv
