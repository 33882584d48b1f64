#pragma once

// ECMAScript-syntax regular expressions over PCRE2 (16-bit, UTF, JIT), matching on QString
// so that indices count UTF-16 units. Compile a pattern once: keep it in a function-local
// static. Matching is thread-safe.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class Regex;

class RegexMatch {
public:
    qsizetype start() const { return capturedStart(0); }
    qsizetype end() const { return capturedEnd(0); }
    qsizetype length() const { return end() - start(); }
    QString captured(int group = 0) const; // empty when the group did not take part
    QString captured(QStringView name) const;
    bool hasCaptured(int group) const; // the group took part (maybe empty)
    qsizetype capturedStart(int group) const;
    qsizetype capturedEnd(int group) const;
    int groupCount() const { return int(m_offsets.size() / 2) - 1; }

private:
    friend class Regex;
    QString m_subject;
    std::vector<qsizetype> m_offsets; // start,end pairs; -1 when unset
    const Regex* m_regex = nullptr;
};

class Regex {
public:
    enum Option : unsigned {
        NoOptions = 0,
        CaseInsensitive = 1, // "i"
        Multiline = 2,       // "m": ^ and $ at line breaks
        DotAll = 4,          // "s"
    };

    explicit Regex(QStringView ecmaPattern, unsigned options = NoOptions);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    bool isValid() const { return m_code != nullptr; }
    const QString& errorString() const { return m_error; }
    const QString& pattern() const { return m_pattern; }
    // The translated PCRE2 pattern (for diagnostics and tests).
    const QString& pcrePattern() const { return m_translated; }

    // A match anywhere in the text (RegExp.test / hasMatch).
    bool test(QStringView s) const;
    // The whole text matches.
    bool fullMatch(const QString& s) const;
    std::optional<RegexMatch> firstMatch(const QString& s, qsizetype from = 0) const;
    std::vector<RegexMatch> allMatches(const QString& s) const;

    // Replacements take the text literally (no "$1" expansion); use the mapped form for groups.
    QString replaceAll(const QString& s, const QString& replacement) const;
    QString replaceFirst(const QString& s, const QString& replacement) const;
    QString replaceAllMapped(const QString& s, const std::function<QString(const RegexMatch&)>& fn) const;
    // Splits at every match; captured groups are not included; empty matches at the start and
    // end are ignored.
    QStringList split(const QString& s) const;

    int groupIndex(QStringView name) const;

    // ECMAScript → PCRE2 translation (\uXXXX, \s, ".", "[^]", "[]").
    static QString translate(QStringView ecmaPattern, unsigned options);

private:
    bool matchAt(const QString& s, qsizetype from, RegexMatch& out) const;

    QString m_pattern;
    QString m_translated;
    QString m_error;
    void* m_code = nullptr; // pcre2_code_16
};

} // namespace zelv
