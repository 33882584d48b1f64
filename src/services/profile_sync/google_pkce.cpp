/*
 * Draws a verifier from OpenSSL's random bytes and derives the challenge from that same text. The
 * two fields of a pair belong together: a new verifier needs a new challenge.
 */
#include "services/profile_sync/google_pkce.h"

#include "base/zelv_error.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <openssl/rand.h>

namespace zelv {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// Counts the characters above without the closing NUL. As 256 % 66 is 58, the limit below is 198:
// three full rounds of the alphabet.
constexpr int kAlphabetSize = 66;
// Bytes from this value on are dropped, so that every character is equally likely.
constexpr int kUnbiasedLimit = 256 - 256 % kAlphabetSize;

} // namespace

QString GooglePkce::randomUrlSafe(int length) {
    QString out;
    out.reserve(length);
    unsigned char buffer[64];
    // Dropped bytes can leave one draw of 64 short, so the buffer is refilled until the text has
    // its length.
    while (out.size() < length) {
        if (RAND_bytes(buffer, int(sizeof buffer)) != 1)
            throw ZelvError(QStringLiteral("No secure random numbers are available"));
        for (unsigned char b : buffer) {
            if (b >= kUnbiasedLimit) continue;
            out.append(QLatin1Char(kAlphabet[b % kAlphabetSize]));
            if (out.size() == length) break;
        }
    }
    return out;
}

QString GooglePkce::challengeS256(const QString& verifier) {
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

GooglePkce GooglePkce::generate() {
    GooglePkce pair;
    pair.verifier = randomUrlSafe(kVerifierLength);
    pair.challenge = challengeS256(pair.verifier);
    return pair;
}

} // namespace zelv
