#pragma once

#include "base/date_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class JsonObject;

// One entry of Trakt's playback-progress list: a paused film or episode. Never stored.
class TraktPlayback {
public:
    struct Fields {
        double progress = 0.0; // 0..1
        QString title{};       // of the film or show, trimmed
        std::optional<int64_t> year{};
        std::optional<int64_t> traktId{};
        std::optional<int64_t> tmdbId{};
        std::optional<QString> imdbId{}; // trimmed
        std::optional<int64_t> tvdbId{};
        std::optional<int64_t> season{}; // of a paused episode
        std::optional<int64_t> number{};
        std::optional<DateTime> pausedAt{};
    };

    TraktPlayback() = default;
    explicit TraktPlayback(Fields f) : m_f(std::move(f)) {}

    double progress() const { return m_f.progress; }
    const QString& title() const { return m_f.title; }
    const std::optional<int64_t>& year() const { return m_f.year; }
    const std::optional<int64_t>& traktId() const { return m_f.traktId; }
    const std::optional<int64_t>& tmdbId() const { return m_f.tmdbId; }
    const std::optional<QString>& imdbId() const { return m_f.imdbId; }
    const std::optional<int64_t>& tvdbId() const { return m_f.tvdbId; }
    const std::optional<int64_t>& season() const { return m_f.season; }
    const std::optional<int64_t>& number() const { return m_f.number; }
    const std::optional<DateTime>& pausedAt() const { return m_f.pausedAt; }

    // Progress above 1 is a percentage. A member of the wrong JSON type throws JsonFormatError;
    // ids that are not integers give none.
    static TraktPlayback fromApiEntry(const JsonObject& entry);

private:
    Fields m_f;
};

} // namespace zelv
