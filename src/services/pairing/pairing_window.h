#pragma once

// The access a pairing screen grants for a short while: a random token (16 bytes, URL-safe
// Base64 without "=") and a 6-character PIN, valid for 900 seconds from the screen's start or
// its "New code". Codes are compared in constant time; after 5 wrong codes the PIN stops working
// until the next code, while the token still does. Used by the pairing server and the TV remote.

#include "base/date_time.h"

#include <QString>

#include <chrono>

namespace zelv {

class PairingWindow {
public:
    static constexpr std::chrono::seconds kLifetime{900};
    static constexpr int kMaxWrongCodes = 5;
    // No I, O, 0 or 1.
    static constexpr const char* kPinAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

    explicit PairingWindow(const Clock& clock) : m_clock(clock) {}

    // New token and PIN, a fresh 900 s and a clean count; the previous codes stop at once.
    void rotate();
    void close();

    bool live() const;
    bool isOpen() const { return !m_token.isEmpty(); }
    const QString& token() const { return m_token; }
    const QString& pin() const { return m_pin; }
    bool pinLocked() const { return m_wrong >= kMaxWrongCodes; }
    int wrongCodes() const { return m_wrong; }

    enum class Check {
        granted,
        // Empty, wrong, or the window is over.
        refused,
        // A code other than the token while the PIN is locked.
        pinLocked,
    };
    // A wrong non-empty code counts toward the lock. The PIN matches in any case.
    Check check(const QString& credential);
    // A PIN key exchange tests one PIN, so it counts as a wrong code until the phone proves it
    // knew the PIN. False (nothing counted) while the PIN is locked or the window is over.
    bool beginPinExchange();
    void pinExchangeConfirmed();

    static QString newToken();
    static QString newPin();
    static bool constantTimeEquals(const QString& a, const QString& b);

private:
    const Clock& m_clock;
    QString m_token;
    QString m_pin;
    int64_t m_expiresAtMicros = 0;
    int m_wrong = 0;
};

} // namespace zelv
