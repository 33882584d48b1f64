/*
 * Builds the servers that the pairing pages run, giving both kinds the same address lookup and the
 * source server also the shared confirmer and the profiles.
 */
#include "library/pairing/pairing_host.h"

#include "library/core/library_provider.h"

namespace zelv {

// An empty lanAddress becomes currentLanAddress here, because SourcePairingServer takes a missing
// function to mean no address and would then listen on loopback only.
PairingHost::PairingHost(ProfileProvider& profiles, std::shared_ptr<PairingConfirmer> confirmer,
                         std::function<std::optional<LanAddress>()> lanAddress, QObject* parent)
    : QObject(parent), m_profiles(profiles), m_confirmer(std::move(confirmer)),
      m_lanAddress(lanAddress ? std::move(lanAddress)
                              : std::function<std::optional<LanAddress>()>(currentLanAddress)) {}

PairingHost::~PairingHost() = default;

std::unique_ptr<SourcePairingServer> PairingHost::createServer(LibraryProvider& library) const {
    SourcePairingServerOptions options;
    options.lanAddress = m_lanAddress;
    options.confirmer = m_confirmer;
    return std::make_unique<SourcePairingServer>(library, m_profiles, std::move(options));
}

std::unique_ptr<TvRemoteServer> PairingHost::createRemoteServer(TvRemoteUiStrings strings) const {
    TvRemoteServerOptions options;
    options.lanAddress = m_lanAddress;
    return std::make_unique<TvRemoteServer>(std::move(strings), std::move(options));
}

} // namespace zelv
