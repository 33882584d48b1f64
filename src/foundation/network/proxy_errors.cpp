/*
 * Sorts failures by searching their lower-cased text, with a ProxyHandshakeException recognised by
 * its type first. The exception_ptr overloads answer false for null and otherwise pass errorText
 * on to the QString overloads. The handshake test decides whether an error is replaced by the
 * fixed proxy error; the wider authentication test also accepts a bare 407. The describing
 * functions strip error kinds for display and give the input back when nothing is left.
 */
#include "foundation/network/proxy_errors.h"

#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_handshake_exception.h"

#include <QRegularExpression>

#include <initializer_list>

namespace zelv {

namespace {

// Rethrowing is how the type behind an exception_ptr is read; the null check comes first because
// rethrowing null is undefined.
bool isHandshakeException(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const ProxyHandshakeException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The search is case-sensitive: callers pass lower-cased text and lower-case needles.
bool containsAny(const QString& text, std::initializer_list<const char16_t*> needles) {
    for (const char16_t* n : needles)
        if (text.contains(QStringView(n))) return true;
    return false;
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// "407" standing alone, not inside "14070" or "a407".
bool hasWord407(const QString& text) {
    // Moves on one character after a rejected hit, so in "14070 407" the first is refused for its
    // neighbours and the second still counts.
    for (qsizetype at = text.indexOf(u"407"); at >= 0; at = text.indexOf(u"407", at + 1)) {
        const bool startOk = at == 0 || !isWordChar(text[at - 1]);
        const bool endOk = at + 3 >= text.size() || !isWordChar(text[at + 3]);
        if (startOk && endOk) return true;
    }
    return false;
}

} // namespace

bool isProxyHandshakeFailure(const QString& errorText) {
    const QString lower = errorText.toLower();
    if (containsAny(lower,
                    {u"authentication failed", u"authentication version", u"proxy authentication required"}))
        return true;
    // A refused tunnel is a login failure only with 407 beside it; the same words with 502 stay an
    // ordinary error.
    return lower.contains(u"proxy failed to establish tunnel") && hasWord407(lower);
}

bool isProxyHandshakeFailure(const std::exception_ptr& error) {
    if (!error) return false;
    return isHandshakeException(error) || isProxyHandshakeFailure(errorText(error));
}

bool isProxyAuthFailure(const QString& errorText) {
    const QString lower = errorText.toLower();
    return containsAny(lower, {u"authentication failed", u"proxy authentication required", u"http 407"}) ||
           hasWord407(lower);
}

bool isProxyAuthFailure(const std::exception_ptr& error) {
    if (!error) return false;
    return isHandshakeException(error) || isProxyAuthFailure(errorText(error));
}

// A null error comes back as null, since it is no handshake failure.
std::exception_ptr explainProxyHandshakeError(const std::exception_ptr& error,
                                              const std::exception_ptr& fallbackError) {
    if (!isProxyHandshakeFailure(error)) return error;
    // Without a fallback error the existing exception already says everything; with one, a new
    // exception is built so that the text and the carried error include it.
    if (isHandshakeException(error) && !fallbackError) return error;
    return std::make_exception_ptr(ProxyHandshakeException(fallbackError));
}

QString describeProxyError(const QString& errorText) {
    static const QString prefixes[] = {
        QStringLiteral("Exception: "),          QStringLiteral("HttpException: "),
        QStringLiteral("SocketException: "),    QStringLiteral("TimeoutException: "),
        QStringLiteral("HandshakeException: "), QStringLiteral("OS Error: ")};
    QString text = errorText.trimmed();
    // Repeats because prefixes can stack in any order: "SocketException: Exception: refused" loses
    // the first in one pass and the second in the next, leaving "refused".
    for (bool removed = true; removed;) {
        removed = false;
        for (const QString& p : prefixes) {
            if (text.startsWith(p)) {
                text = text.mid(p.size()).trimmed();
                removed = true;
            }
        }
    }
    return text.isEmpty() ? errorText : text;
}

QString describeProxyError(const std::exception_ptr& error) {
    // The handshake text is already written for the user, so it is shown whole.
    if (isHandshakeException(error)) return errorText(error);
    return describeProxyError(errorText(error));
}

QString describeCaughtError(const std::exception_ptr& error, const QString& proxyMessage) {
    if (isProxyHandshakeFailure(error)) return proxyMessage;
    return withoutErrorKinds(errorText(error));
}

// "Load failed: SocketException: OS Error: refused" becomes "Load failed: refused". A kind after a
// plain space, as in "my Exception: x", stays.
QString withoutErrorKinds(const QString& errorText) {
    // A kind is one word ending in "Exception" (or "OS Error"), at the start or after ": ".
    static const QRegularExpression kind(QStringLiteral("(?:^|(?<=: ))(?:[A-Za-z]*Exception|OS Error): "));
    QString text = errorText;
    qsizetype lead = 0;
    // Only leading space goes before the search: the pattern anchors at the first character, and a
    // kind at the very end needs its trailing space to match.
    while (lead < text.size() && text.at(lead).isSpace())
        ++lead;
    text.remove(0, lead);
    for (QString before; before != text;) {
        before = text;
        text.remove(kind);
    }
    text = text.trimmed();
    return text.isEmpty() ? errorText : text;
}

bool isTransientNetworkError(const QString& errorText) {
    const QString lower = errorText.toLower();
    return containsAny(lower, {u"connection abort", u"connection closed", u"connection reset", u"broken pipe",
                               u"timed out", u"timeout", u"failed host lookup", u"network is unreachable",
                               u"software caused connection abort", u"clientexception", u"socketexception",
                               u"http exception", u"connection refused"});
}

bool isTransientNetworkError(const std::exception_ptr& error) {
    return error && isTransientNetworkError(errorText(error));
}

} // namespace zelv
