#pragma once

// The 64-bit FNV-1a hash over the UTF-16 units of a text, as profile sync compares section
// contents and documents with it: each whole unit (not its UTF-8 bytes) enters the hash, so a
// character outside the basic plane counts as its two surrogates.

#include <QString>
#include <QStringView>

#include <cstdint>

namespace zelv {

constexpr uint64_t kFnv1a64Basis = 0xcbf29ce484222325ULL;
// `from`: the hash of the text before this one, to hash a long text in pieces.
uint64_t fnv1a64Utf16(QStringView text, uint64_t from = kFnv1a64Basis);
// The hash in lower-case hexadecimal without leading zeros ("[]" gives "9612b07b5ecb5a5").
QString fnv1a64Hex(QStringView text);
// The unit count, "-" and the hex hash: the revision of a document that has no other one
// ("" gives "0-cbf29ce484222325").
QString textFingerprint(QStringView text);

} // namespace zelv
