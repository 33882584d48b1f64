#pragma once

// Helper for enumerations stored by their value names: one table of names in value order.

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace zelv {

// The name over the table's static text, as a literal is: per-row callers copy no characters.
template <typename E> QString enumName(std::span<const char16_t* const> names, E v) {
    const auto i = static_cast<size_t>(v);
    if (i >= names.size()) return QString();
    const QStringView name(names[i]);
    return QString::fromRawData(reinterpret_cast<const QChar*>(name.utf16()), name.size());
}

template <typename E>
std::optional<E> enumFromName(std::span<const char16_t* const> names, QStringView name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QStringView(names[i])) return static_cast<E>(i);
    return std::nullopt;
}

} // namespace zelv
