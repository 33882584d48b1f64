/*
 * Condenses loose catalogue text into a picture-quality key and turns that key into an id, a label
 * and an ordering. Text enters through forTexts, which joins its six inputs into one lower-cased
 * haystack and walks it once, word by word, testing each against the bucket and HDR vocabularies.
 * The resulting key holds just a bucket and a flag, and id, label and compareTo read nothing else.
 * The numeric order of the bucket enumeration drives both the scan and the comparison, so
 * reordering it changes which quality wins.
 */
#include "ingest/rules/vod_quality_key.h"

#include "base/text.h"
#include "ingest/rules/vod_title_scan.h"

#include <QStringList>

namespace zelv {

using namespace vod_title_scan;

QString toName(VodQualityBucket v) {
    switch (v) {
    case VodQualityBucket::uhd:
        return QStringLiteral("uhd");
    case VodQualityBucket::hd1080:
        return QStringLiteral("hd1080");
    case VodQualityBucket::hd720:
        return QStringLiteral("hd720");
    case VodQualityBucket::sd:
        return QStringLiteral("sd");
    case VodQualityBucket::unknown:
        // Breaking out to the shared return also covers a value outside the enumeration, and
        // having no default case lets a compiler warn about a new bucket without a name.
        break;
    }
    return QStringLiteral("unknown");
}

QString VodQualityKey::id() const {
    return m_hdr ? toName(m_bucket) + QStringLiteral("+hdr") : toName(m_bucket);
}

QString VodQualityKey::label() const {
    QString base;
    switch (m_bucket) {
    case VodQualityBucket::uhd:
        base = QStringLiteral("4K");
        break;
    case VodQualityBucket::hd1080:
        base = QStringLiteral("1080p");
        break;
    case VodQualityBucket::hd720:
        base = QStringLiteral("720p");
        break;
    case VodQualityBucket::sd:
        base = QStringLiteral("SD");
        break;
    case VodQualityBucket::unknown:
        break;
    }
    // The base is still empty for an unknown bucket, which is why HDR alone is spelled without the
    // leading blank.
    if (!m_hdr) return base;
    return base.isEmpty() ? QStringLiteral("HDR") : base + QStringLiteral(" HDR");
}

int VodQualityKey::compareTo(const VodQualityKey& other) const {
    // The enumeration runs best first, so a smaller value is the better bucket.
    if (m_bucket != other.m_bucket) return int(m_bucket) < int(other.m_bucket) ? 1 : -1;
    if (m_hdr == other.m_hdr) return 0;
    // For two 1080p keys where just this one has HDR the result is -1; zero needs both fields
    // equal, which agrees with operator==.
    return m_hdr ? -1 : 1;
}

namespace {

// The quality words, tested as whole ASCII words of the lower-cased haystack.
VodQualityBucket bucketOfWord(QStringView w) {
    // Comparison is by exact word, so "1080i" or a bare "1080" falls through to unknown.
    if (w == u"4k" || w == u"uhd" || w == u"2160p") return VodQualityBucket::uhd;
    if (w == u"1080p" || w == u"fhd") return VodQualityBucket::hd1080;
    if (w == u"720p") return VodQualityBucket::hd720;
    if (w == u"480p" || w == u"360p" || w == u"sd") return VodQualityBucket::sd;
    return VodQualityBucket::unknown;
}

bool isHdrWord(QStringView w) {
    return w == u"hdr" || w == u"hdr10" || w == u"dv" || w == u"dolbyvision";
}

} // namespace

VodQualityKey
VodQualityKey::forTexts(const std::optional<QString>& torrentFile, const std::optional<QString>& hdr,
                        const std::optional<QString>& resolution, const std::optional<QString>& subtitle,
                        const std::optional<QString>& title, const std::optional<QString>& group) {
    QString hay;
    for (const auto* part : {&title, &group, &subtitle, &resolution, &hdr, &torrentFile}) {
        // The blank goes in even when a part is absent, so the last word of one field can't fuse
        // with the first word of the next.
        if (part != &title) hay.append(u' ');
        if (*part) hay.append(**part);
    }
    hay = std::move(hay).toLower();

    VodQualityBucket best = VodQualityBucket::unknown;
    bool hdrTag = false;
    QStringView prevWord;
    qsizetype prevEnd = -1;
    const qsizetype n = hay.size();
    qsizetype i = 0;
    while (i < n) {
        if (!text::isAsciiWordChar(hay[i].unicode())) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && text::isAsciiWordChar(hay[i].unicode()))
            ++i;
        const QStringView w = QStringView(hay).sliced(start, i - start);
        const VodQualityBucket b = bucketOfWord(w);
        // Unknown has the largest value, so ordinary words never displace a found bucket: "720p"
        // followed by "4k" moves best from 2 to 0.
        if (int(b) < int(best)) best = b;
        if (!hdrTag) {
            hdrTag = isHdrWord(w);
            // "dolby\s*vision": two whole words with only white space between them.
            if (!hdrTag && w == u"vision" && prevWord == u"dolby") {
                hdrTag = true;
                // The gap between the two words is checked unit by unit, so "dolby vision" sets
                // the flag and "dolby-vision" does not. prevEnd is a real index here, because
                // prevWord can equal "dolby" only after a word was read.
                for (qsizetype k = prevEnd; k < start; ++k)
                    if (!text::isEcmaSpace(hay[k].unicode())) hdrTag = false;
            }
        }
        prevWord = w;
        prevEnd = i;
    }
    const bool hasHdr = !text::isBlank(hdr) || hdrTag;
    return VodQualityKey(best, hasHdr);
}

} // namespace zelv
