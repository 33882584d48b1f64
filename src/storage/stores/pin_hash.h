#pragma once

// A numeric PIN is never stored: it stands as a salted PBKDF2-HMAC-SHA-256 record
// {"v":1,"salt":<16 bytes, base64>,"hash":<32 bytes, base64>,"iterations":120000}. Deriving
// costs 120000 HMAC rounds, so it runs on a worker thread, never on the event loop.

#include "base/zelv_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace zelv {

// A PIN of the wrong shape ("PIN must be 4–8 digits", "PIN must be numeric").
class InvalidPinError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

class PinHash {
public:
    static constexpr int kIterations = 120000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kHashBytes = 32;

    PinHash() = delete;

    // The PIN (already trimmed by the caller) has 4 to 8 ASCII digits; else InvalidPinError.
    static void assertShape(const QString& pin);
    // The JSON text of a new record for the trimmed PIN; InvalidPinError for a wrong shape.
    static QCoro::Task<QString> encode(QString pin);
    // Whether the trimmed PIN matches the record (compared in constant time). A damaged or
    // foreign record never matches.
    static QCoro::Task<bool> verify(QString pin, QString storedRecord);
    // The 32 derived bytes.
    static QCoro::Task<QByteArray> derive(QString pin, QByteArray salt, int iterations);
    // The same on the caller's thread (workers and tests).
    static QByteArray deriveBlocking(const QByteArray& password, const QByteArray& salt, int iterations);
};

} // namespace zelv
