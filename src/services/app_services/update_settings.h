#pragma once

// The update service of this build: the signed manifest's address, the public key that signs
// it, and the running version. The addresses and the key are build settings, empty by default;
// a build without both has no updater. Written once at start-up (tests install their own with
// 127.0.0.1 addresses, their key, a running build and a copy of a program folder).

#include <QString>

#include <cstdint>

namespace zelv {

struct UpdateServiceSettings {
    // The manifest ("…/latest.json"); its signature is fetched from beside it ("….sig").
    QString manifestUrl{};
    // The raw 32-byte Ed25519 public key in base64.
    QString publicKey{};
    // "stable" or "dev"; the build's own channel.
    QString channel = QStringLiteral("stable");
    QString versionName{};
    QString buildNumber{};
    // The folder the running program lives in; empty: the executable's folder.
    QString programFolder{};

    bool devChannel() const;
    // How the running build is named: "1.4.2 (1042)", with " · dev" on the dev channel.
    QString runningLabel() const;

    // Both the manifest and the key are set.
    bool configured() const { return !manifestUrl.trimmed().isEmpty() && !publicKey.trimmed().isEmpty(); }

    // The build's values.
    static UpdateServiceSettings buildDefaults();
    static const UpdateServiceSettings& current();
    static void install(UpdateServiceSettings settings);
    static void restoreDefaults();
};

} // namespace zelv
