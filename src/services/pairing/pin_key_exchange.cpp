/*
 * Computes both sides of the exchange with one set of curve helpers. The phone blinds its secret
 * with M and the television with N; each side takes the other's blinding off, so they reach the
 * same point only with the same PIN. proofsOf() hashes that point with the fingerprint, both
 * messages and the PIN scalar into two proofs, one for each side to send. Labels, order and
 * encodings must stay byte for byte the same on both sides, or no proof matches.
 */
#include "services/pairing/pin_key_exchange.h"

#include "base/zelv_error.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>

#include <memory>

namespace zelv {

namespace {

// The two fixed points of the P-256 suite, whose discrete logarithms nobody knows.
constexpr const char* kM = "02886e2f97ace46e55ba9dd7242579f2993b64e16ef3dcab95afd497333d8fa12f";
// Like kM a compressed point: a sign byte and the 32-byte x. M blinds the phone's message, N the
// television's.
constexpr const char* kN = "03d8bbd6c639c62937b04d997f38c3770719c629d7014d49a24b4f98baa1292b49";
// Uncompressed form: the byte 04, then x and y of 32 bytes each.
constexpr int kPointBytes = 65;
constexpr int kScalarBytes = 32;

// One deleter for every handle. Scalars and points are wiped as they are freed, since they may
// hold secrets.
struct Free {
    void operator()(BN_CTX* p) const { BN_CTX_free(p); }
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
    void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
    void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
};
using Ctx = std::unique_ptr<BN_CTX, Free>;
using Bn = std::unique_ptr<BIGNUM, Free>;
using Point = std::unique_ptr<EC_POINT, Free>;
using Group = std::unique_ptr<EC_GROUP, Free>;

[[noreturn]] void fail() {
    throw ZelvError(QStringLiteral("The PIN key exchange failed"));
}

const unsigned char* bytes(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// The curve, its two fixed points and the scratch context for one run. The const methods all write
// to ctx, so a Suite must not be shared between threads.
struct Suite {
    Group group{EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)};
    Ctx ctx{BN_CTX_new()};
    Point m, n;

    Suite() {
        if (!group || !ctx) fail();
        m = decode(QByteArray::fromHex(kM));
        n = decode(QByteArray::fromHex(kN));
        if (!m || !n) fail();
    }
    // Borrowed from the group; the caller must not free it.
    const BIGNUM* order() const { return EC_GROUP_get0_order(group.get()); }

    // None unless a point of the curve other than the identity.
    Point decode(const QByteArray& b) const {
        Point p(EC_POINT_new(group.get()));
        // The single byte 00 decodes to the identity, so that needs its own test. A bad encoding
        // gives an empty pointer instead of an exception, which lets shared() refuse a peer's
        // bytes without treating them as an internal failure.
        if (!p || EC_POINT_oct2point(group.get(), p.get(), bytes(b), size_t(b.size()), ctx.get()) != 1 ||
            EC_POINT_is_at_infinity(group.get(), p.get()) ||
            EC_POINT_is_on_curve(group.get(), p.get(), ctx.get()) != 1)
            return {};
        return p;
    }
    QByteArray encode(const EC_POINT* p) const {
        QByteArray out(kPointBytes, Qt::Uninitialized);
        if (EC_POINT_point2oct(group.get(), p, POINT_CONVERSION_UNCOMPRESSED,
                               reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                               ctx.get()) != size_t(kPointBytes))
            fail();
        return out;
    }
    Bn scalar(const QByteArray& b) const {
        Bn s(BN_bin2bn(bytes(b), int(b.size()), nullptr));
        if (!s) fail();
        return s;
    }
    // The PIN as a scalar: a wide hash reduced by the order.
    Bn password(const QByteArray& pin) const {
        unsigned char digest[SHA512_DIGEST_LENGTH];
        const QByteArray input = QByteArrayLiteral("zelv pairing PIN") + '\0' + pin;
        // Reducing 512 bits by an order of 256 bits leaves no noticeable bias. The label and its
        // zero byte keep this hash apart from other uses of the PIN.
        SHA512(bytes(input), size_t(input.size()), digest);
        Bn w(BN_bin2bn(digest, sizeof digest, nullptr));
        // Wiped before the check below, so the failing path leaves no digest behind either.
        OPENSSL_cleanse(digest, sizeof digest);
        if (!w || BN_nnmod(w.get(), w.get(), order(), ctx.get()) != 1) fail();
        return w;
    }
    QByteArray scalarBytes(const BIGNUM* s) const {
        QByteArray out(kScalarBytes, Qt::Uninitialized);
        // Padded on the left to a fixed width: the scalar 5 becomes 31 zero bytes and 05. The
        // transcript and m_secret rely on that length.
        if (BN_bn2binpad(s, reinterpret_cast<unsigned char*>(out.data()), kScalarBytes) != kScalarBytes)
            fail();
        return out;
    }
    // secret·G + w·blind.
    QByteArray blindedMessage(const BIGNUM* secret, const BIGNUM* w, const EC_POINT* blind) const {
        Point p(EC_POINT_new(group.get()));
        if (!p || EC_POINT_mul(group.get(), p.get(), secret, blind, w, ctx.get()) != 1) fail();
        return encode(p.get());
    }
    // secret·(peer − w·blind); none when the peer's message is no valid point.
    std::optional<QByteArray> shared(const QByteArray& peer, const BIGNUM* secret, const BIGNUM* w,
                                     const EC_POINT* blind) const {
        Point q = decode(peer);
        if (!q) return std::nullopt;
        Point wb(EC_POINT_new(group.get()));
        Point k(EC_POINT_new(group.get()));
        // With no generator scalar the first call gives w·blind alone, which is then negated and
        // added. For a phone message x·G + w·M this leaves x·G, and the last step makes it xy·G,
        // the point the phone gets from y·G + w·N.
        if (!wb || !k || EC_POINT_mul(group.get(), wb.get(), nullptr, blind, w, ctx.get()) != 1 ||
            EC_POINT_invert(group.get(), wb.get(), ctx.get()) != 1 ||
            EC_POINT_add(group.get(), q.get(), q.get(), wb.get(), ctx.get()) != 1 ||
            EC_POINT_mul(group.get(), k.get(), nullptr, q.get(), secret, ctx.get()) != 1)
            fail();
        // Happens when the peer sent exactly w·blind; the result would then not depend on the
        // secret.
        if (EC_POINT_is_at_infinity(group.get(), k.get())) return std::nullopt;
        return encode(k.get());
    }
    Bn randomScalar() const {
        Bn s(BN_new());
        // The range starts at 0, and a zero secret would send w·blind bare, so zero is drawn
        // again.
        do {
            if (!s || BN_priv_rand_range(s.get(), order()) != 1) fail();
        } while (BN_is_zero(s.get()));
        return s;
    }
};

void appendPart(QByteArray& tt, const QByteArray& part) {
    // An 8-byte length, lowest byte first, goes before each part, so "ab" + "c" and "a" + "bc"
    // give different transcripts.
    quint64 n = quint64(part.size());
    for (int i = 0; i < 8; ++i, n >>= 8)
        tt.append(char(n & 0xff));
    tt.append(part);
}

QByteArray hmac(const QByteArray& key, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), bytes(data), size_t(data.size()), out, &len))
        fail();
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

// Each side computes both proofs, sends its own and compares the other's.
struct Proofs {
    QByteArray phone;
    QByteArray television;
};

// The transcript names both sides (the television by its key) and every message.
Proofs proofsOf(const QString& fingerprint, const QByteArray& x, const QByteArray& y, const QByteArray& k,
                const QByteArray& w) {
    QByteArray tt;
    appendPart(tt, QByteArrayLiteral("zelv phone"));
    appendPart(tt, QByteArrayLiteral("zelv television ") + fingerprint.toLatin1());
    appendPart(tt, x);
    appendPart(tt, y);
    appendPart(tt, k);
    appendPart(tt, w);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes(tt), size_t(tt.size()), digest);
    const QByteArray ka(reinterpret_cast<const char*>(digest) + 16, 16);
    OPENSSL_cleanse(digest, sizeof digest);
    // HKDF-SHA256 (empty salt, one block) for the two confirmation keys.
    const QByteArray prk = hmac(QByteArray(32, '\0'), ka);
    // The byte 01 is HKDF's block counter. One block gives 32 bytes: the first 16 key the phone's
    // proof, the last 16 the television's.
    const QByteArray keys = hmac(prk, QByteArrayLiteral("ConfirmationKeys") + '\x01');
    return {hmac(keys.left(16), tt), hmac(keys.mid(16), tt)};
}

// An empty proof never matches, not even another empty one.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && !a.isEmpty() &&
           CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

std::optional<PinKeyExchangeAnswer> answerPinKeyExchange(const QString& pin, const QString& fingerprint,
                                                         const QByteArray& phoneMessage) {
    const Suite s;
    // The same trimming and upper-casing as in the PinKeyExchange constructor; if they differed,
    // the right PIN would give another scalar.
    const Bn w = s.password(pin.trimmed().toUpper().toUtf8());
    const Bn y = s.randomScalar();
    const QByteArray message = s.blindedMessage(y.get(), w.get(), s.n.get());
    const std::optional<QByteArray> k = s.shared(phoneMessage, y.get(), w.get(), s.m.get());
    if (!k) return std::nullopt;
    // The phone's message comes first on both sides, whoever computes the proofs.
    const Proofs p = proofsOf(fingerprint, phoneMessage, message, *k, s.scalarBytes(w.get()));
    return PinKeyExchangeAnswer{message, p.television, p.phone};
}

PinKeyExchange::PinKeyExchange(const QString& pin) : m_pin(pin.trimmed().toUpper().toUtf8()) {
    const Suite s;
    const Bn x = s.randomScalar();
    const Bn w = s.password(m_pin);
    // Kept as bytes because verify() builds a new Suite and needs the same secret again.
    m_secret = s.scalarBytes(x.get());
    m_message = s.blindedMessage(x.get(), w.get(), s.m.get());
}

PinKeyExchange::~PinKeyExchange() {
    // A plain overwrite just before the memory is freed could be optimised away; this one is not.
    OPENSSL_cleanse(m_secret.data(), size_t(m_secret.size()));
    OPENSSL_cleanse(m_pin.data(), size_t(m_pin.size()));
}

bool PinKeyExchange::verify(const QByteArray& answer, const QString& fingerprint, const QByteArray& proof) {
    // Cleared first, so a failed call does not leave the confirmation of an earlier one.
    m_confirmation.clear();
    const Suite s;
    const Bn x = s.scalar(m_secret);
    const Bn w = s.password(m_pin);
    const std::optional<QByteArray> k = s.shared(answer, x.get(), w.get(), s.n.get());
    if (!k) return false;
    const Proofs p = proofsOf(fingerprint, m_message, answer, *k, s.scalarBytes(w.get()));
    // The phone's own proof is held back until the television's has matched.
    if (!sameBytes(p.television, proof)) return false;
    m_confirmation = p.phone;
    return true;
}

} // namespace zelv
