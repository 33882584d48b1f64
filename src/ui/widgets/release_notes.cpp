/*
 * Parses Markdown with cmark and walks the node tree once, appending Qt rich text to a single
 * string. A node with children writes its opening tag, lets the children append, then writes the
 * closing tag, so the output keeps the order of the notes. Text taken from the notes is
 * HTML-escaped before it is appended, and a link's address must first pass the same check that
 * callers can use.
 */
#include "ui/widgets/release_notes.h"

#include <QUrl>

#include <cmark.h>

#include <memory>

namespace zelv {

namespace {

const char* kText = "#F4F5F7";
const char* kAccentLight = "#F43F5E";

// A null literal becomes an empty string. Escaping makes an angle bracket in the notes show as a
// character instead of opening a tag.
QString escaped(const char* text) {
    return QString::fromUtf8(text ? text : "").toHtmlEscaped();
}

// One instance serves one document, since the output is only ever appended to.
struct Renderer {
    QString out;

    void children(cmark_node* node) {
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            render(child);
    }

    // The plain text under a node (a picture's alt text).
    static QString plain(cmark_node* node) {
        // Formatting inside the alt text is descended into and lost: "a *b* c" gives "a b c". The
        // result is not escaped yet; the caller does that.
        QString text;
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
            const cmark_node_type type = cmark_node_get_type(child);
            if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE)
                text += QString::fromUtf8(cmark_node_get_literal(child));
            else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
                text += u' ';
            else
                text += plain(child);
        }
        return text;
    }

    void heading(cmark_node* node) {
        const int level = cmark_node_get_heading_level(node);
        // Level 2 gives 15px, weight 600 and margins of 12px (8 + 4) above and 4px below. Level 3
        // gives 13px, 16px above and 2px below, in the accent colour. Levels 4 to 6 share the 13px
        // size but keep the text colour, with 8px above and none below.
        const int size = level == 1 ? 16 : level == 2 ? 15 : 13;
        const int weight = level == 1 ? 700 : 600;
        const char* colour = level == 3 ? kAccentLight : kText;
        const int above = level == 2 ? 4 : level == 3 ? 8 : 0;
        const int below = level == 2 ? 4 : level == 3 ? 2 : 0;
        // Chained arg calls fill the lowest marker left, so their order must match %1 to %5. The
        // percent sign of the line height has no digit after it and is left alone.
        out += QStringLiteral("<p style=\"margin-top:%1px;margin-bottom:%2px;font-size:%3px;font-weight:%4;"
                              "line-height:130%;color:%5\">")
                   .arg(8 + above)
                   .arg(below)
                   .arg(size)
                   .arg(weight)
                   .arg(QLatin1String(colour));
        // The children are appended after the markers are filled, so a "%1" in the notes' own text
        // stays as written.
        children(node);
        out += QStringLiteral("</p>");
    }

    void render(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_DOCUMENT:
            children(node);
            break;
        case CMARK_NODE_PARAGRAPH:
            // A paragraph inside a tight list item stays on the bullet's line.
            if (cmark_node_parent(node) && cmark_node_get_type(cmark_node_parent(node)) == CMARK_NODE_ITEM) {
                children(node);
                break;
            }
            out += QStringLiteral("<p style=\"margin-top:8px;margin-bottom:0px;font-size:14px;"
                                  "line-height:135%;color:%1\">")
                       .arg(QLatin1String(kText));
            children(node);
            out += QStringLiteral("</p>");
            break;
        case CMARK_NODE_HEADING:
            heading(node);
            break;
        case CMARK_NODE_LIST: {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            // The font size is set on the list because a paragraph directly inside an item writes
            // no style of its own.
            out += ordered ? QStringLiteral("<ol style=\"margin-top:8px;-qt-list-indent:1;font-size:14px\">")
                           : QStringLiteral("<ul style=\"margin-top:8px;-qt-list-indent:1;font-size:14px\">");
            children(node);
            out += ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
            break;
        }
        case CMARK_NODE_ITEM:
            out += QStringLiteral("<li style=\"color:%1\">").arg(QLatin1String(kText));
            children(node);
            out += QStringLiteral("</li>");
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            out += QStringLiteral("<blockquote>");
            children(node);
            out += QStringLiteral("</blockquote>");
            break;
        case CMARK_NODE_CODE_BLOCK:
            out += QStringLiteral("<pre style=\"margin-top:8px\">") + escaped(cmark_node_get_literal(node)) +
                   QStringLiteral("</pre>");
            break;
        // Escaped like code, then trimmed, because the block's literal carries its line end.
        case CMARK_NODE_HTML_BLOCK:
            // Raw HTML is the text it is.
            out += QStringLiteral("<p style=\"margin-top:8px;font-size:14px;color:%1\">")
                       .arg(QLatin1String(kText)) +
                   escaped(cmark_node_get_literal(node)).trimmed() + QStringLiteral("</p>");
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            out += QStringLiteral("<hr/>");
            break;
        // Inline HTML takes the path of ordinary text, so a tag written inside a sentence shows
        // its characters.
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            out += escaped(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_CODE:
            out +=
                QStringLiteral("<code>") + escaped(cmark_node_get_literal(node)) + QStringLiteral("</code>");
            break;
        // A soft break is only a line wrap in the Markdown source; as a space it lets the
        // paragraph flow on.
        case CMARK_NODE_SOFTBREAK:
            out += u' ';
            break;
        case CMARK_NODE_LINEBREAK:
            out += QStringLiteral("<br/>");
            break;
        case CMARK_NODE_STRONG:
            out += QStringLiteral("<b>");
            children(node);
            out += QStringLiteral("</b>");
            break;
        case CMARK_NODE_EMPH:
            out += QStringLiteral("<i>");
            children(node);
            out += QStringLiteral("</i>");
            break;
        case CMARK_NODE_LINK: {
            const QString url = QString::fromUtf8(cmark_node_get_url(node));
            if (!ReleaseNotes::isOpenableLink(url)) {
                children(node);
                break;
            }
            // The arg call belongs to the last literal only. Percent escapes in the address, such
            // as %20, are therefore never taken for markers.
            out += QStringLiteral("<a href=\"") + url.toHtmlEscaped() +
                   QStringLiteral("\" style=\"color:%1;text-decoration:underline\">")
                       .arg(QLatin1String(kAccentLight));
            children(node);
            out += QStringLiteral("</a>");
            break;
        }
        case CMARK_NODE_IMAGE:
            // Never fetched: the alt text stands in.
            out += plain(node).toHtmlEscaped();
            break;
        // Node types without a case of their own add no tags, but their children still show.
        default:
            children(node);
            break;
        }
    }
};

} // namespace

// The strict parse rejects a malformed address instead of repairing it. A host is required as
// well, so a relative path or a mailto address fails before its scheme is looked at.
bool ReleaseNotes::isOpenableLink(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString ReleaseNotes::toRichText(const QString& markdown) {
    // The parser is given the length in bytes, not characters: "é" is one character but two bytes
    // in UTF-8.
    const QByteArray utf8 = markdown.toUtf8();
    // Without CMARK_OPT_UNSAFE; the renderer above never emits the raw HTML anyway.
    const std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(utf8.constData(), static_cast<size_t>(utf8.size()), CMARK_OPT_DEFAULT),
        &cmark_node_free);
    if (!document) return {};
    Renderer renderer;
    // Freeing the root on return frees the whole tree; the result holds its own copies of the
    // text.
    renderer.render(document.get());
    return renderer.out;
}

} // namespace zelv
