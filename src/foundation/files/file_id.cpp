/*
 * Guards the step from an outside id to a path: the id is checked for length and characters, and
 * only then joined to its folder and suffix.
 */
#include "foundation/files/file_id.h"

#include "base/text_scan.h"

namespace zelv {

namespace {
constexpr qsizetype kMaxIdLength = 64;
} // namespace

bool isSafeFileId(QStringView id) {
    // The length is in UTF-16 units: 64 pass, 65 are refused.
    if (id.isEmpty() || id.size() > kMaxIdLength) return false;
    for (QChar c : id)
        if (!text::isAsciiIdChar(c.unicode())) return false;
    return true;
}

void requireSafeFileId(QStringView id) {
    if (isSafeFileId(id)) return;
    // Quote only a bounded, printable prefix of the refused text.
    QString shown;
    for (QChar c : id.left(kMaxIdLength))
        shown += c.isPrint() ? c : QChar(u'?');
    if (id.size() > kMaxIdLength) shown += QStringLiteral("…");
    throw InvalidFileIdError(QStringLiteral("Invalid id for a file name: \"") + shown + QStringLiteral("\""));
}

QString safeChildPath(const QString& folder, QStringView id, QStringView suffix) {
    // Only the id is checked; folder and suffix enter the path as given.
    requireSafeFileId(id);
    return folder + QChar(u'/') + id + suffix;
}

} // namespace zelv
