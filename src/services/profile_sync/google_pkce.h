#pragma once

// PKCE (RFC 7636) for the Google sign-in: a random verifier from the 66 unreserved characters
// and its S256 challenge. The randomness is OpenSSL's.

#include <QString>

namespace zelv {

struct GooglePkce {
    static constexpr int kVerifierLength = 64;

    QString verifier;
    QString challenge;

    static GooglePkce generate();
    // Each character picked uniformly from "A–Z a–z 0–9 - . _ ~".
    static QString randomUrlSafe(int length);
    // Base64url of the SHA-256 of the verifier's UTF-8, without "=".
    static QString challengeS256(const QString& verifier);
};

} // namespace zelv
