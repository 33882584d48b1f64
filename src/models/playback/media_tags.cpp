#include "models/playback/media_tags.h"

#include "base/text.h"
#include "base/text_scan.h"

#include <initializer_list>

namespace zelv {

bool mediaTagsIndicateAudioOnly(const QStringList& tags) {
    static const QString kAudioOnly = QStringLiteral("audio-only");
    for (const QString& tag : tags) {
        const QString t = text::trim(tag);
        if (t.size() == kAudioOnly.size() && t.toLower() == kAudioOnly) return true;
    }
    return false;
}

namespace {

bool isSchemeChar(QChar c) {
    const char16_t u = c.unicode();
    return text::isAsciiAlnum(u) || u == u'+' || u == u'-' || u == u'.';
}

// Whole words bounded by anything but ASCII letters and digits (or the ends).
bool containsWord(QStringView lower, QStringView word) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lower.indexOf(word, from);
        if (at < 0) return false;
        const qsizetype end = at + word.size();
        const bool leftOk = at == 0 || !text::isAsciiLowerOrDigit(lower[at - 1].unicode());
        const bool rightOk = end == lower.size() || !text::isAsciiLowerOrDigit(lower[end].unicode());
        if (leftOk && rightOk) return true;
        from = at + 1;
    }
}

} // namespace

bool looksLikeAudioOnlyUrl(QStringView address) {
    const QStringView t = address.trimmed();
    // A hand split of scheme, authority and path: this runs for every live playlist entry.
    QStringView host;
    QStringView path = t;
    qsizetype i = 0;
    if (!t.isEmpty() && text::isAsciiLetter(t[0].unicode())) {
        while (i < t.size() && isSchemeChar(t[i]))
            ++i;
        if (i < t.size() && t[i] == u':') {
            QStringView rest = t.mid(i + 1);
            if (rest.startsWith(u"//")) {
                rest = rest.mid(2);
                qsizetype end = 0;
                while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
                    ++end;
                host = rest.left(end);
                if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0) host = host.mid(at + 1);
                if (host.startsWith(u'[')) {
                    host = host.left(host.indexOf(u']') + 1);
                } else if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
                    host = host.left(colon);
                }
                rest = rest.mid(end);
            }
            path = rest;
        }
    }
    for (qsizetype k = 0; k < path.size(); ++k) {
        if (path[k] == u'?' || path[k] == u'#') {
            path = path.left(k);
            break;
        }
    }
    if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    // Only the text from the last dot can end in one of these (they hold no other dot): a
    // case-insensitive comparison of that short tail, not eight over the whole path.
    if (const qsizetype dot = path.lastIndexOf(u'.'); dot >= 0 && path.size() - dot <= 5) {
        const QStringView tail = path.mid(dot);
        for (QStringView ext : {u".mp3", u".aac", u".m4a", u".ogg", u".oga", u".opus", u".flac", u".wav"}) {
            if (tail.compare(ext, Qt::CaseInsensitive) == 0) return true;
        }
    }
    for (qsizetype k = 0; k + 5 <= host.size(); ++k) {
        // The first letter before the full comparison: most hosts hold no "r".
        const char16_t c = host[k].unicode();
        if (c != u'r' && c != u'R' && c < 0x80) continue;
        if (host.mid(k, 5).compare(u"radio", Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool looksLikeRadioGroup(QStringView group) {
    const QString g = group.trimmed().toString().toLower();
    if (g.isEmpty()) return false;
    if (g.contains(u"radio") || g.contains(u"audio only") || g.contains(u"audio-only")) return true;
    return containsWord(g, u"music") || containsWord(g, u"audio");
}

bool looksLikeRadioGroup(const std::optional<QString>& group) {
    return group && looksLikeRadioGroup(QStringView(*group));
}

} // namespace zelv
