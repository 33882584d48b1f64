/*
 * Reads texts and flags that may be stored under one of several keys, and builds a display label
 * from whichever parts are known.
 */
#include "models/sidecar_json.h"

#include "base/text.h"
#include "models/recurring_texts.h"

namespace zelv::sidecar {

std::optional<QString> readText(const JsonObject& obj, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (auto s = recurring::optString(obj.value(key), key)) return text::trim(*s);
    }
    return std::nullopt;
}

bool readFlag(const JsonObject& obj, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const JsonValue v = obj.value(key);
        // The text "true" or the number 1 does not count as set, and a false under one key does
        // not stop the search.
        if (v.isBool() && v.toBool()) return true;
    }
    return false;
}

QString joinLabel(const std::optional<QString>& label, const std::optional<QString>& language,
                  const QStringList& markers, const QString& fallback) {
    QStringList parts;
    // The comparison is exact: label "EN" with language "en" gives just "EN", while label
    // "English" gives "English · EN".
    auto add = [&parts](const QString& s) {
        if (!parts.contains(s)) parts.append(s);
    };
    if (label) {
        const QString l = text::trim(*label);
        if (!l.isEmpty()) add(l);
    }
    if (language) {
        const QString l = text::trim(*language);
        if (!l.isEmpty()) add(l.toUpper());
    }
    for (const QString& m : markers)
        add(m);
    return parts.isEmpty() ? fallback : parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace zelv::sidecar
