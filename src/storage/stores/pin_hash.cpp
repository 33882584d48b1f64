/*
 * Turns a PIN into a JSON record and checks an entered PIN against such a record. encode() checks
 * the shape, draws a random salt, derives the hash and writes out the parameters with it. verify()
 * parses the record, repeats the derivation with the record's own salt and iteration count, and
 * compares the results. Both go through derive(), which trims the text and moves the work to a
 * worker thread. encode() reports trouble by throwing, verify() by answering false.
 */
#include "storage/stores/pin_hash.h"

#include "base/json.h"
#include "foundation/async/worker.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <functional>
#include <optional>

namespace zelv {

namespace {

constexpr int64_t kMaxIterations = 10000000;

struct Record {
    QByteArray salt;
    QByteArray hash;
    // Used for a record whose "iterations" is missing or null. Changing kIterations would
    // therefore make such records stop matching, while records that carry their own count are
    // unaffected.
    int iterations = PinHash::kIterations;
};

std::optional<QByteArray> base64(const QString& text) {
    // Strict decoding refuses a text with a stray character. The lenient default would skip it and
    // yield bytes from damaged input.
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return *r;
}

std::optional<Record> parseRecord(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    auto doc = JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!doc || !doc->root().isObject()) return std::nullopt;
    const JsonObject o = doc->root().toObject();
    const JsonValue salt = o.value("salt");
    const JsonValue hash = o.value("hash");
    if (!salt.isString() || !hash.isString()) return std::nullopt;
    Record r;
    auto s = base64(salt.toString());
    auto h = base64(hash.toString());
    if (!s || !h) return std::nullopt;
    r.salt = *s;
    r.hash = *h;
    const JsonValue iterations = o.value("iterations");
    if (!iterations.isMissingOrNull()) {
        if (!iterations.isNumber()) return std::nullopt;
        const int64_t n = iterations.toInt();
        // A foreign record must not make a check run for minutes.
        if (n < 1 || n > kMaxIterations) return std::nullopt;
        // The narrowing loses nothing, since n lies between 1 and 10000000 here.
        r.iterations = int(n);
    }
    return r;
}

// Gathers the differences of all bytes before answering, so the time taken doesn't show where the
// first mismatch is. An early return inside the loop would break that. Different lengths answer at
// once: a stored hash that isn't 32 bytes long never matches.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

void PinHash::assertShape(const QString& pin) {
    // "1234" and "12345678" pass; "123" and "123456789" throw. The range test below takes ASCII
    // digits only, whereas QChar::isDigit() would also accept digits of other scripts.
    if (pin.size() < 4 || pin.size() > 8) throw InvalidPinError(QStringLiteral("PIN must be 4–8 digits"));
    for (QChar c : pin)
        if (c < u'0' || c > u'9') throw InvalidPinError(QStringLiteral("PIN must be numeric"));
}

QByteArray PinHash::deriveBlocking(const QByteArray& password, const QByteArray& salt, int iterations) {
    // The buffer may start uninitialized because a successful derivation fills all kHashBytes, and
    // a failed one throws before the buffer is returned.
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw ZelvError(QStringLiteral("PIN derivation failed"));
    return out;
}

QCoro::Task<QByteArray> PinHash::derive(QString pin, QByteArray salt, int iterations) {
    // Trimming here is what lets verify() pass the PIN as entered: " 1234 " and "1234" give the
    // same hash. The lambda holds its own copies, so the worker doesn't touch the coroutine's
    // variables.
    co_return co_await runOnWorkerThread<QByteArray>([password = pin.trimmed().toUtf8(), salt, iterations] {
        return deriveBlocking(password, salt, iterations);
    });
}

QCoro::Task<QString> PinHash::encode(QString pin) {
    const QString trimmed = pin.trimmed();
    assertShape(trimmed);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The salt is uninitialized until this call succeeds, so any result other than 1 must stop the
    // encoding.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw ZelvError(QStringLiteral("No secure random bytes for the PIN salt"));
    const QByteArray hash = co_await derive(trimmed, salt, kIterations);
    JsonWriter w;
    w.beginObject();
    w.field("v", 1);
    // Base64 is pure ASCII, so the Latin-1 conversion is lossless. The 16 salt bytes become 24
    // characters and the 32 hash bytes 44.
    w.field("salt", QString::fromLatin1(salt.toBase64()));
    w.field("hash", QString::fromLatin1(hash.toBase64()));
    w.field("iterations", kIterations);
    w.endObject();
    co_return QString::fromStdString(w.take());
}

QCoro::Task<bool> PinHash::verify(QString pin, QString storedRecord) {
    if (storedRecord.isEmpty()) co_return false;
    const std::optional<Record> record = parseRecord(storedRecord);
    if (!record) co_return false;
    QByteArray derived;
    bool failed = false;
    try {
        derived = co_await derive(pin, record->salt, record->iterations);
    } catch (...) {
        // An exception during the derivation counts as no match, so it doesn't reach the caller.
        failed = true;
    }
    if (failed) co_return false;
    co_return constantTimeEqual(derived, record->hash);
}

} // namespace zelv
