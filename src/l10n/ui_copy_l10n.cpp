/*
 * Maps origin positions and stored English labels to the catalogue's wording, and recognises
 * source counts in that wording. The functions keep no state; each works from the catalogue and
 * the value passed in.
 */
#include "l10n/ui_copy_l10n.h"

#include "base/text.h"
#include "l10n/app_localizations.h"

namespace zelv {

namespace {

// digits, white space, then "sources": the English form, for a catalogue whose count text has
// no place for the digits.
bool isEnglishSourceCount(QStringView label) {
    qsizetype i = 0;
    while (i < label.size() && text::isAsciiDigit(label[i].unicode()))
        ++i;
    // At least one digit is required, so "sources" alone is no count.
    if (i == 0) return false;
    const qsizetype digitsEnd = i;
    while (i < label.size() && text::isSpace(label[i].unicode()))
        ++i;
    // For "12 sources" the digits end at 2 and the space at 3, and the rest matches. "12sources"
    // fails because no white space moved i past digitsEnd.
    return i > digitsEnd && label.mid(i) == u"sources";
}

} // namespace

QString genericOriginLabel(const AppLocalizations& l10n, int originPosition) {
    switch (originPosition) {
    case 0:
        return l10n.originLocalFile();
    case 1:
        return l10n.url();
    case 2:
        return QStringLiteral("M3U");
    case 3:
        return QStringLiteral("Xtream");
    case 4:
        return QStringLiteral("Stalker");
    case 5:
        return l10n.originCustomCatalog();
    case 6:
        return l10n.originTorrent();
    case 7:
        return QStringLiteral("Jellyfin");
    case 8:
        return QStringLiteral("Emby");
    case 9:
        return QStringLiteral("Plex");
    default:
        return l10n.originDownload();
    }
}

std::optional<QString> localizePersistedSubtitle(const AppLocalizations& l10n,
                                                 const std::optional<QString>& subtitle) {
    if (!subtitle) return subtitle;
    const QString trimmed = text::trim(*subtitle);
    // A blank subtitle goes back as stored, with its white space, not as the trimmed text.
    if (trimmed.isEmpty()) return subtitle;
    if (trimmed == u"Local file") return l10n.originLocalFile();
    if (trimmed == u"Direct URL") return l10n.originDirectUrl();
    if (trimmed == u"Opened magnet") return l10n.originOpenedMagnet();
    if (trimmed == u"Opened torrent") return l10n.originOpenedTorrent();
    if (trimmed == u"Radio") return l10n.radio();
    return subtitle;
}

bool isMultiSourceCountLabel(const AppLocalizations& l10n, const QString& label) {
    const QString trimmed = text::trim(label);
    if (trimmed.isEmpty()) return false;
    // The text for a count of 0 serves as a template: its first '0' marks where digits stand. "0
    // Quellen" gives an empty prefix and the suffix " Quellen", so "5 Quellen" leaves "5" to be
    // checked.
    const QString pattern = l10n.nSources(0);
    const qsizetype zero = pattern.indexOf(u'0');
    if (zero < 0) return isEnglishSourceCount(trimmed);
    const QStringView prefix = QStringView(pattern).left(zero);
    const QStringView suffix = QStringView(pattern).mid(zero + 1);
    // Something must remain between prefix and suffix. This also keeps the two from overlapping in
    // a short label, which would make the length passed to mid() negative.
    if (trimmed.size() <= prefix.size() + suffix.size()) return false;
    if (!trimmed.startsWith(prefix) || !trimmed.endsWith(suffix)) return false;
    return text::isAsciiDigits(
        QStringView(trimmed).mid(prefix.size(), trimmed.size() - prefix.size() - suffix.size()));
}

} // namespace zelv
