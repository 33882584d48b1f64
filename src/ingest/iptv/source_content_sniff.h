#pragma once

// What the first bytes of a downloaded body or local file hold, checked against what the user
// is adding (an M3U playlist, a JSON catalogue, an XMLTV guide), with the message shown when
// they do not fit. Callers pass the decoded start of the body.

#include "base/zelv_error.h"

#include <QString>
#include <QStringView>

namespace zelv {

enum class SourceContentKind { unknown, html, xmlEpg, hlsPlaylist, iptvM3u, xtreamCodes, jsonCatalog };

enum class SourceContentExpectation { m3uPlaylist, jsonCatalog, xmltvEpg };

SourceContentKind sniffSourceContent(QStringView text);

// A JSON object with "user_info" and one of "server_info", "auth", "username" as keys.
bool looksLikeXtreamPlayerApiResponse(QStringView text);
// At least one entry line, and entry lines make at least half of the non-comment lines.
bool looksLikeBasicM3uPlaylist(QStringView text);
// One line naming a stream or file: a known scheme, an absolute or drive path, a media
// extension, or any slash.
bool looksLikeM3uPlaylistEntry(QStringView line);

// The English message for the pair (not looked up in the message catalogue).
QString mismatchMessageFor(SourceContentKind detected, SourceContentExpectation expected);

// The content at a source's address is not what the user is adding.
class SourceKindMismatchException : public ZelvError {
public:
    SourceKindMismatchException(SourceContentExpectation expected, SourceContentKind detected,
                                bool softSuggest = false);
    SourceKindMismatchException(SourceContentExpectation expected, SourceContentKind detected,
                                const QString& message, bool softSuggest);

    SourceContentExpectation expected() const { return m_expected; }
    SourceContentKind detected() const { return m_detected; }
    // The other kind is only suggested; the user may go on.
    bool softSuggest() const { return m_softSuggest; }
    // A playlist export link of an Xtream server that may still be added as M3U.
    bool allowsContinueAsM3u() const;

private:
    SourceContentExpectation m_expected;
    SourceContentKind m_detected;
    bool m_softSuggest;
};

} // namespace zelv
