#include "library/ads/vast_parser.h"

#include <QJsonValue>

#include <pugixml.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace zelv {

namespace {

// The names the reader asks for; every element's local name is matched once, when the document
// is indexed.
enum Tag : uint8_t {
    tOther,
    tAd,
    tInLine,
    tWrapper,
    tLinear,
    tMediaFile,
    tDuration,
    tClickThrough,
    tClickTracking,
    tTracking,
    tCompanionAds,
    tCompanion,
    tStaticResource,
    tCompanionClickThrough,
    tCompanionClickTracking,
    tImpression,
    tError,
    tViewableImpression,
    tViewable,
    tNotViewable,
    tViewUndetermined,
    tVerification,
    tCategory,
    tUniversalAdId,
    tIcon,
    tIconClickThrough,
    tIconClickTracking,
    tIconViewTracking,
    tClosedCaptionFile,
    tInteractiveCreativeFile,
    tVastAdTagUri,
    tBlockedAdCategories,
    tAdBreak,
    tAdSource,
    tAdTagUri,
    tVastAdData,
    tVmap,
    tVast,
    kTagCount
};

// Lower case, in the order of Tag.
constexpr std::string_view kTagNames[kTagCount] = {
    "",
    "ad",
    "inline",
    "wrapper",
    "linear",
    "mediafile",
    "duration",
    "clickthrough",
    "clicktracking",
    "tracking",
    "companionads",
    "companion",
    "staticresource",
    "companionclickthrough",
    "companionclicktracking",
    "impression",
    "error",
    "viewableimpression",
    "viewable",
    "notviewable",
    "viewundetermined",
    "verification",
    "category",
    "universaladid",
    "icon",
    "iconclickthrough",
    "iconclicktracking",
    "iconviewtracking",
    "closedcaptionfile",
    "interactivecreativefile",
    "vastadtaguri",
    "blockedadcategories",
    "adbreak",
    "adsource",
    "adtaguri",
    "vastaddata",
    "vmap",
    "vast",
};

constexpr std::size_t kLongestTag = 32;

// The tags of each name length and first letter (at most three share both).
using TagSlot = std::array<Tag, 3>;
const std::array<std::array<TagSlot, 26>, kLongestTag>& tagTable() {
    static const auto table = [] {
        std::array<std::array<TagSlot, 26>, kLongestTag> t{};
        for (int i = 1; i < kTagCount; ++i) {
            TagSlot& slot = t[kTagNames[i].size()][std::size_t(kTagNames[i][0] - 'a')];
            std::size_t free = 0;
            while (slot[free] != tOther)
                ++free;
            slot[free] = Tag(i);
        }
        return t;
    }();
    return table;
}

// An element's local name (after any prefix) in any ASCII case.
Tag tagOf(const char* full) {
    // The local name starts after the last colon; one pass finds it and its length.
    const char* local = full;
    const char* end = full;
    for (; *end; ++end)
        if (*end == ':') local = end + 1;
    const std::size_t length = std::size_t(end - local);
    if (length == 0 || length >= kLongestTag) return tOther;
    // The names are lower-case ASCII letters: OR-ing 0x20 folds exactly the letters.
    const unsigned first = static_cast<unsigned char>(local[0]) | 0x20;
    if (first < 'a' || first > 'z') return tOther;
    for (const Tag tag : tagTable()[length][first - 'a']) {
        if (tag == tOther) break;
        const std::string_view want = kTagNames[tag];
        std::size_t i = 1;
        while (i < length &&
               (static_cast<unsigned char>(local[i]) | 0x20) == static_cast<unsigned char>(want[i]))
            ++i;
        if (i == length) return tag;
    }
    return tOther;
}

#if defined(__SSE2__)
// Each tag's name, lower case, in 16 zero-padded bytes.
const std::array<std::array<char, 16>, kTagCount>& paddedNames() {
    static const auto names = [] {
        std::array<std::array<char, 16>, kTagCount> out{};
        for (std::size_t t = 1; t < kTagCount; ++t)
            for (std::size_t i = 0; i < kTagNames[t].size() && i < 16; ++i)
                out[t][i] = kTagNames[t][i];
        return out;
    }();
    return names;
}
#endif

// tagOf, 16 bytes at a time where the 16 bytes at full lie in [begin, readable); long names, the
// last few bytes and any name elsewhere take tagOf itself.
Tag tagOfAt(const char* full, const char* begin, const char* readable) {
#if defined(__SSE2__)
    if (full < begin || readable - full < 16) return tagOf(full);
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(full));
    const unsigned nul = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
    if (nul == 0) return tagOf(full);
    const unsigned length = unsigned(__builtin_ctz(nul));
    const unsigned colons =
        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(':')))) & ((1u << length) - 1);
    if (colons != 0) return tagOfAt(full + (32 - __builtin_clz(colons)), begin, readable);
    if (length == 0) return tOther;
    const unsigned first = static_cast<unsigned char>(full[0]) | 0x20;
    if (first < 'a' || first > 'z') return tOther;
    // As in tagOf: OR-ing 0x20 folds exactly the letters, which are all the names hold.
    const __m128i folded = _mm_or_si128(block, _mm_set1_epi8(0x20));
    const unsigned wanted = (1u << length) - 1;
    for (const Tag tag : tagTable()[length][first - 'a']) {
        if (tag == tOther) break;
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(paddedNames()[tag].data()));
        if ((unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, want))) & wanted) == wanted) return tag;
    }
    return tOther;
#else
    (void)begin;
    (void)readable;
    return tagOf(full);
#endif
}

// The elements below a root in document order, each with its tag and its last descendant's
// position, and for each tag the positions that hold it: "every descendant named X" is then a
// range of one sorted list instead of a walk.
class Index {
public:
    // An element's text as the walk saw it: none, its one run of text, or to be gathered.
    struct Text {
        enum State : uint8_t { none, single, gathered };
        State state = none;
        const char* value = nullptr;
    };

    // bytes holds the answer pugixml read in place; the records' texts share it.
    Index(pugi::xml_node root, const QByteArray& bytes)
        : m_bytes(bytes), m_readable(bytes.constData() + bytes.size() + 1) {
        // About one element per 35 bytes of an ad answer.
        m_entries.reserve(std::size_t(bytes.size()) / 35 + 8);
        add(root, tagOfAt(root.name(), m_bytes.constData(), m_readable));
        Walker walker(*this);
        root.traverse(walker);
        while (!walker.open.empty()) {
            walker.close();
        }
        m_entries[0].end = int(m_entries.size()) - 1;
        // Each tag's positions, in document order, as one run of a single list.
        std::array<int, kTagCount + 1> counts{};
        for (const Entry& e : m_entries)
            ++counts[std::size_t(e.tag) + 1];
        for (std::size_t t = 1; t <= kTagCount; ++t)
            counts[t] += counts[t - 1];
        m_starts = counts;
        for (std::size_t t = 0; t < kTagCount; ++t)
            m_hint[t] = std::size_t(counts[t]);
        m_positions.resize(m_entries.size());
        for (std::size_t pos = 0; pos < m_entries.size(); ++pos)
            m_positions[std::size_t(counts[m_entries[pos].tag]++)] = int(pos);
    }

    pugi::xml_node node(int pos) const { return m_entries[std::size_t(pos)].node; }
    // The text as a record keeps it: a share of the answer's bytes when it lies in them (pugixml's
    // values do), else a copy.
    VastText keep(std::string_view text) const {
        const char* begin = m_bytes.constData();
        if (text.data() >= begin && text.data() + text.size() <= begin + m_bytes.size())
            return VastText(m_bytes, qsizetype(text.data() - begin), qsizetype(text.size()));
        return VastText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    const Text& text(int pos) const { return m_entries[std::size_t(pos)].text; }
    // The positions of a tag strictly inside pos's subtree, in document order.
    std::span<const int> named(int pos, Tag tag) const {
        const int* const all = m_positions.data();
        const std::size_t begin = std::size_t(m_starts[tag]);
        const std::size_t end = std::size_t(m_starts[std::size_t(tag) + 1]);
        // The reader asks mostly in document order: the search starts where the tag's last
        // answer started and gallops forward, else it searches the tag's positions before.
        std::size_t lo = m_hint[tag];
        if (lo > begin && all[lo - 1] > pos) {
            lo = std::size_t(std::upper_bound(all + begin, all + lo, pos) - all);
        } else {
            std::size_t step = 1;
            std::size_t probe = lo;
            while (probe < end && all[probe] <= pos) {
                lo = probe + 1;
                probe = lo + step;
                step *= 2;
            }
            lo = std::size_t(std::upper_bound(all + lo, all + std::min(probe, end), pos) - all);
        }
        m_hint[tag] = lo;
        const int last = m_entries[std::size_t(pos)].end;
        std::size_t hi = lo;
        while (hi < end && all[hi] <= last)
            ++hi;
        return {all + lo, all + hi};
    }
    int first(int pos, Tag tag) const {
        const std::span<const int> all = named(pos, tag);
        return all.empty() ? -1 : all.front();
    }

private:
    struct Entry {
        pugi::xml_node node;
        Text text;
        // The position of the last element inside this one (its own when none).
        int end = 0;
        Tag tag = tOther;
    };

    // One pass of pugixml's own walk; an element closes when the next one at its depth or above
    // comes. Only the elements of a tag the reader asks for get an entry: no look starts at any
    // other, and their text is gathered from the tree.
    struct Walker final : pugi::xml_tree_walker {
        explicit Walker(Index& index) : index(index) {}
        void close() {
            if (open.last().second >= 0)
                index.m_entries[std::size_t(open.last().second)].end = int(index.m_entries.size()) - 1;
            open.removeLast();
        }
        bool for_each(pugi::xml_node& node) override {
            const int d = depth();
            while (!open.isEmpty() && open.last().first >= d)
                close();
            // The parent: the open element one level up, else the root.
            const int parentPos = open.isEmpty() ? 0 : open.last().second;
            Text& parent = parentPos >= 0 ? index.m_entries[std::size_t(parentPos)].text : ignored;
            const pugi::xml_node_type type = node.type();
            const bool text = type == pugi::node_pcdata || type == pugi::node_cdata;
            // A first child that is a run of text is the parent's text; any other child, or a
            // second, leaves the text to be gathered.
            if (parent.state == Text::none && text)
                parent = {Text::single, node.value()};
            else
                parent.state = Text::gathered;
            if (type == pugi::node_element) {
                const Tag tag = tagOfAt(node.name(), index.m_bytes.constData(), index.m_readable);
                open.append({d, tag == tOther ? -1 : index.add(node, tag)});
            }
            return true;
        }
        Index& index;
        // Depth and entry (-1: none) of each open element.
        QVarLengthArray<std::pair<int, int>, 32> open;
        Text ignored;
    };

    int add(pugi::xml_node node, Tag tag) {
        const int pos = int(m_entries.size());
        // The parser keeps an element's leading run of text as its value.
        const char* value = node.value();
        const Text text = *value ? Text{Text::single, value} : Text{};
        m_entries.push_back({node, text, pos, tag});
        return pos;
    }

    const QByteArray& m_bytes;
    // The end of the bytes a name may be read up to: the answer and its terminating zero.
    const char* m_readable;
    std::vector<Entry> m_entries;
    std::vector<int> m_positions;
    std::array<int, kTagCount + 1> m_starts{};
    // Per tag, where its last answer started.
    mutable std::array<std::size_t, kTagCount> m_hint{};
};

// An indexed element; none when pos is negative.
struct Element {
    const Index* index = nullptr;
    int pos = -1;

    explicit operator bool() const { return index && pos >= 0; }
    pugi::xml_node node() const { return *this ? index->node(pos) : pugi::xml_node(); }
};

// Every descendant element of that name, in document order.
class Named {
public:
    Named(Element root, Tag tag) {
        if (root) {
            m_index = root.index;
            m_positions = root.index->named(root.pos, tag);
        }
    }
    struct Iterator {
        const Index* index;
        const int* at;
        Element operator*() const { return {index, *at}; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return at != o.at; }
    };
    Iterator begin() const { return {m_index, m_positions.data()}; }
    Iterator end() const { return {m_index, m_positions.data() + m_positions.size()}; }
    bool isEmpty() const { return m_positions.empty(); }
    qsizetype size() const { return qsizetype(m_positions.size()); }

private:
    const Index* m_index = nullptr;
    std::span<const int> m_positions;
};

Named named(Element root, Tag tag) {
    return Named(root, tag);
}

Element firstNamed(Element root, Tag tag) {
    if (!root) return {};
    return {root.index, root.index->first(root.pos, tag)};
}

// ---- text, read on pugixml's UTF-8 bytes ----
//
// The common forms (ASCII at both ends, plain digits, a lower-case ASCII name) are read straight
// from the bytes; anything else takes the QString reading, so both give the same answer.

using Bytes = std::string_view;

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

Bytes trimAscii(Bytes t) {
    while (!t.empty() && isAsciiSpace(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && isAsciiSpace(t.back()))
        t.remove_suffix(1);
    return t;
}

// Trimmed as QString::trimmed would: a non-ASCII character at either end may be a space of its
// own, which only the QString reading knows.
std::optional<Bytes> trimmedPlain(Bytes t) {
    t = trimAscii(t);
    if (!t.empty() &&
        (static_cast<unsigned char>(t.front()) >= 0x80 || static_cast<unsigned char>(t.back()) >= 0x80))
        return std::nullopt;
    return t;
}

bool isAscii(Bytes t) {
    for (const char c : t)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

QString stringOf(Bytes t) {
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

// An element's text: its own runs of text and its children's, in order. Mostly one run, read in
// place; else gathered in buffer. The leading run is the element's own value.
Bytes textOf(pugi::xml_node node, std::string& buffer) {
    const char* own = node.value();
    const pugi::xml_node only = node.first_child();
    if (!only) return own;
    if (!*own && !only.next_sibling()) {
        const pugi::xml_node_type type = only.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) return only.value();
    }
    buffer.clear();
    struct Gather {
        static void into(pugi::xml_node n, std::string& out) {
            out += n.value();
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                const pugi::xml_node_type type = c.type();
                if (type == pugi::node_pcdata || type == pugi::node_cdata)
                    out += c.value();
                else if (type == pugi::node_element)
                    into(c, out);
            }
        }
    };
    Gather::into(node, buffer);
    return buffer;
}

Bytes textOf(Element e, std::string& buffer) {
    if (!e) return {};
    const Index::Text& text = e.index->text(e.pos);
    if (text.state == Index::Text::none) return {};
    if (text.state == Index::Text::single) return text.value;
    return textOf(e.node(), buffer);
}

QString innerText(Element e) {
    std::string buffer;
    return stringOf(textOf(e, buffer));
}

std::optional<Bytes> attrBytes(Element e, const char* name) {
    const pugi::xml_attribute a = e.node().attribute(name);
    if (!a) return std::nullopt;
    return Bytes(a.value());
}

// Several attributes of an element in one pass over them, where pugixml would scan them once
// per name: the first of each name, as its lookup gives.
template <std::size_t N>
std::array<std::optional<Bytes>, N> attrsOf(Element e, const char* const (&names)[N]) {
    std::array<std::optional<Bytes>, N> out{};
    for (pugi::xml_attribute a = e.node().first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        for (std::size_t i = 0; i < N; ++i) {
            if (!out[i] && name[0] == names[i][0] && std::strcmp(name, names[i]) == 0) {
                out[i] = Bytes(a.value());
                break;
            }
        }
    }
    return out;
}

std::optional<QString> attr(Element e, const char* name) {
    const std::optional<Bytes> text = attrBytes(e, name);
    if (!text) return std::nullopt;
    return stringOf(*text);
}

std::optional<int> intOf(Bytes raw) {
    if (const std::optional<Bytes> t = trimmedPlain(raw);
        t && !t->empty() && t->size() <= 9 && (t->size() == 1 || t->front() != '0')) {
        int value = 0;
        bool digits = true;
        for (const char c : *t) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (digits) return value;
    }
    bool ok = false;
    const int value = stringOf(raw).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> intAttr(Element e, const char* name) {
    const std::optional<Bytes> text = attrBytes(e, name);
    if (!text) return std::nullopt;
    return intOf(*text);
}

// Trimmed and in lower case, as UTF-8: ASCII is folded here, the rest by QString.
std::string lowerOf(Bytes raw) {
    if (const std::optional<Bytes> t = trimmedPlain(raw); t && isAscii(*t)) {
        std::string out(*t);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c | 0x20);
        return out;
    }
    const QByteArray folded = stringOf(raw).trimmed().toLower().toUtf8();
    return std::string(folded.constData(), std::size_t(folded.size()));
}

std::string lowerAttr(Element e, const char* name) {
    const std::optional<Bytes> text = attrBytes(e, name);
    return text ? lowerOf(*text) : std::string();
}

std::string lowerOf(const std::optional<Bytes>& text) {
    return text ? lowerOf(*text) : std::string();
}

std::optional<int> intOf(const std::optional<Bytes>& text) {
    return text ? intOf(*text) : std::nullopt;
}

bool contains(Bytes text, Bytes part) {
    return text.find(part) != Bytes::npos;
}

// part is lower-case ASCII; text's ASCII letters are folded to compare.
bool containsNoCase(Bytes text, Bytes part) {
    if (part.size() > text.size()) return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < part.size()) {
            char c = text[at + i];
            if (c >= 'A' && c <= 'Z') c = char(c | 0x20);
            if (c != part[i]) break;
            ++i;
        }
        if (i == part.size()) return true;
    }
    return false;
}

// The names a tracking event mostly has, shared instead of made anew for each ad.
constexpr std::size_t kKnownEvents = 12;
constexpr std::array<std::string_view, kKnownEvents> kEventNames = {
    "start",  "firstquartile", "midpoint", "thirdquartile", "complete",     "pause",
    "resume", "mute",          "unmute",   "skip",          "creativeview", "closelinear",
};

// Literals, which copies share without counting.
const QString& knownEventName(std::size_t i) {
    static const std::array<QString, kKnownEvents> names = {
        QStringLiteral("start"),         QStringLiteral("firstquartile"), QStringLiteral("midpoint"),
        QStringLiteral("thirdquartile"), QStringLiteral("complete"),      QStringLiteral("pause"),
        QStringLiteral("resume"),        QStringLiteral("mute"),          QStringLiteral("unmute"),
        QStringLiteral("skip"),          QStringLiteral("creativeview"),  QStringLiteral("closelinear"),
    };
    return names[i];
}

// The known event a lower-case name is, or kKnownEvents.
std::size_t knownEventOf(std::string_view lower) {
    for (std::size_t i = 0; i < kKnownEvents; ++i)
        if (kEventNames[i] == lower) return i;
    return kKnownEvents;
}

constexpr std::size_t kLongestEvent = [] {
    std::size_t n = 0;
    for (const std::string_view name : kEventNames)
        n = std::max(n, name.size());
    return n;
}();

// The known event a name is with its ASCII letters folded (any other byte matches only itself),
// or kKnownEvents: folded once, then matched as knownEventOf matches.
std::size_t knownEventNoCase(Bytes name) {
    if (name.size() > kLongestEvent) return kKnownEvents;
    std::array<char, kLongestEvent> folded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        folded[i] = c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
    }
    return knownEventOf(Bytes(folded.data(), name.size()));
}

// Values an attribute mostly has, shared likewise.
QString sharedValue(Bytes t) {
    static constexpr std::array<Bytes, 7> names = {"right",     "left",      "top", "bottom",
                                                   "video/mp4", "AdChoices", "none"};
    static const std::array<QString, 7> known = {
        QStringLiteral("right"),  QStringLiteral("left"),      QStringLiteral("top"),
        QStringLiteral("bottom"), QStringLiteral("video/mp4"), QStringLiteral("AdChoices"),
        QStringLiteral("none"),
    };
    // Matched on the bytes: the names are ASCII, which no other UTF-8 text spells.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == t) return known[i];
    return stringOf(t);
}

std::optional<VastText> urlIn(const Index& index, Bytes raw) {
    if (const std::optional<Bytes> t = trimmedPlain(raw)) {
        if (!isHttpAddress(*t)) return std::nullopt;
        return index.keep(*t);
    }
    if (std::optional<QString> url = readHttpUrl(stringOf(raw))) return VastText(*url);
    return std::nullopt;
}

std::optional<VastText> urlOf(Element e) {
    if (!e) return std::nullopt;
    std::string buffer;
    return urlIn(*e.index, textOf(e, buffer));
}

VastTexts urlsIn(Element root, Tag name) {
    VastTexts out;
    std::string buffer;
    for (Element e : named(root, name))
        if (std::optional<VastText> url = urlIn(*e.index, textOf(e, buffer))) out.append(std::move(*url));
    return out;
}

bool boolAttr(Element e, const char* name, bool current) {
    const std::optional<Bytes> text = attrBytes(e, name);
    if (!text) return current;
    const std::string v = lowerOf(*text);
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
    return current;
}

std::optional<double> realOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Up to 9 ASCII digits, as a number; none otherwise.
std::optional<qint64> digitsOf(Bytes t) {
    if (t.empty() || t.size() > 9) return std::nullopt;
    qint64 value = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// parseVastTime of the text: "HH:MM:SS[.mmm]" and whole seconds read here, the rest by it.
std::optional<VastDuration> timeOf(Bytes raw) {
    if (const std::optional<Bytes> t = trimmedPlain(raw)) {
        const std::size_t first = t->find(':');
        if (first == Bytes::npos) {
            if (const std::optional<qint64> seconds = digitsOf(*t)) return VastDuration(*seconds * 1000);
        } else {
            const std::size_t second = t->find(':', first + 1);
            if (second != Bytes::npos && t->find(':', second + 1) == Bytes::npos) {
                const Bytes rest = t->substr(second + 1);
                const std::size_t dot = rest.find('.');
                const std::optional<qint64> hours = digitsOf(t->substr(0, first));
                const std::optional<qint64> minutes = digitsOf(t->substr(first + 1, second - first - 1));
                const std::optional<qint64> seconds = digitsOf(rest.substr(0, dot));
                const Bytes fraction = dot == Bytes::npos ? Bytes() : rest.substr(dot + 1);
                const std::optional<qint64> millis =
                    fraction.empty() ? std::optional<qint64>(0) : digitsOf(fraction.substr(0, 3));
                if (hours && minutes && seconds && millis && fraction.find('.') == Bytes::npos &&
                    (fraction.size() <= 3 || digitsOf(fraction.substr(3, 6)))) {
                    qint64 m = *millis;
                    for (std::size_t n = fraction.size(); n < 3; ++n)
                        m *= 10;
                    return VastDuration(((*hours * 60 + *minutes) * 60 + *seconds) * 1000 + m);
                }
            }
        }
    }
    return parseVastTime(stringOf(raw));
}

// The tracking events under root, and its progress events grouped by offset: one pass, each
// event name read once.
void trackingInto(Element root, VastTrackingMap& map, QList<VastProgressCue>* cues) {
    QList<std::pair<QString, VastTexts>> groups;
    std::string buffer;
    const Named all = named(root, tTracking);
    if (map.isEmpty()) map.reserve(std::min<qsizetype>(all.size(), qsizetype(kKnownEvents)));
    // Where each known event sits in map, once it is there.
    std::array<qsizetype, kKnownEvents> placed;
    placed.fill(-1);
    for (qsizetype i = 0; i < map.size(); ++i)
        if (const std::size_t k = knownEventOf(map.at(i).first.toStdString()); k < kKnownEvents)
            placed[k] = i;
    for (Element t : all) {
        const std::optional<Bytes> raw = attrBytes(t, "event");
        if (!raw) continue;
        // A plain name is matched as it stands (a non-ASCII byte matches no known name); any other
        // takes lowerOf's reading.
        std::size_t known = kKnownEvents;
        std::string event;
        if (const std::optional<Bytes> plain = trimmedPlain(*raw)) known = knownEventNoCase(*plain);
        if (known == kKnownEvents) {
            event = lowerOf(*raw);
            if (event.empty()) continue;
            known = knownEventOf(event);
        }
        const bool progress = known == kKnownEvents && event == "progress";
        if (progress && !cues) continue;
        std::optional<VastText> url = urlIn(*t.index, textOf(t, buffer));
        if (!url) continue;
        if (!progress) {
            if (known < kKnownEvents && placed[known] >= 0) {
                map[placed[known]].second.append(std::move(*url));
            } else if (known < kKnownEvents) {
                placed[known] = map.size();
                map.emplaceBack(knownEventName(known), VastTexts()).second.append(std::move(*url));
            } else {
                appendVastTracking(map, QString::fromUtf8(event.data(), qsizetype(event.size())),
                                   {std::move(*url)});
            }
            continue;
        }
        const QString key = attr(t, "offset").value_or(QString()).trimmed();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.append({key, {*url}});
        else
            it->second.append(*url);
    }
    for (const auto& [key, urls] : groups) {
        VastProgressCue cue;
        cue.urls = urls;
        if (key.endsWith(u'%'))
            cue.percent = realOf(key.chopped(1));
        else
            cue.offset = parseVastTime(key);
        cues->append(cue);
    }
}

VastTrackingMap trackingFrom(Element root) {
    VastTrackingMap map;
    trackingInto(root, map, nullptr);
    return map;
}

QList<VastCompanion> companionsFrom(Element root) {
    QList<VastCompanion> out;
    for (Element group : named(root, tCompanionAds)) {
        const std::optional<Bytes> required = attrBytes(group, "required");
        const QString requiredText = required ? sharedValue(lowerOf(*required)) : QStringLiteral("none");
        for (Element c : named(group, tCompanion)) {
            VastCompanion& companion = out.emplaceBack();
            companion.resourceUrl = urlOf(firstNamed(c, tStaticResource));
            const auto [width, height] = attrsOf(c, {"width", "height"});
            companion.width = intOf(width);
            companion.height = intOf(height);
            companion.clickThrough = urlOf(firstNamed(c, tCompanionClickThrough));
            companion.clickTracking = urlsIn(c, tCompanionClickTracking);
            if (!named(c, tTracking).isEmpty())
                companion.creativeViewTracking =
                    vastTrackingUrls(trackingFrom(c), QStringLiteral("creativeview"));
            companion.required = requiredText;
        }
    }
    return out;
}

QList<VastIcon> iconsFrom(Element root) {
    QList<VastIcon> out;
    for (Element i : named(root, tIcon)) {
        std::optional<VastText> resource = urlOf(firstNamed(i, tStaticResource));
        if (!resource) continue;
        VastIcon& icon = out.emplaceBack();
        icon.resourceUrl = std::move(*resource);
        const auto [program, width, height, x, y, offset, duration] =
            attrsOf(i, {"program", "width", "height", "xPosition", "yPosition", "offset", "duration"});
        if (program) {
            if (const std::optional<Bytes> t = trimmedPlain(*program)) {
                if (!t->empty()) icon.program = sharedValue(*t);
            } else if (const QString p = stringOf(*program).trimmed(); !p.isEmpty()) {
                icon.program = p;
            }
        }
        icon.width = intOf(width);
        icon.height = intOf(height);
        if (x) icon.xPosition = sharedValue(*x);
        if (y) icon.yPosition = sharedValue(*y);
        if (offset) icon.offset = timeOf(*offset);
        if (duration) icon.duration = timeOf(*duration);
        icon.clickThrough = urlOf(firstNamed(i, tIconClickThrough));
        icon.clickTracking = urlsIn(i, tIconClickTracking);
        icon.viewTracking = urlsIn(i, tIconViewTracking);
    }
    return out;
}

QList<VastCaption> captionsFrom(Element linear) {
    QList<VastCaption> out;
    for (Element c : named(linear, tClosedCaptionFile))
        if (std::optional<VastText> url = urlOf(c)) out.append({*url, attr(c, "language")});
    return out;
}

QList<VastVerification> verificationsFrom(Element root) {
    QList<VastVerification> out;
    for (Element v : named(root, tVerification)) {
        VastVerification verification;
        for (Element t : named(v, tTracking)) {
            if (lowerAttr(t, "event") != "verificationnotexecuted") continue;
            if (std::optional<VastText> url = urlOf(t)) verification.notExecutedUrls.append(*url);
        }
        out.append(verification);
    }
    return out;
}

QStringList textsOf(Element root, Tag name) {
    QStringList out;
    for (Element e : named(root, name)) {
        const QString text = innerText(e).trimmed();
        if (!text.isEmpty()) out.append(text);
    }
    return out;
}

QString universalAdIdOf(Element inLine) {
    const Element id = firstNamed(inLine, tUniversalAdId);
    if (!id) return {};
    const QString registry = attr(id, "idRegistry").value_or(QString()).trimmed();
    const QString value = innerText(id).trimmed();
    return registry.isEmpty() ? value : registry + u' ' + value;
}

bool isInteractiveApi(Bytes type, Bytes api) {
    return contains(type, "javascript") || contains(type, "vpaid") || api == "vpaid" || api == "omid" ||
           api == "simid";
}

struct MediaPick {
    VastText url;
    QString type;
};

std::optional<MediaPick> pickMediaFile(Element linear) {
    std::optional<MediaPick> best;
    int bestScore = -1, bestWidth = 0, bestBitrate = 0;
    std::string buffer;
    for (Element m : named(linear, tMediaFile)) {
        const Bytes raw = textOf(m, buffer);
        std::optional<VastText> url = urlIn(*m.index, raw);
        if (!url) continue;
        // Non-ASCII letters lower-case to ASCII only as "i" and "k", which no ending below holds.
        const std::optional<Bytes> plain = trimmedPlain(raw);
        const auto urlHas = [&](const char* ending) {
            return plain ? containsNoCase(*plain, ending)
                         : url->toString().toLower().contains(QLatin1StringView(ending));
        };
        const auto [typeText, apiText, deliveryText, widthText, bitrateText] =
            attrsOf(m, {"type", "apiFramework", "delivery", "width", "bitrate"});
        const std::string type = lowerOf(typeText);
        const std::string api = lowerOf(apiText);
        if (isInteractiveApi(type, api)) continue;
        const std::string delivery = lowerOf(deliveryText);
        const int width = intOf(widthText).value_or(0);
        const int bitrate = intOf(bitrateText).value_or(0);
        int score = 10;
        if (contains(type, "mp4") || urlHas(".mp4"))
            score = 400;
        else if (contains(type, "webm") || urlHas(".webm"))
            score = 300;
        else if (contains(type, "mpegurl") || urlHas(".m3u8"))
            score = 200;
        else if (type.starts_with("video/"))
            score = 100;
        if (delivery == "progressive") score += 20;
        const bool better = score > bestScore || (score == bestScore && width > bestWidth) ||
                            (score == bestScore && width == bestWidth && bitrate > bestBitrate);
        if (better) {
            best = MediaPick{std::move(*url), type.empty() ? QStringLiteral("video/mp4") : sharedValue(type)};
            bestScore = score;
            bestWidth = width;
            bestBitrate = bitrate;
        }
    }
    return best;
}

bool linearHadInteractive(Element inLine) {
    const Element linear = firstNamed(inLine, tLinear);
    if (!linear) return false;
    for (Element m : named(linear, tMediaFile))
        if (isInteractiveApi(lowerAttr(m, "type"), lowerAttr(m, "apiFramework"))) return true;
    return !named(inLine, tInteractiveCreativeFile).isEmpty();
}

void viewabilityInto(Element root, VastTexts& viewable, VastTexts& notViewable, VastTexts& undetermined) {
    const Element vi = firstNamed(root, tViewableImpression);
    if (!vi) return;
    viewable += urlsIn(vi, tViewable);
    notViewable += urlsIn(vi, tNotViewable);
    undetermined += urlsIn(vi, tViewUndetermined);
}

std::optional<VastDuration> skipOffsetOf(Element linear, std::optional<VastDuration> duration) {
    const std::optional<Bytes> text = attrBytes(linear, "skipoffset");
    if (!text) return std::nullopt;
    if (const std::optional<Bytes> t = trimmedPlain(*text); t && !t->empty() && t->back() != '%')
        return timeOf(*t);
    return parseVastSkipOffset(stringOf(*text), duration);
}

// The playable linear ad of an InLine, built in place at the end of out; false when it has none.
bool appendLinear(Element inLine, QList<VastLinearAd>& out) {
    const Element linear = firstNamed(inLine, tLinear);
    if (!linear) return false;
    std::optional<MediaPick> media = pickMediaFile(linear);
    if (!media) return false;
    VastLinearAd& ad = out.emplaceBack();
    ad.mediaUrl = std::move(media->url);
    ad.mediaMime = std::move(media->type);
    if (const Element duration = firstNamed(linear, tDuration)) {
        std::string buffer;
        ad.duration = timeOf(textOf(duration, buffer));
    }
    ad.skipOffset = skipOffsetOf(linear, ad.duration);
    ad.clickThrough = urlOf(firstNamed(linear, tClickThrough));
    ad.companions = companionsFrom(inLine);
    const bool needsCompanion =
        std::any_of(ad.companions.begin(), ad.companions.end(),
                    [](const VastCompanion& c) { return c.required == u"all" || c.required == u"any"; });
    const bool hasResource =
        std::any_of(ad.companions.begin(), ad.companions.end(),
                    [](const VastCompanion& c) { return c.resourceUrl && !c.resourceUrl->isEmpty(); });
    ad.requiredCompanionUnavailable = needsCompanion && !hasResource;
    ad.impressions = urlsIn(inLine, tImpression);
    ad.errorUrls = urlsIn(inLine, tError);
    viewabilityInto(inLine, ad.viewable, ad.notViewable, ad.viewUndetermined);
    ad.verifications = verificationsFrom(inLine);
    ad.categories = textsOf(inLine, tCategory);
    ad.universalAdId = universalAdIdOf(inLine);
    ad.clickTracking = urlsIn(linear, tClickTracking);
    trackingInto(linear, ad.tracking, &ad.progressCues);
    ad.icons = iconsFrom(linear);
    ad.captions = captionsFrom(linear);
    return true;
}

// The elements of that name right below root.
QVarLengthArray<Element, 16> children(Element root, Tag tag) {
    QVarLengthArray<Element, 16> out;
    const pugi::xml_node parent = root.node();
    for (const Element e : named(root, tag))
        if (e.node().parent() == parent) out.append(e);
    return out;
}

VastDocument parseVast(Element root) {
    VastDocument doc;
    for (const Element c : children(root, tError))
        if (std::optional<VastText> url = urlOf(c)) doc.errorUrls.append(*url);
    const Named found = named(root, tAd);
    if (found.isEmpty()) {
        doc.noAds = true;
        return doc;
    }
    // Each sequence number read once, not once per comparison.
    std::vector<std::pair<int, Element>> ads;
    for (const Element ad : found)
        ads.emplace_back(intAttr(ad, "sequence").value_or(0), ad);
    std::stable_sort(ads.begin(), ads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    doc.linearAds.reserve(qsizetype(ads.size()));
    bool wrapperClickSet = false;
    for (const auto& [sequence, ad] : ads) {
        if (const Element inLine = firstNamed(ad, tInLine)) {
            if (!appendLinear(inLine, doc.linearAds) && firstNamed(inLine, tLinear)) {
                doc.errorUrls += urlsIn(inLine, tError);
                doc.hadUnplayableLinear = true;
                if (linearHadInteractive(inLine)) doc.hadInteractiveLinear = true;
            }
            continue;
        }
        const Element wrapper = firstNamed(ad, tWrapper);
        if (!wrapper) continue;
        if (std::optional<VastText> tag = urlOf(firstNamed(wrapper, tVastAdTagUri)))
            doc.wrapperTagUrls.append(*tag);
        doc.impressions += urlsIn(wrapper, tImpression);
        doc.clickTracking += urlsIn(wrapper, tClickTracking);
        doc.errorUrls += urlsIn(wrapper, tError);
        VastTrackingMap tracking;
        QList<VastProgressCue> cues;
        trackingInto(wrapper, tracking, &cues);
        doc.tracking = mergeVastTracking(doc.tracking, tracking);
        doc.progressCues += cues;
        viewabilityInto(wrapper, doc.viewable, doc.notViewable, doc.viewUndetermined);
        doc.icons += iconsFrom(wrapper);
        doc.companions += companionsFrom(wrapper);
        doc.verifications += verificationsFrom(wrapper);
        doc.hints.blockedCategories += textsOf(wrapper, tBlockedAdCategories);
        if (!wrapperClickSet) {
            if (std::optional<VastText> click = urlOf(firstNamed(wrapper, tClickThrough))) {
                doc.hints.clickThrough = click;
                wrapperClickSet = true;
            }
        }
        doc.hints.followAdditionalWrappers =
            boolAttr(wrapper, "followAdditionalWrappers", doc.hints.followAdditionalWrappers);
        doc.hints.allowMultipleAds = boolAttr(wrapper, "allowMultipleAds", doc.hints.allowMultipleAds);
    }
    return doc;
}

VastBreakOffset vmapOffset(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == u"start" || t == u"0" || t == u"0%" || t == u"00:00:00" || t == u"00:00:00.000")
        return {VastBreakKind::start, std::nullopt, std::nullopt};
    if (t == u"end" || t == u"100%") return {VastBreakKind::end, std::nullopt, std::nullopt};
    if (t.endsWith(u'%')) {
        const std::optional<double> percent = realOf(t.chopped(1));
        if (!percent || *percent <= 0) return {VastBreakKind::start, std::nullopt, std::nullopt};
        if (*percent >= 100) return {VastBreakKind::end, std::nullopt, std::nullopt};
        return {VastBreakKind::linear, std::nullopt, percent};
    }
    const std::optional<VastDuration> time = parseVastTime(text);
    if (!time || time->count() == 0) return {VastBreakKind::start, std::nullopt, std::nullopt};
    return {VastBreakKind::linear, time, std::nullopt};
}

// vmapOffset of the text: short ASCII offsets with a whole percentage or a time read here.
VastBreakOffset vmapOffsetOf(Bytes raw) {
    const std::optional<Bytes> t = trimmedPlain(raw);
    if (!t || !isAscii(*t) || t->size() > 16) return vmapOffset(stringOf(raw));
    std::array<char, 16> folded{};
    for (std::size_t i = 0; i < t->size(); ++i)
        folded[i] = (*t)[i] >= 'A' && (*t)[i] <= 'Z' ? char((*t)[i] | 0x20) : (*t)[i];
    const Bytes l(folded.data(), t->size());
    if (l.empty() || l == "start" || l == "0" || l == "0%" || l == "00:00:00" || l == "00:00:00.000")
        return {VastBreakKind::start, std::nullopt, std::nullopt};
    if (l == "end" || l == "100%") return {VastBreakKind::end, std::nullopt, std::nullopt};
    if (l.back() == '%') {
        const std::optional<qint64> whole = digitsOf(l.substr(0, l.size() - 1));
        if (!whole) return vmapOffset(stringOf(raw));
        if (*whole <= 0) return {VastBreakKind::start, std::nullopt, std::nullopt};
        if (*whole >= 100) return {VastBreakKind::end, std::nullopt, std::nullopt};
        return {VastBreakKind::linear, std::nullopt, double(*whole)};
    }
    const std::optional<VastDuration> time = timeOf(raw);
    if (!time || time->count() == 0) return {VastBreakKind::start, std::nullopt, std::nullopt};
    return {VastBreakKind::linear, time, std::nullopt};
}

VastDocument parseVmap(Element root) {
    VastDocument doc;
    const Named breaks = named(root, tAdBreak);
    doc.adBreaks.reserve(breaks.size());
    for (Element b : breaks) {
        // Built in place; a break that names no ads is taken back.
        VastAdBreak& adBreak = doc.adBreaks.emplaceBack();
        adBreak.offset = vmapOffsetOf(attrBytes(b, "timeOffset").value_or(Bytes()));
        for (Element source : named(b, tAdSource)) {
            if (std::optional<VastText> tag = urlOf(firstNamed(source, tAdTagUri)))
                adBreak.tagUrls.append(std::move(*tag));
            const Element data = firstNamed(source, tVastAdData);
            if (!data) continue;
            for (const Element c : children(data, tVast)) {
                const VastDocument inner = parseVast(c);
                adBreak.ads += inner.linearAds;
                adBreak.tagUrls += inner.wrapperTagUrls;
            }
        }
        if (adBreak.tagUrls.isEmpty() && adBreak.ads.isEmpty()) doc.adBreaks.removeLast();
    }
    return doc;
}

} // namespace

namespace {

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isHostChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'.' || c == u'_' || c == u'~' || c == u'%' || c >= 0x80;
}

char16_t unitOf(char c) {
    return static_cast<unsigned char>(c);
}
char16_t unitOf(QChar c) {
    return c.unicode();
}

bool startsWithNoCase(auto t, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (std::size_t(t.size()) < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = unitOf(t[qsizetype(i)]);
        if (c >= u'A' && c <= u'Z') c = char16_t(c | 0x20);
        if (c != char16_t(prefix[i])) return false;
    }
    return true;
}

// The checks a strict URL reading makes of an http address, without building one (an ad answer
// holds hundreds): the scheme, a host, a numeric port, whole percent escapes, and no space,
// control or other character an address never holds. On UTF-16 or on UTF-8 alike: every
// non-ASCII character is a run of code units at or above 0x80 in both.
template <typename View> bool httpAddress(View t, bool charactersChecked = false) {
    qsizetype i = 0;
    if (startsWithNoCase(t, "http://"))
        i = 7;
    else if (startsWithNoCase(t, "https://"))
        i = 8;
    else
        return false;
    const qsizetype n = qsizetype(t.size());
    for (qsizetype k = 0; !charactersChecked && k < n; ++k) {
        const char16_t c = unitOf(t[k]);
        if (c <= 0x20 || c == 0x7f || c == u'"' || c == u'<' || c == u'>' || c == u'\\' || c == u'^' ||
            c == u'`' || c == u'{' || c == u'|' || c == u'}')
            return false;
        if (c == u'%' && (k + 2 >= n || !isHexDigit(unitOf(t[k + 1])) || !isHexDigit(unitOf(t[k + 2]))))
            return false;
    }
    qsizetype end = i;
    while (end < n && unitOf(t[end]) != u'/' && unitOf(t[end]) != u'?' && unitOf(t[end]) != u'#')
        ++end;
    View authority = t.substr(std::size_t(i), std::size_t(end - i));
    // User info ends at the one "@"; a second leaves the host in doubt, as a strict reading
    // refuses it.
    qsizetype at = -1;
    for (qsizetype k = 0; k < qsizetype(authority.size()); ++k)
        if (unitOf(authority[k]) == u'@') {
            if (at >= 0) return false;
            at = k;
        }
    if (at >= 0) authority = authority.substr(std::size_t(at + 1));
    View host = authority;
    View port;
    if (!authority.empty() && unitOf(authority[0]) == u'[') {
        qsizetype close = -1;
        for (qsizetype k = 0; k < qsizetype(authority.size()); ++k)
            if (unitOf(authority[k]) == u']') {
                close = k;
                break;
            }
        if (close < 2) return false;
        host = authority.substr(1, std::size_t(close - 1));
        for (qsizetype k = 0; k < qsizetype(host.size()); ++k) {
            const char16_t c = unitOf(host[k]);
            if (!isHexDigit(c) && c != u':' && c != u'.') return false;
        }
        const View rest = authority.substr(std::size_t(close + 1));
        if (!rest.empty() && unitOf(rest[0]) != u':') return false;
        if (!rest.empty()) port = rest.substr(1);
    } else {
        for (qsizetype k = 0; k < qsizetype(authority.size()); ++k)
            if (unitOf(authority[k]) == u':') {
                host = authority.substr(0, std::size_t(k));
                port = authority.substr(std::size_t(k + 1));
                break;
            }
        for (qsizetype k = 0; k < qsizetype(host.size()); ++k)
            if (!isHostChar(unitOf(host[k]))) return false;
    }
    if (host.empty()) return false;
    int number = 0;
    for (qsizetype k = 0; k < qsizetype(port.size()); ++k) {
        const char16_t c = unitOf(port[k]);
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + (c - u'0');
        if (number > 65535) return false;
    }
    return true;
}

// QStringView's slicing under the names std::string_view has.
struct Utf16View {
    QStringView view;
    qsizetype size() const { return view.size(); }
    bool empty() const { return view.isEmpty(); }
    QChar operator[](qsizetype k) const { return view[k]; }
    Utf16View substr(std::size_t from, std::size_t count = std::size_t(-1)) const {
        const qsizetype start = qsizetype(from);
        const qsizetype length = count == std::size_t(-1) ? view.size() - start : qsizetype(count);
        return {view.sliced(start, length)};
    }
};

} // namespace

bool isHttpAddress(QStringView t) {
    return httpAddress(Utf16View{t});
}

namespace {

// Per byte: 0 a byte an address may hold, 1 one it never holds, 2 the escape sign.
constexpr std::array<uint8_t, 256> kAddressBytes = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c <= 0x20; ++c)
        t[std::size_t(c)] = 1;
    for (const char c : {'\x7f', '"', '<', '>', '\\', '^', '`', '{', '|', '}'})
        t[static_cast<unsigned char>(c)] = 1;
    t['%'] = 2;
    return t;
}();

#if defined(__SSE2__)
// Whether any of the 16 bytes at p is one kAddressBytes marks: 16 at a time, as ad addresses
// are mostly longer than that and hold none.
bool blockHasMarked(const char* p) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // c <= 0x20, unsigned.
    __m128i marked = _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(0x20)), c);
    const auto is = [&](char x) { marked = _mm_or_si128(marked, _mm_cmpeq_epi8(c, _mm_set1_epi8(x))); };
    is('"');
    is('%');
    is('<');
    is('>');
    is('\\');
    is('^');
    is('`');
    is('\x7f');
    // '{', '|' and '}' in one: c - '{' <= 2, unsigned.
    const __m128i fromBrace = _mm_sub_epi8(c, _mm_set1_epi8('{'));
    marked = _mm_or_si128(marked, _mm_cmpeq_epi8(_mm_min_epu8(fromBrace, _mm_set1_epi8(2)), fromBrace));
    return _mm_movemask_epi8(marked) != 0;
}
#endif

// No byte is one kAddressBytes marks; false may also mean "look byte by byte".
bool plainBytes(std::string_view t) {
#if defined(__SSE2__)
    const std::size_t n = t.size();
    if (n < 16) return false;
    for (std::size_t k = 0; k + 16 <= n; k += 16)
        if (blockHasMarked(t.data() + k)) return false;
    // The last block overlaps the one before it.
    return n % 16 == 0 || !blockHasMarked(t.data() + n - 16);
#else
    (void)t;
    return false;
#endif
}

// Per byte: whether a plain host may hold it (letters, digits, "-._~" and any non-ASCII byte).
constexpr std::array<bool, 256> kPlainHostBytes = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[std::size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~' || c >= 0x80;
    return t;
}();

// The common address, its bytes already plain: "http://" or "https://" in any case, then a host
// of plain bytes up to the path, query or end. Anything else (user info, a port, a bracketed host,
// no host) is left to the full check.
std::optional<bool> plainHttpAddress(std::string_view t) {
    std::size_t i = 0;
    if (t.size() >= 8) {
        uint64_t head = 0;
        std::memcpy(&head, t.data(), 8);
        // OR-ing 0x20 folds exactly the letters h, t, p and s among the bytes that fold to them.
        constexpr uint64_t kHttp = 0x2f2f3a70747468;    // "http://", little-endian
        constexpr uint64_t kHttps = 0x2f2f3a7370747468; // "https://"
        if (((head | 0x20202020) & 0xffffffffffffff) == kHttp)
            i = 7;
        else if ((head | 0x2020202020) == kHttps)
            i = 8;
    }
    if (i == 0) return std::nullopt;
    const std::size_t from = i;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '/' || c == '?' || c == '#') break;
        if (!kPlainHostBytes[static_cast<unsigned char>(c)]) return std::nullopt;
    }
    if (i == from) return std::nullopt;
    return true;
}

} // namespace

bool isHttpAddress(std::string_view utf8) {
    if (plainBytes(utf8)) {
        if (const std::optional<bool> plain = plainHttpAddress(utf8)) return *plain;
        return httpAddress(utf8, true);
    }
    const std::size_t n = utf8.size();
    for (std::size_t k = 0; k < n; ++k) {
        const uint8_t kind = kAddressBytes[static_cast<unsigned char>(utf8[k])];
        if (kind == 0) continue;
        if (kind == 1 || k + 2 >= n || !isHexDigit(unitOf(utf8[k + 1])) || !isHexDigit(unitOf(utf8[k + 2])))
            return false;
    }
    return httpAddress(utf8, true);
}

std::optional<QString> readHttpUrl(const QString& value) {
    const QString text = value.trimmed();
    if (!isHttpAddress(text)) return std::nullopt;
    return text;
}

std::optional<VastDuration> parseVastTime(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty() || t.endsWith(u'%')) return std::nullopt;
    const QStringList parts = t.split(u':');
    if (parts.size() == 1) {
        const std::optional<double> seconds = realOf(parts[0]);
        if (!seconds || *seconds < 0) return std::nullopt;
        return VastDuration(std::llround(*seconds * 1000.0));
    }
    if (parts.size() == 2) return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const qint64 hours = parts[0].toLongLong(&okH);
    const qint64 minutes = parts[1].toLongLong(&okM);
    const QStringList secondParts = parts[2].split(u'.');
    const qint64 seconds = secondParts[0].toLongLong(&okS);
    if (!okH || !okM || !okS) return std::nullopt;
    qint64 millis = 0;
    if (secondParts.size() > 1) {
        bool ok = false;
        const qint64 m = secondParts[1].leftJustified(3, u'0', true).toLongLong(&ok);
        millis = ok ? m : 0;
    }
    return VastDuration(((hours * 60 + minutes) * 60 + seconds) * 1000 + millis);
}

std::optional<VastDuration> parseVastSkipOffset(const std::optional<QString>& text,
                                                std::optional<VastDuration> adDuration) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (!t.endsWith(u'%')) return parseVastTime(t);
    const std::optional<double> percent = realOf(t.chopped(1));
    if (!percent || !adDuration || adDuration->count() <= 0) return std::nullopt;
    const double clamped = std::clamp(*percent, 0.0, 100.0);
    return VastDuration(std::llround(double(adDuration->count()) * clamped / 100.0));
}

namespace {

// Without parse_doctype a DOCTYPE is skipped; pugixml loads no DTD and expands only the
// predefined and numeric entities.
constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

// Reads the size bytes at begin of utf8, trimmed and not empty, in place.
VastDocument parseTrimmed(QByteArray utf8, qsizetype begin, qsizetype size) {
    // Outlives the document, which reads it in place.
    char* const data = utf8.data();
    pugi::xml_document xml;
    const pugi::xml_parse_result result =
        xml.load_buffer_inplace(data + begin, size_t(size), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        VastDocument doc;
        doc.parseFailed = true;
        return doc;
    }
    const pugi::xml_node top = xml.document_element();
    if (!top) {
        VastDocument doc;
        doc.parseFailed = true;
        return doc;
    }
    const Index index(top, utf8);
    const Element root{&index, 0};
    return tagOf(top.name()) == tVmap ? parseVmap(root) : parseVast(root);
}

VastDocument noAds() {
    VastDocument doc;
    doc.noAds = true;
    return doc;
}

} // namespace

unsigned int vastXmlParseOptions() {
    return kParseOptions;
}

VastDocument parseVastXml(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return noAds();
    QByteArray utf8 = trimmed.toUtf8();
    const qsizetype size = utf8.size();
    return parseTrimmed(std::move(utf8), 0, size);
}

VastDocument parseVastBytes(QByteArray utf8) {
    const Bytes all(utf8.constData(), std::size_t(utf8.size()));
    const Bytes t = trimAscii(all);
    if (t.empty()) return noAds();
    // A non-ASCII character at either end may be a space that QString trims.
    if (static_cast<unsigned char>(t.front()) >= 0x80 || static_cast<unsigned char>(t.back()) >= 0x80)
        return parseVastXml(QString::fromUtf8(utf8));
    const qsizetype begin = qsizetype(t.data() - all.data());
    const qsizetype size = qsizetype(t.size());
    return parseTrimmed(std::move(utf8), begin, size);
}

std::optional<QString> vastUrlFromJson(const QJsonObject& object, bool allowEmpty) {
    std::optional<QJsonValue> value;
    for (const char* key : {"vastUrl", "vast", "prerollUrl"}) {
        if (object.contains(QLatin1String(key))) {
            value = object.value(QLatin1String(key));
            break;
        }
    }
    if (!value) {
        const QJsonValue ads = object.value(QStringLiteral("ads"));
        if (!ads.isObject()) return std::nullopt;
        const QJsonObject inner = ads.toObject();
        if (inner.contains(QStringLiteral("vastUrl")))
            value = inner.value(QStringLiteral("vastUrl"));
        else if (inner.contains(QStringLiteral("vast")))
            value = inner.value(QStringLiteral("vast"));
        else
            return std::nullopt;
    }
    if (value->isString())
        if (std::optional<QString> url = readHttpUrl(value->toString())) return url;
    return allowEmpty ? std::optional<QString>(QString()) : std::nullopt;
}

} // namespace zelv
