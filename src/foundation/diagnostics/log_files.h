#pragma once

// The diagnostics log's file work: append, rotate, prune, read for export, measure and
// delete. Each operation runs on a worker thread and gets only the folder path and plain
// values, so it touches no logger state; the logger runs them one after the other.

#include "base/date_time.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace zelv {

class LogFiles {
public:
    static constexpr int64_t kRotateBytes = 1048576;
    static constexpr int kFileCount = 5; // "zelv.log" and four older ones
    static constexpr int64_t kMaxAgeMillis = 24LL * 60 * 60 * 1000;

    // "zelv.log" for 0, "zelv.<n>.log" for the older files.
    static QString fileName(int number);
    static QString archiveName(int number) {
        return QStringLiteral("zelv.") + QString::number(number) + u".log";
    }

    // The time at the start of a log line, in UTC; nothing for stack lines and other text.
    static std::optional<DateTime> lineTimestamp(QStringView line);
    // The lines not older than the cutoff; untimed lines follow the timed line above them.
    static QString keepRecent(const QString& text, int64_t cutoffMillis);

    struct AppendJob {
        QString folder{};
        QByteArray bytes{};
        std::optional<int64_t> knownSize{};
        bool prune = false; // an hourly prune is due
        int64_t cutoffMillis = 0;
    };
    struct AppendResult {
        std::optional<int64_t> knownSize{}; // unknown after a failure
        bool pruned = false;                // pruned (or rotated and pruned) successfully
    };
    // Appends a batch to "zelv.log" (creating the folder, private, when missing); rotates once it
    // reaches 1 MiB, else prunes when due.
    static AppendResult append(const AppendJob& job);

    // Prunes the five files; the size of "zelv.log" afterwards. Throws when the folder can't
    // be examined.
    static int64_t prune(const QString& folder, int64_t cutoffMillis);
    // Shifts the files up by one ("zelv.log" becomes "zelv.1.log"; the oldest goes). Throws on
    // the first failure.
    static void rotate(const QString& folder);
    // "zelv.1.log" then "zelv.log", the recent part, at most maxChars from the end.
    static QString readRecent(const QString& folder, int64_t cutoffMillis, qsizetype maxChars);
    // Total size of the regular files directly in the folder; links are not followed.
    static int64_t measure(const QString& folder);
    // Deletes the five files; throws on the first failure.
    static void removeAll(const QString& folder);
};

} // namespace zelv
