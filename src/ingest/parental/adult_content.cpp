#include "ingest/parental/adult_content.h"

#include "base/json.h"

namespace zelv {

bool truthyAdultFlag(QStringView text) {
    const QString t = text.trimmed().toString().toLower();
    return t == u"1" || t == u"true" || t == u"yes" || t == u"adult";
}

bool truthyAdultFlag(const std::optional<QString>& text) {
    return text && truthyAdultFlag(QStringView(*text));
}

bool truthyAdultFlag(const JsonValue& value) {
    switch (value.type()) {
    case JsonType::Null:
        return false;
    case JsonType::Bool:
        return value.toBool();
    case JsonType::Int:
        return value.toInt() != 0;
    case JsonType::Double:
        return value.toDouble() != 0;
    case JsonType::String:
        return truthyAdultFlag(QStringView(value.toString()));
    default:
        return false;
    }
}

} // namespace zelv
