#pragma once

// How a phone that knows only a typed address and PIN learns which key the television holds,
// without trusting whoever answers first: a password-authenticated exchange (SPAKE2 over P-256,
// as RFC 9382 gives it) keyed by the PIN, whose transcript names the television's key
// fingerprint. Only a device that knows the PIN can prove a fingerprint, and each run lets a
// guesser test one PIN only (nothing it sees can be tried offline). The phone then pins that
// key. The messages travel in the clear; nothing secret is in them.

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelv {

struct PinKeyExchangeAnswer {
    // The television's message (an uncompressed P-256 point).
    QByteArray message;
    // Its proof over the transcript, which names the fingerprint.
    QByteArray proof;
    // What the phone's confirmation must equal.
    QByteArray expectedConfirmation;
};

// The television's side: none when the phone's message is no valid point.
std::optional<PinKeyExchangeAnswer> answerPinKeyExchange(const QString& pin, const QString& fingerprint,
                                                         const QByteArray& phoneMessage);

class PinKeyExchange {
public:
    // A fresh secret for one run. The PIN matches in any case.
    explicit PinKeyExchange(const QString& pin);
    ~PinKeyExchange();
    PinKeyExchange(const PinKeyExchange&) = delete;
    PinKeyExchange& operator=(const PinKeyExchange&) = delete;

    // The phone's message (an uncompressed P-256 point).
    const QByteArray& message() const { return m_message; }
    // True when the answer proves the PIN and this fingerprint; then confirmation() is set.
    bool verify(const QByteArray& answer, const QString& fingerprint, const QByteArray& proof);
    // The phone's own proof, for the television to count the run as a right code.
    const QByteArray& confirmation() const { return m_confirmation; }

private:
    QByteArray m_pin;
    QByteArray m_secret;
    QByteArray m_message;
    QByteArray m_confirmation;
};

} // namespace zelv
