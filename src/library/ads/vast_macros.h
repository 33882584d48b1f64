#pragma once

// The IAB macros of tracking, impression, error and verification URLs, replaced by what they
// stand for at one moment. A context is a snapshot: its cache buster and time stamp are drawn
// once and shared by every URL expanded with it and its copies. Ad tag URLs are never expanded.

#include "library/ads/vast_document.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zelv {

// Where a context's random digits and time come from; tests hand in fixed ones.
struct VastMacroSources {
    std::function<int()> cacheBusterNumber; // 10000000..99999999
    std::function<int64_t()> nowMicrosUtc;  // microseconds since the epoch
    static const VastMacroSources& system();
};

struct VastMacroContext {
    QString cacheBuster;
    QString timestamp;
    QString errorCode = QStringLiteral("900");
    QString reason = QStringLiteral("2");
    VastDuration adPlayhead{0};
    VastDuration contentPlayhead{0};
    VastDuration mediaPlayhead{0};
    QString assetUri;
    QString contentUri;
    QString contentId;
    QString universalAdId;
    QString mediaMime = QStringLiteral("video/mp4");
    QString playerState;

    // contentUrl goes out without user info, query, fragment or Xtream credentials; a local or
    // non-http address goes out empty.
    static VastMacroContext now(const QString& contentId, VastDuration contentPlayhead,
                                const QString& contentUrl, const QString& playerState,
                                const VastMacroSources& sources = VastMacroSources::system());

    struct AdFields {
        std::optional<QString> assetUri;
        std::optional<QString> mediaMime;
        std::optional<QString> universalAdId;
    };
    VastMacroContext copyWith(VastDuration adPlayhead, const std::optional<QString>& errorCode,
                              const AdFields& ad = {}) const;
};

namespace VastMacros {
QString expand(const QString& text, const VastMacroContext& context);
// HH:MM:SS.mmm, at least two digits of hours.
QString playhead(VastDuration duration);
// UTC, ISO-8601 with milliseconds, three more digits when the microseconds are not zero, "Z".
QString timestamp(int64_t microsUtc);
QString cacheBuster(int number);
QString playerState(bool muted, bool fullScreen, bool playing);
// What [CONTENTURI] may tell an ad server of a content address.
QString contentUriForAds(const QString& url);
} // namespace VastMacros

QString replaceVastMacros(const QString& url, const VastMacroContext& context,
                          const std::optional<QString>& errorCode, VastDuration adPlayhead,
                          const std::optional<QString>& reason = std::nullopt);

} // namespace zelv
