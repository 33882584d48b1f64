#pragma once

// What the fuzz targets share: the input as text, and a check that stops the run with a
// finding when a property does not hold.

#include "base/log_hook.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zelv::fuzz {

// The readers' warnings about bad input would be most of a run's time: they go nowhere.
inline const bool kQuietLogs = (setLogHandler([](LogLevel, QStringView, const QString&) {}), true);

inline std::string_view bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A broken property is a finding: libFuzzer keeps the input that led here.
inline void check(bool holds, const char* property, const QString& detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.toUtf8().constData());
    std::abort();
}

} // namespace zelv::fuzz
