/*
 * Keeps reminders for upcoming programmes: makes them from guide entries, maintains a capped list,
 * and turns that list into JSON and back. The id ties these together, since it is the programme's
 * reminder key, decides what counts as a duplicate, and is hashed into the notification number.
 * List operations return new lists and leave their input alone. Reading a single reminder throws
 * on a bad start, while reading a list skips that element and goes on.
 */
#include "models/epg_reminder.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "models/epg_program.h"

namespace zelv {

// The id comes from channel item, start and title, so reminding twice about an unchanged programme
// gives the same id.
EpgReminder EpgReminder::fromProgram(const QString& channelTitle, const QString& channelItemId,
                                     const EpgProgram& program) {
    return EpgReminder({
        .id = EpgProgram::reminderKey(channelItemId, program),
        .mediaItemId = channelItemId,
        .channelTitle = channelTitle,
        .programTitle = program.title(),
        .start = program.start(),
        .epgChannelId = program.channelId(),
        .description = program.description(),
    });
}

// The new reminder goes first and is not checked against the time. An older one with its id is
// dropped, so adding again replaces it, and reminders already started fall out too. The new one
// counts towards the limit, so the last of the remaining ones are lost when the list is full.
QList<EpgReminder> EpgReminder::withAdded(const QList<EpgReminder>& reminders, const EpgReminder& added,
                                          const DateTime& now) {
    QList<EpgReminder> out{added};
    for (const EpgReminder& r : reminders) {
        if (out.size() >= kMaxReminders) break;
        if (r.id() != added.id() && r.start().isAfter(now)) out.append(r);
    }
    return out;
}

QList<EpgReminder> EpgReminder::upcoming(const QList<EpgReminder>& reminders, const DateTime& now) {
    QList<EpgReminder> out;
    for (const EpgReminder& r : reminders) {
        if (out.size() >= kMaxReminders) break;
        // A reminder starting exactly now is no longer upcoming.
        if (r.start().isAfter(now)) out.append(r);
    }
    return out;
}

// The same id gives the same number in every run, so a notification can be matched to its reminder
// after a restart. Different ids can still share a number.
int32_t EpgReminder::notificationId() const {
    // FNV-1a over the UTF-8 bytes: fixed by definition, unlike qHash's per-process seed.
    const QByteArray bytes = m_f.id.toUtf8();
    uint32_t h = 2166136261u;
    for (char c : bytes) {
        // Where char is signed, a byte above 127 would otherwise extend its sign into the upper
        // bits and change the hash.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    // Clearing the top bit keeps the result from being negative: an empty id gives 2166136261 -
    // 2147483648 = 18652613.
    return static_cast<int32_t>(h & 0x7fffffffu);
}

void EpgReminder::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", m_f.id);
    w.field("mediaItemId", m_f.mediaItemId);
    w.field("channelTitle", m_f.channelTitle);
    w.field("programTitle", m_f.programTitle);
    w.field("start", m_f.start.toUtc().toIsoString());
    if (m_f.epgChannelId) w.field("epgChannelId", *m_f.epgChannelId);
    if (m_f.description) w.field("description", *m_f.description);
    w.endObject();
}

std::string EpgReminder::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

EpgReminder EpgReminder::fromJson(const JsonObject& o) {
    // Only the start is required, as the list operations can't place a reminder without it.
    // Missing texts become empty strings, and the guide channel and description stay absent.
    const std::optional<QString> startText = o.optString("start");
    if (!startText) throw JsonFormatError(QStringLiteral("JSON member \"start\" is missing"));
    const std::optional<DateTime> start = DateTime::parse(*startText);
    if (!start) throw JsonFormatError(QStringLiteral("JSON member \"start\" is not a date-time"));
    return EpgReminder({
        .id = o.stringOr("id", QString()),
        .mediaItemId = o.stringOr("mediaItemId", QString()),
        .channelTitle = o.stringOr("channelTitle", QString()),
        .programTitle = o.stringOr("programTitle", QString()),
        .start = start->toUtc(),
        .epgChannelId = o.optString("epgChannelId"),
        .description = o.optString("description"),
    });
}

QList<EpgReminder> EpgReminder::listFromJson(const JsonValue& value) {
    QList<EpgReminder> out;
    // Anything other than an array reads as no reminders, without a log entry.
    if (!value.isArray()) return out;
    const JsonArray array = value.toArray();
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const JsonValue element = array.at(i);
        if (!element.isObject()) {
            logW(u"epg", QStringLiteral("reminder %1 skipped: not an object").arg(i));
            continue;
        }
        try {
            out.append(fromJson(element.toObject()));
        } catch (const JsonFormatError& e) {
            // Only format errors are caught, so one bad element costs just itself; other
            // exceptions reach the caller.
            logW(u"epg", QStringLiteral("reminder %1 skipped: %2").arg(i).arg(e.message()));
        }
    }
    return out;
}

std::string EpgReminder::listToJson(const QList<EpgReminder>& reminders) {
    JsonWriter w;
    w.beginArray();
    // List order is kept, so the newest addition is still first after reloading.
    for (const EpgReminder& r : reminders)
        r.writeJson(w);
    w.endArray();
    return w.take();
}

} // namespace zelv
