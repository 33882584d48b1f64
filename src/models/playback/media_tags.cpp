#include "models/playback/media_tags.h"

#include "base/text.h"
#include "base/text_scan.h"

#include <algorithm>
#include <string_view>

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

// The tail (a dot and up to four units) is one of the audio extensions, in any letter case.
bool audioExtensionAt(QStringView tail) {
    static constexpr std::string_view kExtensions[] = {".mp3", ".aac",  ".m4a",  ".ogg",
                                                       ".oga", ".opus", ".flac", ".wav"};
    char lower[5];
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const char16_t c = tail[i].unicode();
        // Beyond ASCII, Qt's case folding decides (a few letters fold to ASCII ones).
        if (c >= 0x80) {
            for (std::string_view ext : kExtensions)
                if (tail.compare(QLatin1StringView(ext.data(), qsizetype(ext.size())), Qt::CaseInsensitive) ==
                    0)
                    return true;
            return false;
        }
        lower[i] = char(text::toAsciiLower(c));
    }
    const std::string_view t(lower, size_t(tail.size()));
    for (std::string_view ext : kExtensions)
        if (t == ext) return true;
    return false;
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
    // case-insensitive comparison of that short tail, not eight over the whole path. The last
    // dot is looked for among the last five units only: one before them leaves too long a tail.
    const qsizetype stop = std::max<qsizetype>(0, path.size() - 5);
    qsizetype dot = path.size() - 1;
    while (dot >= stop && path[dot] != u'.')
        --dot;
    if (dot >= stop && audioExtensionAt(path.mid(dot))) return true;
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
