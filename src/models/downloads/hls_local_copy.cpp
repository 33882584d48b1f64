/*
 * Builds the playlists and file names that let a downloaded HLS stream play from its own folder.
 * Segment names go into the rewritten media playlist, and a small master ties the video playlist
 * to an audio or subtitle rendition. The master's parts agree through fixed group names, "audio"
 * and "subs", which the rendition lines define and the variant line refers to. Everything here
 * returns text or a picked rendition; writing files is left to the caller.
 */
#include "models/downloads/hls_local_copy.h"

#include <QRegularExpression>

#include <cmath>

namespace zelv::hls_local {

namespace {

// A value of spaces alone counts as absent, but a value that passes is returned with its outer
// spaces kept.
std::optional<QString> nonEmpty(const std::optional<QString>& value) {
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    return value;
}

QString quoted(const QString& value) {
    return u'"' + value + u'"';
}

QString mediaLine(const QStringList& attributes) {
    return QStringLiteral("#EXT-X-MEDIA:") + attributes.join(u',') + u'\n';
}

// The name falls back from label to language to a fixed word, so NAME is not left blank. LANGUAGE
// is written even when unknown, then as an empty string.
QString audioLine(const std::optional<QString>& label, const std::optional<QString>& language) {
    const QString name = nonEmpty(label)      ? escapeAttribute(*label)
                         : nonEmpty(language) ? escapeAttribute(*language)
                                              : QStringLiteral("Audio");
    return mediaLine({QStringLiteral("TYPE=AUDIO"), QStringLiteral("GROUP-ID=\"audio\""),
                      u"NAME=" + quoted(name), QStringLiteral("DEFAULT=YES"),
                      QStringLiteral("AUTOSELECT=YES"),
                      u"LANGUAGE=" + quoted(escapeAttribute(language.value_or(QString()))),
                      u"URI=" + quoted(kAudioPlaylist)});
}

QString subtitleLine(const std::optional<QString>& label, const std::optional<QString>& language,
                     const QString& path) {
    const QString name = nonEmpty(label)      ? escapeAttribute(*label)
                         : nonEmpty(language) ? escapeAttribute(*language)
                                              : QStringLiteral("Subtitles");
    return mediaLine({QStringLiteral("TYPE=SUBTITLES"), QStringLiteral("GROUP-ID=\"subs\""),
                      u"NAME=" + quoted(name), QStringLiteral("DEFAULT=YES"),
                      QStringLiteral("AUTOSELECT=YES"), QStringLiteral("FORCED=NO"),
                      u"LANGUAGE=" + quoted(escapeAttribute(language.value_or(QString()))),
                      u"URI=" + quoted(escapeAttribute(path))});
}

// HLS requires BANDWIDTH on this tag, so an unknown one is written as 1. RESOLUTION needs both
// sides and is left out if either is missing. The playlist address must be the very next line
// after the tag.
QString variantLines(const LocalVariant& v, bool audio, bool subtitles) {
    QStringList attributes{u"BANDWIDTH=" + QString::number(v.bandwidth.value_or(1))};
    if (v.width && v.height)
        attributes << u"RESOLUTION=" + QString::number(*v.width) + u'x' + QString::number(*v.height);
    if (nonEmpty(v.codecs)) attributes << u"CODECS=" + quoted(escapeAttribute(*v.codecs));
    if (audio) attributes << QStringLiteral("AUDIO=\"audio\"");
    if (subtitles) attributes << QStringLiteral("SUBTITLES=\"subs\"");
    return QStringLiteral("#EXT-X-STREAM-INF:") + attributes.join(u',') + u'\n' + kVideoPlaylist + u'\n';
}

const QString kHead = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n");

} // namespace

// The position keeps names apart when addresses end alike, and the query plays no part. The path
// is read percent-encoded, so "seg 1.ts" at position 3 arrives as "seg%201.ts" and becomes
// "00003_seg_201.ts". Positions above 99999 simply grow longer.
QString segmentFileName(const QUrl& uri, int position) {
    const QString padded = QString::number(position).rightJustified(5, u'0');
    const QString path = uri.path(QUrl::FullyEncoded);
    QString last = path.mid(path.lastIndexOf(u'/') + 1);
    if (last.isEmpty() || !last.contains(u'.')) return padded + QStringLiteral(".ts");
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_.\\-]+"));
    last.replace(other, QStringLiteral("_"));
    return padded + u'_' + last;
}

QString rewriteMapUri(const QString& line, const QString& path) {
    static const QRegularExpression uri(QStringLiteral("URI=\"[^\"]*\""),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = uri.match(line);
    if (!m.hasMatch()) return QStringLiteral("#EXT-X-MAP:URI=") + quoted(path);
    QString rewritten = line;
    // Only the matched stretch is replaced, so the line's other attributes survive.
    rewritten.replace(m.capturedStart(), m.capturedLength(), u"URI=" + quoted(path));
    return rewritten;
}

// Each entry's line is an index into the list's lines, so both must come from the same parse.
// Entries beyond the end of the names keep their original address.
QString localMediaPlaylist(const HlsSegmentList& list, const QStringList& names) {
    QStringList lines = list.lines;
    for (qsizetype i = 0; i < list.entries.size() && i < names.size(); ++i) {
        const HlsSegmentList::Entry& entry = list.entries.at(i);
        const QString local = kSegmentsFolder + u'/' + names.at(i);
        lines[entry.line] = entry.isMap ? rewriteMapUri(lines.at(entry.line), local) : local;
    }
    // Prepending shifts every index by one, so it has to wait until the entries are rewritten.
    if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("#EXTM3U"), Qt::CaseInsensitive))
        lines.prepend(QStringLiteral("#EXTM3U"));
    bool ended = false;
    for (const QString& line : std::as_const(lines))
        ended = ended || line.startsWith(QStringLiteral("#EXT-X-ENDLIST"), Qt::CaseInsensitive);
    // Without the end tag a player takes the playlist for a live one and keeps reloading it for
    // new segments.
    if (!ended) lines << QStringLiteral("#EXT-X-ENDLIST");
    return lines.join(u'\n') + u'\n';
}

// The target duration is a whole number no smaller than the segment: 12.4 seconds give 13 there
// and 12.400 in #EXTINF. A zero or negative length counts as one second.
QString wrappedSubtitlePlaylist(const QString& fileName, double seconds) {
    const double length = seconds > 0 ? seconds : 1;
    return QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:") +
           QString::number(int64_t(std::ceil(length))) +
           QStringLiteral("\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:") +
           QString::number(length, 'f', 3) + QStringLiteral(",\n") + kSegmentsFolder + u'/' + fileName +
           QStringLiteral("\n#EXT-X-ENDLIST\n");
}

QString escapeAttribute(const QString& value) {
    QString escaped = value;
    // Backslashes go first; otherwise the ones added before quotes would be doubled too.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return escaped;
}

// Two passes, so a default further down the list beats an earlier rendition that is not default. A
// default without an address is passed over.
std::optional<ExternalAudio> pickDefaultAudio(const QList<ExternalAudio>& renditions) {
    for (const ExternalAudio& a : renditions)
        if (a.isDefault() && !a.url().isEmpty()) return a;
    for (const ExternalAudio& a : renditions)
        if (!a.url().isEmpty()) return a;
    return std::nullopt;
}

// A forced rendition is passed over even when it is the default, so a list of forced ones alone
// gives none.
std::optional<ExternalSubtitle> pickDefaultSubtitle(const QList<ExternalSubtitle>& renditions) {
    for (const ExternalSubtitle& s : renditions)
        if (s.isDefault() && !s.forced() && !s.url().isEmpty()) return s;
    for (const ExternalSubtitle& s : renditions)
        if (!s.forced() && !s.url().isEmpty()) return s;
    return std::nullopt;
}

QString buildLocalDemuxedMaster(const std::optional<QString>& audioLabel,
                                const std::optional<QString>& audioLanguage, const LocalVariant& variant,
                                const std::optional<QString>& subtitleLabel,
                                const std::optional<QString>& subtitleLanguage, const QString& subtitlePath) {
    // One flag drives both the subtitle line and the variant's SUBTITLES attribute, so the variant
    // can't name a group that has no rendition.
    const bool subtitles = !subtitlePath.isEmpty();
    QString text = kHead + audioLine(audioLabel, audioLanguage);
    if (subtitles) text += subtitleLine(subtitleLabel, subtitleLanguage, subtitlePath);
    return text + variantLines(variant, true, subtitles);
}

QString buildLocalMuxedMasterWithSubs(const LocalVariant& variant,
                                      const std::optional<QString>& subtitleLabel,
                                      const std::optional<QString>& subtitleLanguage,
                                      const QString& subtitlePath) {
    // The variant gets no AUDIO attribute because the sound is inside the video segments. The
    // subtitle line is written without checking the path, so the caller must have one.
    return kHead + subtitleLine(subtitleLabel, subtitleLanguage, subtitlePath) +
           variantLines(variant, false, true);
}

} // namespace zelv::hls_local
