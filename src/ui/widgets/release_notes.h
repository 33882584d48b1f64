#pragma once

// Release notes (Markdown from the update feed) as the rich text of a QML Text item, styled as
// the update dialog's table says. The notes come from outside: links are kept only for http
// and https (any other address shows as plain text), pictures are never fetched (their alt
// text shows) and raw HTML shows as the text it is.

#include <QString>

namespace zelv {

class ReleaseNotes {
public:
    static QString toRichText(const QString& markdown);
    // Whether a link of the notes opens in the browser.
    static bool isOpenableLink(const QString& url);
};

} // namespace zelv
