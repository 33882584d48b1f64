#pragma once

// The query of a link as its readers see it: keys and values URL-decoded ("+" reads as a
// space, as in a form), keys case-sensitive, a key without "=" present with an empty value.

#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <utility>

class QUrl;

namespace zelv {

class DeepLinkQuery {
public:
    explicit DeepLinkQuery(const QUrl& url);

    // The value of the first listed key that occurs, even when it is empty; later keys are not
    // consulted. A key given twice keeps its first value.
    std::optional<QString> firstPresent(std::initializer_list<QStringView> keys) const;
    // As firstPresent, trimmed; none as empty.
    QString firstTrimmed(std::initializer_list<QStringView> keys) const;

private:
    QList<std::pair<QString, QString>> m_items;
};

} // namespace zelv
