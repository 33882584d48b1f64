/*
 * Hands out a token and a PIN together and judges codes against them. rotate() replaces both
 * codes, the expiry and the wrong-code count as one set, and close() empties them, so before the
 * first rotate() every check is refused. check() and beginPinExchange() spend from the same count,
 * so guesses by either way add up to one lock.
 */
#include "services/pairing/pairing_window.h"

#include "base/zelv_error.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <QByteArray>

namespace zelv {

namespace {

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw ZelvError(QStringLiteral("No secure random bytes for the pairing code"));
    return out;
}

} // namespace

QString PairingWindow::newToken() {
    return QString::fromLatin1(
        randomBytes(16).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString PairingWindow::newPin() {
    // 256 is a multiple of the 32 letters: the low five bits of a byte pick one uniformly.
    const QByteArray bytes = randomBytes(6);
    QString pin;
    for (char b : bytes)
        pin.append(QLatin1Char(kPinAlphabet[static_cast<unsigned char>(b) & 31]));
    return pin;
}

bool PairingWindow::constantTimeEquals(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    // The length of a code is no secret; its content is.
    if (x.size() != y.size() || x.isEmpty()) return false;
    return CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

void PairingWindow::rotate() {
    m_token = newToken();
    m_pin = newPin();
    m_expiresAtMicros =
        m_clock.monotonicMicros() + std::chrono::duration_cast<std::chrono::microseconds>(kLifetime).count();
    m_wrong = 0;
}

void PairingWindow::close() {
    m_token.clear();
    m_pin.clear();
    m_expiresAtMicros = 0;
    m_wrong = 0;
}

bool PairingWindow::live() const {
    return isOpen() && m_clock.monotonicMicros() < m_expiresAtMicros;
}

PairingWindow::Check PairingWindow::check(const QString& credential) {
    if (credential.isEmpty() || !live()) return Check::refused;
    // The token is tried before the lock, so a locked PIN does not stop it.
    if (constantTimeEquals(credential, m_token)) return Check::granted;
    if (pinLocked()) return Check::pinLocked;
    if (constantTimeEquals(credential.toUpper(), m_pin)) return Check::granted;
    ++m_wrong;
    return Check::refused;
}

bool PairingWindow::beginPinExchange() {
    if (!live() || pinLocked()) return false;
    // Counted before the outcome is known, so a run the phone abandons still costs a try.
    ++m_wrong;
    return true;
}

void PairingWindow::pinExchangeConfirmed() {
    // A rotate() between the two calls has already set the count to 0; going to -1 would allow one
    // guess more.
    if (m_wrong > 0) --m_wrong;
}

} // namespace zelv
