#pragma once

// The order of the home screen's content types (live, films, series) and its stored form.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zelv {

class JsonValue;

// The home screen's content types; the value order is the default order of its sections.
enum class HomeContentType { live, movies, series };

QString toName(HomeContentType v);
std::optional<HomeContentType> homeContentTypeFromName(QStringView name);
QString toDiagnosticString(HomeContentType v);

// Stateless operations on orders of the three content types.
class HomeTypeAffinity {
public:
    HomeTypeAffinity() = delete;

    static const QList<HomeContentType>& defaultOrder();
    // A list holding each of the three types exactly once: an exact permutation is kept, any
    // other list keeps the first occurrence of each type and completes in default order.
    static QList<HomeContentType> sanitizeOrder(const QList<HomeContentType>& order);
    // The stored form: the names of the sanitised order.
    static QStringList encodeOrder(const QList<HomeContentType>& order);
    // Reads the stored form back; nullopt unless the value is an array naming all three types.
    static std::optional<QList<HomeContentType>> parseOrder(const JsonValue& value);
};

} // namespace zelv
