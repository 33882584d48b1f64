#include "services/deep_links/deep_link_query_p.h"

#include <QUrl>

namespace zelv {

namespace {

QString decodeComponent(QStringView text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

} // namespace

DeepLinkQuery::DeepLinkQuery(const QUrl& url) {
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty()) return;
    for (const QStringView part : QStringView(query).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        const QStringView key = eq < 0 ? part : part.first(eq);
        const QStringView value = eq < 0 ? QStringView() : part.sliced(eq + 1);
        m_items.append({decodeComponent(key), decodeComponent(value)});
    }
}

std::optional<QString> DeepLinkQuery::firstPresent(std::initializer_list<QStringView> keys) const {
    for (const QStringView key : keys)
        for (const auto& [name, value] : m_items)
            if (name == key) return value;
    return std::nullopt;
}

QString DeepLinkQuery::firstTrimmed(std::initializer_list<QStringView> keys) const {
    return firstPresent(keys).value_or(QString()).trimmed();
}

} // namespace zelv
