#pragma once

// A reminder of a future programme on a channel; one local notification each.

#include "base/date_time.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace zelv {

class EpgProgram;
class JsonObject;
class JsonValue;
class JsonWriter;

class EpgReminder {
public:
    struct Data {
        QString id{};          // the programme's reminder key
        QString mediaItemId{}; // the channel item; the notification carries it
        QString channelTitle{};
        QString programTitle{};
        DateTime start{};
        std::optional<QString> epgChannelId{};
        std::optional<QString> description{};
    };

    // A profile keeps this many, newest first.
    static constexpr qsizetype kMaxReminders = 50;

    EpgReminder() = default;
    explicit EpgReminder(Data data) : m_f(std::move(data)) {}

    static EpgReminder fromProgram(const QString& channelTitle, const QString& channelItemId,
                                   const EpgProgram& program);

    const Data& data() const { return m_f; }
    const QString& id() const { return m_f.id; }
    const QString& mediaItemId() const { return m_f.mediaItemId; }
    const QString& channelTitle() const { return m_f.channelTitle; }
    const QString& programTitle() const { return m_f.programTitle; }
    const DateTime& start() const { return m_f.start; }
    const std::optional<QString>& epgChannelId() const { return m_f.epgChannelId; }
    const std::optional<QString>& description() const { return m_f.description; }

    // The list after adding one: it first, then every other whose start is after now (one of
    // the same id is replaced, past ones go), cut to kMaxReminders.
    static QList<EpgReminder> withAdded(const QList<EpgReminder>& reminders, const EpgReminder& added,
                                        const DateTime& now);
    // Those whose start is after now, in their order, cut to kMaxReminders: what a start keeps.
    static QList<EpgReminder> upcoming(const QList<EpgReminder>& reminders, const DateTime& now);

    // Stable across runs and builds, so a later run can cancel what an earlier one scheduled.
    int32_t notificationId() const;

    // id, mediaItemId, channelTitle, programTitle, start (UTC), then epgChannelId and
    // description when present.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError on a missing or unparsable start and on a non-text value.
    static EpgReminder fromJson(const JsonObject& o);

    // A JSON array of reminders; elements that are not objects or fail to read are skipped
    // and logged. A value that is not an array gives the empty list.
    static QList<EpgReminder> listFromJson(const JsonValue& value);
    static std::string listToJson(const QList<EpgReminder>& reminders);

private:
    Data m_f;
};

} // namespace zelv
