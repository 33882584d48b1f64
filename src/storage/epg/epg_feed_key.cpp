#include "storage/epg/epg_feed_key.h"

#include "foundation/diagnostics/log_redactor.h"

#include <QUrl>
#include <QUrlQuery>

#include <openssl/evp.h>

namespace zelv {

namespace {

constexpr QStringView kMarkPrefix = u"zk-";
constexpr int kMarkHexDigits = 16;

// "zk-" and the first 64 bits of the location's SHA-256, in hex.
QString markOf(const QString& location) {
    const QByteArray utf8 = location.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(utf8.constData(), size_t(utf8.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        length = 0;
    const QByteArray bytes(reinterpret_cast<const char*>(digest), int(length));
    return kMarkPrefix + QString::fromLatin1(bytes.toHex().left(kMarkHexDigits));
}

bool isMark(QStringView value) {
    if (value.size() != kMarkPrefix.size() + kMarkHexDigits || !value.startsWith(kMarkPrefix)) return false;
    for (const QChar c : value.mid(kMarkPrefix.size()))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

} // namespace

QString epgFeedKey(const QString& location) {
    const QUrl url(location, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return location;
    const bool hasUserInfo = !url.userInfo().isEmpty();
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    bool secretInQuery = false;
    for (const auto& [name, value] : std::as_const(items))
        if (LogRedactor::isCredentialParameter(QUrl::fromPercentEncoding(name.toUtf8())) && !isMark(value))
            secretInQuery = true;
    // Untouched unless there is something to remove: stored keys of plain feeds stay as they were.
    if (!hasUserInfo && !secretInQuery) return location;

    const QString mark = markOf(location);
    QUrl key = url;
    key.setUserInfo(QString());
    if (secretInQuery) {
        QStringList parts;
        for (const auto& [name, value] : std::as_const(items)) {
            const bool secret =
                LogRedactor::isCredentialParameter(QUrl::fromPercentEncoding(name.toUtf8())) &&
                !isMark(value);
            parts.append(name + u'=' + (secret ? mark : value));
        }
        key.setQuery(parts.join(u'&'), QUrl::StrictMode);
    } else {
        // Only the user info told the accounts apart.
        key.setFragment(mark);
    }
    return key.toString(QUrl::FullyEncoded);
}

} // namespace zelv
