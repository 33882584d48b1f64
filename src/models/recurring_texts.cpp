#include "models/recurring_texts.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace zelv::recurring {

namespace {

// Direct-mapped and per thread: a text landing on a taken slot replaces its entry, so the
// table holds at most kSlots short texts whatever is decoded.
class RecurringTexts {
public:
    QString get(std::string_view utf8) {
        const size_t n = utf8.size();
        if (n == 0 || n > kMaxBytes) return QString::fromUtf8(utf8.data(), qsizetype(n));
        Entry& e = m_entries[slotOf(utf8.data(), n)];
        if (e.size == n && std::memcmp(e.bytes, utf8.data(), n) == 0) return e.text;
        e.text = QString::fromUtf8(utf8.data(), qsizetype(n));
        e.size = uint8_t(n);
        std::memcpy(e.bytes, utf8.data(), n);
        return e.text;
    }

private:
    static constexpr size_t kMaxBytes = 40;
    static constexpr size_t kSlots = 512;

    static size_t slotOf(const char* p, size_t n) {
        uint64_t a = 0, b = 0;
        if (n >= 8) {
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + n - 8, 8);
        } else {
            for (size_t i = 0; i < n; ++i)
                a = (a << 8) | uint8_t(p[i]);
        }
        const uint64_t h = ((a * 0x9E3779B97F4A7C15ull) ^ b ^ n) * 0xFF51AFD7ED558CCDull;
        return size_t(h >> 55); // the top 9 bits: kSlots
    }

    struct Entry {
        QString text;
        uint8_t size = 0xFF; // no text of that length is kept
        char bytes[kMaxBytes];
    };
    std::array<Entry, kSlots> m_entries{};
};

} // namespace

QString text(std::string_view utf8) {
    thread_local RecurringTexts texts;
    return texts.get(utf8);
}

QString textForm(const JsonValue& v) {
    return v.isString() ? text(v.stringView()) : v.textForm();
}

std::optional<QString> optString(const JsonValue& v, std::string_view key) {
    switch (v.type()) {
    case JsonType::Null:
        return std::nullopt; // missing too
    case JsonType::String:
        return text(v.stringView());
    default:
        json::throwTypeError(key, "a string");
    }
}

} // namespace zelv::recurring
