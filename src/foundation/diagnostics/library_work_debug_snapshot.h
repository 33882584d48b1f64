#pragma once

// A snapshot of the library's background work, written as one log line by the library's
// stall listener.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

struct LibraryWorkDebugSnapshot {
    QString route = QStringLiteral("-");
    QString stallPhase = QStringLiteral("-");
    int64_t yieldAgeMs = 0;
    bool foreground = false;
    bool shellActive = false;
    bool shellThawing = false;
    bool uiQuiet = false;
    QString syncPhase = QStringLiteral("-");
    QStringList playlistSources{};
    QStringList epgSources{};
    QStringList vodSources{};
    QStringList liveSources{};
    QStringList deepSources{};
    std::optional<QString> status{};

    QString toLogLine() const;

    // Sorted, with every id longer than 17 characters cut to its first 8 (how the library
    // fills the five lists).
    static QStringList shortSortedIds(QStringList ids);
};

} // namespace zelv
