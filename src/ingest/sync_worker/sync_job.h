#pragma once

// The records that cross the sync worker's process boundary: one job line from the application
// to the worker, event lines back. The same records serve a job run inside the application, so
// the engine always reports through SyncEvent values and returns a SyncJobResult.

#include "base/ordered_map.h"
#include "models/iptv_category.h"
#include "models/iptv_source.h"
#include "models/proxy_settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>

namespace zelv {

class JsonObject;

enum class SyncOp { xtreamVod, xtreamLive, xmltvEpg };
// Why a job runs; used for logging only.
enum class SyncReason { manual, soft, idle, rebuild, deep };

QString toName(SyncOp op);
QString toName(SyncReason reason);
std::optional<SyncOp> syncOpFromName(QStringView name);
std::optional<SyncReason> syncReasonFromName(QStringView name);

// Per-feed limits of a guide job that a caller (a test, a tool) may shorten; a longer value
// than the default is not taken.
struct SyncEpgDeadlines {
    std::optional<int64_t> feedMs{};          // the whole download of one feed
    std::optional<int64_t> lowSpeedSeconds{}; // the window of the floor rate

    bool operator==(const SyncEpgDeadlines&) const = default;
};

struct SyncJob {
    SyncOp op = SyncOp::xmltvEpg;
    SyncReason reason = SyncReason::manual;
    QString profileId{};
    IptvSource source{IptvSource::Fields{}};
    QString trigger{};
    OrderedMap<QString> epgDisplayNames{};        // guide channel id → display name
    OrderedMap<QString> preferredLiveQualities{}; // family key → chosen channel id
    QList<IptvCategory> liveCategories{};
    QStringList epgUrls{};
    QStringList warmEpgUrls{};
    // The profile's proxy; the line carries it only when it is active, secrets included (the
    // line already carries the source password), so the worker reaches servers as the app does.
    std::optional<ProxySettings> proxy{};
    std::optional<SyncEpgDeadlines> epgDeadlines{};

    // Compact, one line, keys in protocol order.
    std::string toJson() const;
    // Throws JsonFormatError: "SyncJob missing source", "Unknown SyncOp: …", or the source's own.
    static SyncJob fromJson(const JsonObject& o);
};

struct SyncEvent {
    QString t{}; // "hello", "progress", "done" or "error"
    std::optional<QString> phase{};
    std::optional<QString> status{};
    std::optional<int64_t> committed{};
    std::optional<int64_t> total{};
    std::optional<bool> finalized{};
    std::optional<bool> skipped{};
    std::optional<int64_t> sqlCount{};
    std::optional<QString> fingerprint{};
    std::optional<QString> indexFingerprint{};
    std::optional<bool> written{};
    // Guide feeds of a done job that kept their old programmes (URLs without credentials).
    QStringList failedFeeds{};
    // File names of damaged databases kept aside (and replaced by new ones) during the job.
    QStringList damaged{};
    std::optional<QString> error{};

    static SyncEvent hello();
    static SyncEvent progress(QString phase, QString status, std::optional<int64_t> committed = std::nullopt,
                              std::optional<int64_t> total = std::nullopt, bool finalized = false);
    static SyncEvent done(bool skipped, int64_t sqlCount, QString fingerprint = {},
                          QString indexFingerprint = {}, bool written = false, QStringList failedFeeds = {},
                          QStringList damaged = {});
    static SyncEvent errorEvent(QString message);

    std::string toJson() const;
    // A value of another JSON type throws JsonFormatError.
    static SyncEvent fromJson(const JsonObject& o);
};

struct SyncJobResult {
    bool skipped = false;
    int64_t sqlCount = 0;
    bool written = false;
    // As the done event lists them: feeds that kept their old programmes, damaged files kept aside.
    QStringList failedFeeds{};
    QStringList damaged{};

    bool operator==(const SyncJobResult&) const = default;
};

} // namespace zelv
