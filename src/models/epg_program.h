#pragma once

// One programme of the programme guide.

#include "base/date_time.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace zelv {

class JsonWriter;

class EpgProgram {
public:
    struct Data {
        QString channelId{}; // the guide channel id
        QString title{};
        DateTime start{};
        DateTime end{}; // exclusive
        std::optional<QString> description{};
        std::optional<QString> imageUrl{};
        std::optional<QString> catchupId{};
        bool hasArchive = false;
    };

    EpgProgram();
    explicit EpgProgram(Data data);

    const Data& data() const { return *m_d; }
    const QString& channelId() const { return m_d->channelId; }
    const QString& title() const { return m_d->title; }
    const DateTime& start() const { return m_d->start; }
    const DateTime& end() const { return m_d->end; }
    const std::optional<QString>& description() const { return m_d->description; }
    const std::optional<QString>& imageUrl() const { return m_d->imageUrl; }
    const std::optional<QString>& catchupId() const { return m_d->catchupId; }
    bool hasArchive() const { return m_d->hasArchive; }

    Duration duration() const;
    // Start inclusive, end exclusive.
    bool isAiringAt(const DateTime& instant) const;
    // Elapsed fraction 0..1 at the instant; 0 when not airing or of zero length.
    double progressAt(const DateTime& instant) const;
    // "HH:MM–HH:MM" in local time.
    QString timeWindow() const;

    // "HH:MM" of the instant in local time.
    static QString clockOf(const DateTime& instant);
    // "<channel item id>|<start in ms since the epoch>|<title>": one reminder per programme.
    static QString reminderKey(const QString& channelItemId, const EpgProgram& program);

    // channelId, title, start, end (UTC), then description, imageUrl, catchupId when present,
    // then hasArchive.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;

private:
    std::shared_ptr<const Data> m_d;
};

} // namespace zelv
