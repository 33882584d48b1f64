/*
 * Rewrites an ECMAScript pattern into PCRE2 syntax, compiles it once in the constructor and runs
 * searches over UTF-16 text. Searches that need positions go through matchAt, which copies PCRE2's
 * offsets into a RegexMatch; test and fullMatch ask only for a yes or no. allMatches repeats
 * matchAt along the text, and split and the replace-all methods are built on its list. A pattern
 * that fails to compile leaves m_code null, and searches then find nothing. A RegexMatch points
 * back at its Regex to look up group names, so the Regex must outlive it.
 */
#include "base/regex.h"

// pcre2.h insists on a code unit width before it is included. With 16, its offsets are QString
// indices and need no conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace zelv {

namespace {

// ECMAScript's \s: WhiteSpace and LineTerminator.
constexpr char16_t kSpaceMembers[] =
    u"\\t\\n\\x{0B}\\f\\r "
    u"\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

pcre2_code_16* code(void* p) {
    return static_cast<pcre2_code_16*>(p);
}

} // namespace

// One pass over the pattern, where inClass tells whether the position is inside [...], since \s,
// "." and "[" are handled differently there. Branches that consume more than one unit move i to
// the last one, and the loop's ++i steps past it.
QString Regex::translate(QStringView in, unsigned options) {
    QString out;
    out.reserve(in.size() + 16);
    const QString spaceSet = QString::fromUtf16(kSpaceMembers);
    bool inClass = false;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c == u'\\' && i + 1 < in.size()) {
            const QChar e = in[i + 1];
            if (e == u'u') {
                // \uXXXX or \u{X...}
                if (i + 2 < in.size() && in[i + 2] == u'{') {
                    const qsizetype close = in.indexOf(u'}', i + 3);
                    if (close > 0) {
                        out += QStringLiteral("\\x{") + in.mid(i + 3, close - i - 3).toString() + u'}';
                        i = close;
                        continue;
                    }
                } else if (i + 5 < in.size()) {
                    const QStringView hex = in.mid(i + 2, 4);
                    bool ok = hex.size() == 4;
                    if (ok) (void)hex.toUInt(&ok, 16);
                    if (ok) {
                        out += QStringLiteral("\\x{") + hex.toString() + u'}';
                        i += 5;
                        continue;
                    }
                }
            }
            if (e == u's') {
                // Inside a class only the members are added, as brackets of their own would end or
                // nest it. Outside, the brackets make one atom, so the "+" of "\s+" applies to the
                // whole set.
                out += inClass ? spaceSet : (u'[' + spaceSet + u']');
                ++i;
                continue;
            }
            if (e == u'S' && !inClass) {
                out += QStringLiteral("[^") + spaceSet + u']';
                ++i;
                continue;
            }
            // Other escapes are copied as a pair, so the "[" of "\[" never opens a class and the
            // "]" of "\]" never closes one.
            out += c;
            out += e;
            ++i;
            continue;
        }
        if (inClass) {
            if (c == u']') inClass = false;
            out += c;
            continue;
        }
        if (c == u'[') {
            if (in.mid(i).startsWith(u"[^]")) {
                out += QStringLiteral("[\\s\\S]");
                i += 2;
                continue;
            }
            if (in.mid(i).startsWith(u"[]")) {
                // An empty class can match nothing, and neither can an empty negative lookahead.
                out += QStringLiteral("(?!)");
                i += 1;
                continue;
            }
            inClass = true;
            out += c;
            // A leading "]" (or "^]") is literal in PCRE2 but closes the class in ECMAScript;
            // handled above, so nothing to do here.
            continue;
        }
        // With DotAll the dot stays, and PCRE2_DOTALL makes it match line breaks too.
        if (c == u'.' && !(options & DotAll)) {
            out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
            continue;
        }
        out += c;
    }
    return out;
}

Regex::Regex(QStringView ecmaPattern, unsigned options) : m_pattern(ecmaPattern.toString()) {
    m_translated = translate(ecmaPattern, options);
    uint32_t flags = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
    if (options & CaseInsensitive) flags |= PCRE2_CASELESS;
    if (options & Multiline)
        flags |= PCRE2_MULTILINE;
    else
        flags |= PCRE2_DOLLAR_ENDONLY;
    if (options & DotAll) flags |= PCRE2_DOTALL;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code_16* c = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(m_translated.utf16()),
                                        PCRE2_SIZE(m_translated.size()), flags & ~PCRE2_NO_UTF_CHECK,
                                        &errorCode, &errorOffset, nullptr);
    if (!c) {
        PCRE2_UCHAR16 buf[256];
        pcre2_get_error_message_16(errorCode, buf, 256);
        m_error = QStringLiteral("%1 at %2 in /%3/")
                      .arg(QString::fromUtf16(reinterpret_cast<const char16_t*>(buf)))
                      .arg(qulonglong(errorOffset))
                      .arg(m_pattern);
        qWarning("Regex: %s", qPrintable(m_error));
        return;
    }
    // The result can be ignored: where JIT is not available, pcre2_match runs its interpreter.
    pcre2_jit_compile_16(c, PCRE2_JIT_COMPLETE);
    m_code = c;
}

Regex::~Regex() {
    if (m_code) pcre2_code_free_16(code(m_code));
}

bool Regex::matchAt(const QString& s, qsizetype from, RegexMatch& out) const {
    // from may equal the size, so that an empty match at the very end is found.
    if (!m_code || from > s.size()) return false;
    pcre2_match_data_16* md = pcre2_match_data_create_from_pattern_16(code(m_code), nullptr);
    // PCRE2 checks the subject's UTF-16; a text with a lone surrogate simply does not match.
    const int rc = pcre2_match_16(code(m_code), reinterpret_cast<PCRE2_SPTR16>(s.utf16()),
                                  PCRE2_SIZE(s.size()), PCRE2_SIZE(from), 0, md, nullptr);
    // No match and a matching error both end here as false.
    if (rc < 0) {
        pcre2_match_data_free_16(md);
        return false;
    }
    const uint32_t pairs = pcre2_get_ovector_count_16(md);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_16(md);
    out.m_subject = s;
    out.m_regex = this;
    // Sized by the pattern's groups, not by those that matched, so groupCount stays the same for
    // each match; unset groups keep -1.
    out.m_offsets.assign(size_t(pairs) * 2, -1);
    for (uint32_t k = 0; k < pairs; ++k) {
        if (ov[2 * k] == PCRE2_UNSET) continue;
        out.m_offsets[2 * k] = qsizetype(ov[2 * k]);
        out.m_offsets[2 * k + 1] = qsizetype(ov[2 * k + 1]);
    }
    pcre2_match_data_free_16(md);
    return true;
}

bool Regex::test(QStringView s) const {
    if (!m_code) return false;
    // One pair is enough for a yes or no. When groups do not fit, PCRE2 returns 0, which is why rc
    // >= 0 counts as a match.
    pcre2_match_data_16* md = pcre2_match_data_create_16(1, nullptr);
    const int rc = pcre2_match_16(code(m_code), reinterpret_cast<PCRE2_SPTR16>(s.utf16()),
                                  PCRE2_SIZE(s.size()), 0, 0, md, nullptr);
    pcre2_match_data_free_16(md);
    return rc >= 0;
}

bool Regex::fullMatch(const QString& s) const {
    if (!m_code) return false;
    pcre2_match_data_16* md = pcre2_match_data_create_from_pattern_16(code(m_code), nullptr);
    const int rc = pcre2_match_16(code(m_code), reinterpret_cast<PCRE2_SPTR16>(s.utf16()),
                                  PCRE2_SIZE(s.size()), 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, md, nullptr);
    pcre2_match_data_free_16(md);
    return rc >= 0;
}

std::optional<RegexMatch> Regex::firstMatch(const QString& s, qsizetype from) const {
    RegexMatch m;
    if (!matchAt(s, from, m)) return std::nullopt;
    return m;
}

std::vector<RegexMatch> Regex::allMatches(const QString& s) const {
    std::vector<RegexMatch> out;
    qsizetype from = 0;
    while (from <= s.size()) {
        RegexMatch m;
        if (!matchAt(s, from, m)) break;
        // An empty match moves on by one unit, or the loop would never end: "x*" on "axb" gives
        // 0-0, 1-2, 2-2 and 3-3. This must be read before m is moved from.
        from = m.end() > m.start() ? m.end() : m.end() + 1;
        out.push_back(std::move(m));
    }
    return out;
}

QString Regex::replaceAllMapped(const QString& s, const std::function<QString(const RegexMatch&)>& fn) const {
    // All matches are found in s first, so replaced text is never searched again.
    const auto matches = allMatches(s);
    if (matches.empty()) return s;
    QString out;
    out.reserve(s.size());
    qsizetype last = 0;
    for (const auto& m : matches) {
        out += QStringView(s).mid(last, m.start() - last);
        out += fn(m);
        last = m.end();
    }
    out += QStringView(s).mid(last);
    return out;
}

QString Regex::replaceAll(const QString& s, const QString& replacement) const {
    return replaceAllMapped(s, [&](const RegexMatch&) { return replacement; });
}

QString Regex::replaceFirst(const QString& s, const QString& replacement) const {
    RegexMatch m;
    if (!matchAt(s, 0, m)) return s;
    return s.left(m.start()) + replacement + s.mid(m.end());
}

QStringList Regex::split(const QString& s) const {
    QStringList out;
    if (s.isEmpty()) {
        // An empty text gives no pieces if the pattern matches it, otherwise one empty piece.
        if (!test(s)) out.push_back(s);
        return out;
    }
    qsizetype last = 0;
    for (const auto& m : allMatches(s)) {
        if (m.length() == 0 && (m.start() == 0 || m.start() == s.size())) continue;
        // Skips an empty match right behind the previous separator: ",*" on "a,b" matches 1-2 and
        // then 2-2, which would add an empty piece between "a" and "b".
        if (m.length() == 0 && m.start() == last && last != 0) continue;
        out.push_back(s.mid(last, m.start() - last));
        last = m.end();
    }
    out.push_back(s.mid(last));
    return out;
}

int Regex::groupIndex(QStringView name) const {
    if (!m_code) return -1;
    // PCRE2 expects a zero-terminated name, which a view does not promise; the copy provides it.
    const QString n = name.toString();
    const int idx =
        pcre2_substring_number_from_name_16(code(m_code), reinterpret_cast<PCRE2_SPTR16>(n.utf16()));
    return idx < 0 ? -1 : idx;
}

QString RegexMatch::captured(int group) const {
    if (!hasCaptured(group)) return QString();
    return m_subject.mid(capturedStart(group), capturedEnd(group) - capturedStart(group));
}

QString RegexMatch::captured(QStringView name) const {
    if (!m_regex) return QString();
    // An unknown name arrives as -1, which hasCaptured rejects, so the result is a null string.
    return captured(m_regex->groupIndex(name));
}

bool RegexMatch::hasCaptured(int group) const {
    // The sign is tested before the cast to size_t. With two groups there are six offsets: group 2
    // needs index 5 and passes, group 3 needs 7 and fails.
    return group >= 0 && size_t(group) * 2 + 1 < m_offsets.size() && m_offsets[size_t(group) * 2] >= 0;
}

qsizetype RegexMatch::capturedStart(int group) const {
    return hasCaptured(group) ? m_offsets[size_t(group) * 2] : -1;
}

qsizetype RegexMatch::capturedEnd(int group) const {
    return hasCaptured(group) ? m_offsets[size_t(group) * 2 + 1] : -1;
}

} // namespace zelv
