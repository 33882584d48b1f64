/*
 * Strips decoration from a name in a fixed order: matching runs on both ends, then one-sided runs,
 * then enclosing brackets, then surplus blanks. Each step works on what the one before left, and
 * the trimmed input is the fallback if nothing remains.
 */
#include "ingest/rules/display_name_cleaning.h"

#include "base/regex.h"
#include "base/text.h"

namespace zelv {

namespace {

bool isBracketPair(QChar open, QChar close) {
    return (open == u'[' && close == u']') || (open == u'{' && close == u'}') ||
           (open == u'(' && close == u')');
}

// A blank is written only once a later character follows, so none is left at either end.
QString collapseBlanks(const QString& s) {
    QString out;
    out.reserve(s.size());
    bool inBlank = false;
    for (QChar c : s) {
        if (text::isSpace(c.unicode())) {
            inBlank = true;
            continue;
        }
        if (inBlank && !out.isEmpty()) out.append(u' ');
        inBlank = false;
        out.append(c);
    }
    return out;
}

} // namespace

QString cleanIptvDisplayName(const QString& name) {
    static const Regex symmetric(u"^([=#*_~\\-\\.]{2,})\\s*(.+?)\\s*\\1$");
    static const Regex leadingRun(u"^[-=*_#~.]{2,}\\s*");
    static const Regex trailingRun(u"\\s*[-=*_#~.]{2,}$");

    const QString trimmed = text::trim(name);
    if (trimmed.isEmpty()) return name;

    QString s = trimmed;
    // Each pass peels one matching layer: "== ## News ## ==" becomes "## News ##", then "News".
    for (int pass = 0; pass < 3; ++pass) {
        const auto m = symmetric.firstMatch(s);
        if (!m) break;
        s = m->captured(2);
    }

    s = leadingRun.replaceFirst(s, QString());
    s = trailingRun.replaceFirst(s, QString());

    // Only the first and last characters are looked at; a bracket pair that would leave
    // nothing stays.
    for (int pass = 0; pass < 3; ++pass) {
        if (s.size() < 2 || !isBracketPair(s.front(), s.back()) || s.size() == 2) break;
        s = s.mid(1, s.size() - 2);
    }

    s = collapseBlanks(s);
    // A name of decoration alone, such as "====", is emptied by the steps above and comes back as
    // "====".
    return s.isEmpty() ? trimmed : s;
}

} // namespace zelv
