#include "ingest/xmltv/epg_parser.h"

#include "base/huge_pages.h"
#include "base/json.h"
#include "base/ordered_map.h"
#include "base/text.h"
#include "base/text_arena.h"
#include "ingest/rules/marked_encoding.h"
#include "ingest/rules/outside_text.h"

#include <QStringDecoder>
#include <QUrl>

#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory_resource>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace zelv {

namespace {

const QString kTooLarge = QStringLiteral("Guide is too large");

bool startsWithBom(const QByteArray& b) {
    return b.size() >= 3 && uchar(b[0]) == 0xEF && uchar(b[1]) == 0xBB && uchar(b[2]) == 0xBF;
}

bool looksGzip(const QByteArray& bytes, const std::optional<QString>& contentEncoding,
               const std::optional<QString>& url) {
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0x1F && uchar(bytes[1]) == 0x8B) return true;
    if (contentEncoding && contentEncoding->toLower().contains(u"gzip")) return true;
    if (url) {
        const QUrl parsed(*url, QUrl::TolerantMode);
        if (parsed.isValid() && parsed.path().toLower().endsWith(u".gz")) return true;
    }
    return false;
}

// The gzip trailer's size of the (last) member: a hint only, for the first reservation; a
// lying or wrapped value costs at most extra steps.
std::optional<int64_t> gzipSizeHint(const QByteArray& in) {
    if (in.size() < 18) return std::nullopt;
    const auto* t = reinterpret_cast<const uchar*>(in.constData() + in.size() - 4);
    return int64_t(t[0]) | int64_t(t[1]) << 8 | int64_t(t[2]) << 16 | int64_t(t[3]) << 24;
}

} // namespace

int64_t nextInflateCapacity(int64_t filled, int64_t cap, std::optional<int64_t> hint) {
    const int64_t limit = cap + 1; // one byte past the cap tells that the cap was passed
    int64_t want = 0;
    if (filled == 0 && hint && *hint > 0)
        want = *hint + 1; // the exact size, so the end of the stream is seen without a step
    else
        want = filled + std::max<int64_t>(kInflateMinStep, filled / 8);
    return std::min(limit, std::max<int64_t>(want, std::min<int64_t>(limit, kInflateMinStep)));
}

QByteArray inflateGzip(const QByteArray& in, int64_t cap, const std::function<void(int64_t)>& onReserve) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw EpgParseError(QStringLiteral("gzip: cannot start inflating"));
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    // Inflated straight into the buffer the parser reads, grown in bounded steps with exact
    // reservations (no doubling, no second copy): memory stays near what the text needs, and
    // never far past the cap when a bomb passes it.
    QByteArray out;
    int64_t filled = 0;
    const std::optional<int64_t> hint = gzipSizeHint(in);
    for (;;) {
        if (filled == int64_t(out.size())) {
            if (filled > cap) throw EpgTooLargeError(kTooLarge);
            const int64_t capacity = nextInflateCapacity(filled, cap, hint);
            if (onReserve) onReserve(capacity);
            out.reserve(qsizetype(capacity));
            out.resize(qsizetype(capacity));
        }
        const int64_t room =
            std::min<int64_t>(int64_t(out.size()) - filled, std::numeric_limits<uInt>::max());
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
        zs.avail_out = uInt(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        filled += room - int64_t(zs.avail_out);
        if (filled > cap) throw EpgTooLargeError(kTooLarge);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0) break;
            // Another member follows.
            if (inflateReset(&zs) != Z_OK) throw EpgParseError(QStringLiteral("gzip: bad member"));
            continue;
        }
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            throw EpgParseError(QStringLiteral("gzip: unexpected end of data"));
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw EpgParseError(u"gzip: " + QString::fromUtf8(zs.msg ? zs.msg : "bad data"));
    }
    out.truncate(qsizetype(filled));
    return out;
}

namespace {

// The encoding an XML declaration at the start names, lower case; empty without one.
QByteArray declaredEncoding(const QByteArray& b) {
    qsizetype i = 0;
    while (i < b.size() && uchar(b[i]) <= 32)
        ++i;
    if (!QByteArrayView(b).sliced(i).startsWith("<?xml")) return {};
    const qsizetype close = b.indexOf("?>", i);
    if (close < 0 || close - i > 1024) return {};
    const QByteArray decl = b.mid(i, close - i);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0) return {};
    at = decl.indexOf('=', at);
    if (at < 0) return {};
    ++at;
    while (at < decl.size() && uchar(decl[at]) <= 32)
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
    const char quote = decl[at];
    const qsizetype endQuote = decl.indexOf(quote, at + 1);
    if (endQuote < 0) return {};
    return decl.mid(at + 1, endQuote - at - 1).trimmed().toLower();
}

// Code points of 0x80–0x9F in windows-1252 (0 where the code page leaves a hole: kept as C1).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

QByteArray latinToUtf8(const QByteArray& in, bool cp1252, bool latin9) {
    QByteArray out;
    out.reserve(in.size() + in.size() / 8);
    for (char c : in) {
        const uchar u = uchar(c);
        char32_t cp = u;
        if (cp1252 && u >= 0x80 && u <= 0x9F && kCp1252High[u - 0x80]) cp = kCp1252High[u - 0x80];
        if (latin9) {
            switch (u) {
            case 0xA4:
                cp = 0x20AC;
                break;
            case 0xA6:
                cp = 0x0160;
                break;
            case 0xA8:
                cp = 0x0161;
                break;
            case 0xB4:
                cp = 0x017D;
                break;
            case 0xB8:
                cp = 0x017E;
                break;
            case 0xBC:
                cp = 0x0152;
                break;
            case 0xBD:
                cp = 0x0153;
                break;
            case 0xBE:
                cp = 0x0178;
                break;
            default:
                break;
            }
        }
        appendUtf8(out, cp);
    }
    return out;
}

// UTF-8 bytes without a BOM, whatever the document's own encoding.
QByteArray toUtf8Document(QByteArray bytes) {
    if (startsWithBom(bytes)) return std::move(bytes.remove(0, 3)); // in place: no second copy
    try {
        outside::refuseUnreadableEncoding(bytes);
        const outside::MarkedEncoding marked = outside::markedEncoding(bytes);
        if (marked == outside::MarkedEncoding::utf16le || marked == outside::MarkedEncoding::utf16be)
            return outside::utf16FileToUtf8(bytes, marked);
    } catch (const EpgParseError&) {
        throw;
    } catch (const ZelvError& e) {
        throw EpgParseError(e.message());
    }
    const QByteArray declared = declaredEncoding(bytes);
    if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1" ||
        declared == "iso_8859-1" || declared == "l1")
        return latinToUtf8(bytes, false, false);
    if (declared == "windows-1252" || declared == "cp1252") return latinToUtf8(bytes, true, false);
    if (declared == "iso-8859-15" || declared == "latin-9" || declared == "latin9")
        return latinToUtf8(bytes, false, true);
    return bytes;
}

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int digitsAt(const char* p, int n, bool* ok) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// "+hhmm" or "+hh:mm" (or "-"), in seconds; 0 for anything else.
int64_t offsetSeconds(const char* p, const char* end) {
    if (p >= end || (*p != '+' && *p != '-')) return 0;
    const int sign = *p == '-' ? -1 : 1;
    ++p;
    bool ok = true;
    if (end - p < 4) return 0;
    const int hours = digitsAt(p, 2, &ok);
    p += 2;
    if (*p == ':') ++p;
    if (end - p < 2) return 0;
    const int minutes = digitsAt(p, 2, &ok);
    p += 2;
    if (!ok || (p < end && !isBlank(*p))) return 0;
    return sign * (int64_t(hours) * 3600 + int64_t(minutes) * 60);
}

// The text of all descendants, in document order.
void appendText(pugi::xml_node node, std::string& out) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        const pugi::xml_node_type t = c.type();
        if (t == pugi::node_pcdata || t == pugi::node_cdata)
            out.append(c.value());
        else if (t == pugi::node_element)
            appendText(c, out);
    }
}

QString elementText(pugi::xml_node node) {
    const pugi::xml_node first = node.first_child();
    if (!first) return QString();
    if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return text::trim(QString::fromUtf8(first.value()));
    std::string joined;
    appendText(node, joined);
    return text::trim(QString::fromUtf8(joined.data(), qsizetype(joined.size())));
}

// pugixml's node pages of one large parse come from one mapping in huge pages: a guide is mostly
// parsed in a worker thread whose heap is all fresh, and faulting tens of megabytes of nodes in a
// page at a time costs many times the parse itself. The mapping goes back whole afterwards.
class XmlParseArena {
public:
    explicit XmlParseArena(qsizetype textBytes) : m_previous(t_arena) {
        if (textBytes < kHugePageText) return;
        // Nodes and attributes take about twice the text; past the mapping pugixml uses the heap.
        m_block = HugePageBlock(size_t(textBytes) * 3);
        if (m_block.isNull()) return;
        m_base = m_block.data();
        m_size = m_block.size();
        t_arena = this;
    }
    ~XmlParseArena() { t_arena = m_previous; }
    XmlParseArena(const XmlParseArena&) = delete;
    XmlParseArena& operator=(const XmlParseArena&) = delete;

    static void install() {
        static std::once_flag once;
        std::call_once(once, [] { pugi::set_memory_management_functions(&allocate, &deallocate); });
    }

private:
    static constexpr qsizetype kHugePageText = qsizetype(1) << 20;

    static void* allocate(size_t bytes) {
        if (XmlParseArena* a = t_arena) {
            const size_t need = (bytes + 15) & ~size_t(15);
            if (a->m_size - a->m_used >= need) {
                void* p = a->m_base + a->m_used;
                a->m_used += need;
                return p;
            }
        }
        return std::malloc(bytes);
    }
    static void deallocate(void* p) {
        // The arena's blocks go with its mapping; every document it served ends before it.
        for (XmlParseArena* a = t_arena; a; a = a->m_previous)
            if (static_cast<char*>(p) >= a->m_base && static_cast<char*>(p) < a->m_base + a->m_size) return;
        std::free(p);
    }

    static thread_local XmlParseArena* t_arena;

    XmlParseArena* m_previous;
    HugePageBlock m_block;
    char* m_base = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
};

thread_local XmlParseArena* XmlParseArena::t_arena = nullptr;

// A guide's programmes name a few hundred channels: each id text is decoded once and shared.
class ChannelIds {
public:
    explicit ChannelIds(std::pmr::memory_resource* pool) : m_ids(pool) {}
    QString of(const char* utf8) {
        const std::string_view key(utf8);
        if (m_last && key == m_lastKey) return *m_last;
        auto it = m_ids.find(key);
        if (it == m_ids.end())
            it = m_ids.emplace(key, QString::fromUtf8(key.data(), qsizetype(key.size()))).first;
        m_lastKey = key;
        m_last = &it->second;
        return it->second;
    }

private:
    std::pmr::unordered_map<std::string_view, QString> m_ids; // keys point into the parsed buffer
    std::string_view m_lastKey;
    const QString* m_last = nullptr;
};

// Titles repeat too (a show airs many times on many channels): a plain one is decoded and
// trimmed once, and its rows share the text. The texts are written into shared blocks: they
// live as long as the guide's rows and are freed with them a block at a time, not one by one.
class Titles {
public:
    explicit Titles(std::pmr::memory_resource* pool) : m_titles(pool) {}
    QString of(pugi::xml_node title) {
        const pugi::xml_node first = title.first_child();
        if (!first || first.next_sibling() || first.type() != pugi::node_pcdata) {
            QString t = elementText(title);
            outside::boundName(t);
            return t;
        }
        const std::string_view key(first.value());
        auto it = m_titles.find(key);
        if (it == m_titles.end()) {
            QString t = text::trim(decoded(key));
            outside::boundName(t);
            it = m_titles.emplace(key, std::move(t)).first;
        }
        return it->second;
    }

private:
    QString decoded(std::string_view utf8) {
        const auto size = qsizetype(utf8.size());
        if (QByteArrayView(utf8.data(), size).isValidUtf8()) return m_texts.fromValidUtf8(utf8.data(), size);
        return QString::fromUtf8(utf8.data(), size);
    }

    std::pmr::unordered_map<std::string_view, QString> m_titles; // keys point into the parsed buffer
    TextArena m_texts;
};

void readProgramme(pugi::xml_node p, QList<EpgProgramRow>& out, ChannelIds& ids, Titles& titles) {
    const pugi::xml_attribute channel = p.attribute("channel");
    const pugi::xml_attribute start = p.attribute("start");
    const pugi::xml_attribute stop = p.attribute("stop");
    if (!channel || !start || !stop) return;
    const char* s = start.value();
    const char* e = stop.value();
    const auto startMs = EpgParser::parseXmltvDateMs(s, std::strlen(s));
    if (!startMs) return;
    const auto endMs = EpgParser::parseXmltvDateMs(e, std::strlen(e));
    if (!endMs) return;
    EpgProgramRow row;
    row.channelId = ids.of(channel.value());
    row.startMs = *startMs;
    row.endMs = *endMs;
    bool haveTitle = false, haveDesc = false, haveIcon = false;
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* name = c.name();
        if (!haveTitle && std::strcmp(name, "title") == 0) {
            row.title = titles.of(c);
            haveTitle = true;
        } else if (!haveDesc && std::strcmp(name, "desc") == 0) {
            row.description = elementText(c);
            outside::boundDescription(row.description);
            haveDesc = true;
        } else if (!haveIcon && std::strcmp(name, "icon") == 0) {
            // A guide's pictures are fetched, never opened: http and https only.
            const QString src = text::trim(QString::fromUtf8(c.attribute("src").value()));
            if (!src.isEmpty()) {
                row.imageUrl = outside::safeArtworkUrl(src, false);
                haveIcon = true;
            }
        }
    }
    if (!haveTitle) row.title = QStringLiteral("Program");
    out.append(std::move(row));
}

void readChannel(pugi::xml_node ch, OrderedMap<QString>& names) {
    const QString id = text::trim(QString::fromUtf8(ch.attribute("id").value()));
    if (id.isEmpty()) return;
    for (pugi::xml_node c = ch.child("display-name"); c; c = c.next_sibling("display-name")) {
        QString name = elementText(c);
        if (outside::boundText(name, outside::kMaxNameLength)) name = text::trim(name);
        if (!name.isEmpty()) {
            names.insert(id, std::move(name));
            return;
        }
    }
}

// Blank channel ids dropped, the rest trimmed and ordered by channel and start (equal ones keep
// their order): the order the guide database keeps them in, so they go in without a sort there.
void orderForStore(QList<EpgProgramRow>& rows) {
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EpgProgramRow& row = rows[i];
        row.channelId = text::trim(row.channelId);
        if (row.channelId.isEmpty()) continue;
        if (kept != i) rows[kept] = std::move(row);
        ++kept;
    }
    rows.resize(kept);
    sortEpgRows(rows);
}

} // namespace

bool bytesLookLikeXmltv(const QByteArray& bytes) {
    qsizetype i = startsWithBom(bytes) ? 3 : 0;
    while (i < bytes.size() && uchar(bytes[i]) <= 32)
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

QByteArray decodeEpgResponseBody(QByteArray bytes, const std::optional<QString>& contentEncoding,
                                 const std::optional<QString>& url, const EpgParseLimits& limits) {
    if (bytes.isEmpty()) return {};
    if (!bytesLookLikeXmltv(bytes) && looksGzip(bytes, contentEncoding, url))
        bytes = inflateGzip(bytes, limits.maxInflatedBytes);
    return toUtf8Document(std::move(bytes));
}

int64_t utf16LengthOfUtf8(const QByteArray& utf8) {
    // Branch-free over blocks short enough for a 32-bit count, so the compiler vectorises it.
    const auto* p = reinterpret_cast<const uchar*>(utf8.constData());
    const qsizetype n = utf8.size();
    int64_t units = 0;
    constexpr qsizetype kBlock = qsizetype(1) << 20;
    for (qsizetype from = 0; from < n; from += kBlock) {
        const qsizetype to = std::min(n, from + kBlock);
        uint32_t block = 0;
        for (qsizetype i = from; i < to; ++i) {
            const uchar u = p[i];
            block += uint32_t((u & 0xC0) != 0x80); // a lead or an ASCII byte
            block += uint32_t(u >= 0xF0);          // a surrogate pair
        }
        units += block;
    }
    return units;
}

std::optional<int64_t> EpgParser::parseXmltvDateMs(const char* text, size_t size) {
    const char* p = text;
    const char* end = text + size;
    while (p < end && isBlank(*p))
        ++p;
    while (end > p && isBlank(end[-1]))
        --end;
    if (end - p < 14) return std::nullopt;
    bool ok = true;
    const int year = digitsAt(p, 4, &ok);
    const int month = digitsAt(p + 4, 2, &ok);
    const int day = digitsAt(p + 6, 2, &ok);
    const int hour = digitsAt(p + 8, 2, &ok);
    const int minute = digitsAt(p + 10, 2, &ok);
    const int second = digitsAt(p + 12, 2, &ok);
    if (!ok) return std::nullopt;
    // The offset: attached ("…00+0100"), or after the first blank ("…00 +01:00").
    const char* rest = p + 14;
    int64_t offset = 0;
    if (rest < end && (*rest == '+' || *rest == '-')) {
        offset = offsetSeconds(rest, end);
    } else {
        while (rest < end && !isBlank(*rest))
            ++rest;
        while (rest < end && isBlank(*rest))
            ++rest;
        offset = offsetSeconds(rest, end);
    }
    const int64_t m0 = int64_t(month) - 1;
    const int64_t y = year + floorDiv(m0, 12);
    const int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
    const int64_t days = daysFromCivil(y, m, 1) + (day - 1);
    const int64_t seconds = days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second - offset;
    return seconds * 1000;
}

std::optional<int64_t> EpgParser::parseXmltvDateMs(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    return parseXmltvDateMs(utf8.constData(), size_t(utf8.size()));
}

XmltvParse EpgParser::parseRows(QByteArray utf8, EpgRowOrder order) {
    XmltvParse out;
    if (utf8.isEmpty()) throw EpgParseError(QStringLiteral("guide is not XML: no root element"));
    OrderedMap<QString> names;
    {
        XmlParseArena::install();
        XmlParseArena arena(utf8.size()); // outlives the document
        pugi::xml_document doc;
        // Parsed in place; pugixml skips a DOCTYPE whole (internal subset included) unless asked to
        // keep it, expands only the predefined and numeric entities, and never loads anything.
        const pugi::xml_parse_result parsed = doc.load_buffer_inplace(
            utf8.data(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
        if (!parsed)
            throw EpgParseError(u"guide is not well-formed XML: " + QString::fromUtf8(parsed.description()) +
                                u" at offset " + QString::number(int64_t(parsed.offset)));
        if (const pugi::xml_node root = doc.document_element()) out.rootName = QByteArray(root.name());
        // The maps' nodes (one per distinct title) come from a few large blocks freed at once: freed
        // one by one they would leave the shared heap a long list of small chunks to sort, which
        // the next allocations on every thread (the loop's too) sort under the heap's lock.
        std::pmr::monotonic_buffer_resource pool;
        ChannelIds ids(&pool);
        Titles titles(&pool);
        // Every channel and programme element anywhere, in document order.
        pugi::xml_node node = doc.first_child();
        while (node) {
            bool descend = true;
            if (node.type() == pugi::node_element) {
                const char* name = node.name();
                if (std::strcmp(name, "programme") == 0) {
                    readProgramme(node, out.programs, ids, titles);
                    descend = false;
                } else if (std::strcmp(name, "channel") == 0) {
                    readChannel(node, names);
                    descend = false;
                }
            }
            if (descend && node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node && !node.next_sibling())
                node = node.parent();
            if (node) node = node.next_sibling();
        }
    }
    // The document, its nodes and the text they point into are gone before the rows are
    // ordered, which places them into a second list: the two never meet at the peak.
    utf8 = QByteArray();
    out.programmesRead = out.programs.size();
    if (order == EpgRowOrder::ForStore)
        orderForStore(out.programs);
    else
        std::stable_sort(
            out.programs.begin(), out.programs.end(),
            [](const EpgProgramRow& a, const EpgProgramRow& b) { return a.startMs < b.startMs; });
    out.channelNames = names.entries();
    return out;
}

QString whyNotXmltv(const XmltvParse& parse) {
    if (parse.rootName != "tv" || (parse.programmesRead == 0 && parse.channelNames.isEmpty()))
        return QStringLiteral("Guide is not XMLTV");
    return {};
}

EpgProgram epgProgramFromRow(const EpgProgramRow& row) {
    EpgProgram::Data d;
    d.channelId = row.channelId;
    d.title = row.title.value_or(QStringLiteral("Program"));
    d.start = DateTime::fromMillis(row.startMs, true);
    d.end = DateTime::fromMillis(row.endMs, true);
    d.description = row.description;
    d.imageUrl = row.imageUrl;
    d.catchupId = row.catchupId;
    d.hasArchive = row.hasArchive != 0;
    return EpgProgram(std::move(d));
}

EpgParseResult EpgParser::parseDocument(QByteArray utf8) {
    const XmltvParse rows = parseRows(std::move(utf8));
    EpgParseResult out;
    out.programs.reserve(rows.programs.size());
    for (const EpgProgramRow& r : rows.programs)
        out.programs.append(epgProgramFromRow(r));
    for (const auto& [id, name] : rows.channelNames)
        out.channelNames.insert(id, name);
    return out;
}

std::string EpgParseResult::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.key("programs").beginArray();
    for (const EpgProgram& p : programs)
        p.writeJson(w);
    w.endArray();
    w.key("channelNames").beginObject();
    QStringList ids = channelNames.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString& id : ids)
        w.key(id).value(channelNames.value(id));
    w.endObject();
    w.endObject();
    return w.take();
}

} // namespace zelv
