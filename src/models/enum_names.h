#pragma once

// Helper for enumerations stored by their value names: one table of names in value order.

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace zelv {

template <typename E> QString enumName(std::span<const char16_t* const> names, E v) {
    const auto i = static_cast<size_t>(v);
    return i < names.size() ? QString::fromUtf16(names[i]) : QString();
}

template <typename E>
std::optional<E> enumFromName(std::span<const char16_t* const> names, QStringView name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QStringView(names[i])) return static_cast<E>(i);
    return std::nullopt;
}

} // namespace zelv
