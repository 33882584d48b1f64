#include "models/address_credentials.h"

#include <QUrl>

#include <utility>
#include <vector>

namespace zelv {

namespace {

struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
};

bool isCredentialParameter(QString name) {
    name.replace(u'+', u' ');
    name = QUrl::fromPercentEncoding(name.toUtf8()).toLower();
    return name == u"username" || name == u"user" || name == u"password" || name == u"pass" ||
           name == u"pwd" || name == u"token" || name == u"auth" || name == u"key" || name == u"apikey";
}

// The non-empty credential values of the address, in text order.
std::vector<Span> credentialSpans(const QString& address) {
    std::vector<Span> spans;
    const qsizetype schemeEnd = address.indexOf(u"://");
    if (schemeEnd <= 0) return spans; // a local path carries none
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = address.size();
    for (qsizetype i = authorityStart; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (c == u'/' || c == u'?' || c == u'#') {
            authorityEnd = i;
            break;
        }
    }
    const qsizetype at = address.lastIndexOf(u'@', authorityEnd - 1);
    if (at >= authorityStart) {
        const qsizetype colon = address.indexOf(u':', authorityStart);
        const qsizetype userEnd = colon >= 0 && colon < at ? colon : at;
        if (userEnd > authorityStart) spans.push_back({authorityStart, userEnd - authorityStart});
        if (userEnd < at && at - userEnd - 1 > 0) spans.push_back({userEnd + 1, at - userEnd - 1});
    }
    const qsizetype question = address.indexOf(u'?', authorityEnd);
    if (question < 0) return spans;
    qsizetype queryEnd = address.indexOf(u'#', question);
    if (queryEnd < 0) queryEnd = address.size();
    qsizetype partStart = question + 1;
    while (partStart <= queryEnd) {
        qsizetype partEnd = address.indexOf(u'&', partStart);
        if (partEnd < 0 || partEnd > queryEnd) partEnd = queryEnd;
        const qsizetype eq = address.indexOf(u'=', partStart);
        if (eq >= 0 && eq < partEnd && eq + 1 < partEnd &&
            isCredentialParameter(address.mid(partStart, eq - partStart)))
            spans.push_back({eq + 1, partEnd - eq - 1});
        partStart = partEnd + 1;
    }
    return spans;
}

bool isMask(const QString& address, const Span& span) {
    return QStringView(address).mid(span.start, span.length) == QStringView(kMaskedCredential);
}

} // namespace

bool addressHasCredentials(const QString& address) {
    for (const Span& span : credentialSpans(address))
        if (!isMask(address, span)) return true;
    return false;
}

bool isMaskedAddress(const QString& address) {
    const std::vector<Span> spans = credentialSpans(address);
    if (spans.empty()) return false;
    for (const Span& span : spans)
        if (!isMask(address, span)) return false;
    return true;
}

QString maskAddressCredentials(const QString& address) {
    const std::vector<Span> spans = credentialSpans(address);
    if (spans.empty()) return address;
    QString out = address;
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        out.replace(it->start, it->length, QString::fromUtf16(kMaskedCredential));
    return out;
}

QStringList addressCredentialValues(const QString& address) {
    QStringList values;
    for (const Span& span : credentialSpans(address)) {
        if (isMask(address, span)) continue;
        const QString raw = address.mid(span.start, span.length);
        values.append(raw);
        QString spaced = raw;
        spaced.replace(u'+', u' ');
        const QString decoded = QUrl::fromPercentEncoding(spaced.toUtf8());
        if (decoded != raw && !decoded.isEmpty()) values.append(decoded);
    }
    values.removeDuplicates();
    return values;
}

} // namespace zelv
