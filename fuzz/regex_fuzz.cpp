// The ECMAScript-to-PCRE2 translation and matching: the first line is the pattern, the first
// byte its options, the rest the subject. Invalid patterns are refused, never a crash.

#include "base/regex.h"
#include "fuzz_support.h"

using namespace zelv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned options = data[0] & 7u;
    const QString rest = fuzz::text(data + 1, size - 1);
    const qsizetype newline = rest.indexOf(u'\n');
    const QString pattern = newline < 0 ? rest : rest.left(newline);
    const QString subject = newline < 0 ? QString() : rest.mid(newline + 1);
    if (pattern.size() > 256) return 0; // PCRE2's own limits are not ours to test

    (void)Regex::translate(pattern, options);
    const Regex re(pattern, options);
    if (!re.isValid()) return 0;
    const bool found = re.test(subject);
    const std::optional<RegexMatch> first = re.firstMatch(subject);
    fuzz::check(found == first.has_value(), "test and firstMatch agree", pattern);
    if (subject.size() <= 4096) {
        (void)re.allMatches(subject);
        (void)re.replaceAll(subject, QStringLiteral("x"));
        (void)re.split(subject);
    }
    return 0;
}
