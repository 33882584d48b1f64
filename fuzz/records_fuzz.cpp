// The record readers of stored and exchanged JSON: any object gives a record or a format
// error, and a record's own JSON reads back to the same JSON.

#include "base/json.h"
#include "fuzz_support.h"
#include "models/app_update_info.h"
#include "models/epg_reminder.h"
#include "models/iptv_source.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/profile.h"
#include "models/proxy_settings.h"
#include "models/sync_settings.h"

using namespace zelv;

namespace {

// Reads a record, writes it, then reads and writes it again, and requires both texts to match. The
// same template serves each record type through a reader that returns an optional, so an empty
// result and a thrown error both count as a refusal. Refusal is fine for the fuzzer's own object
// but a finding for JSON that a record wrote itself.
template <typename Read> void roundTrip(const JsonObject& object, const char* name, Read read) {
    std::string written;
    try {
        const auto record = read(object);
        if (!record) return;
        written = record->toJson();
    } catch (const ZelvError&) {
        return; // refused with a message: fine
    }
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(written);
    // A failed check aborts, so the document is known to be set when it is read below.
    fuzz::check(doc && doc->root().isObject(), name, QString::fromStdString(written));
    try {
        const auto again = read(doc->root().toObject());
        fuzz::check(again.has_value(), name, QString::fromStdString(written));
        // Compares text rather than fields, so member order and number format must be stable too.
        fuzz::check(again->toJson() == written, name, QString::fromStdString(written));
    } catch (const ZelvError& e) {
        fuzz::check(false, name, QString::fromStdString(written) + u"\n" + e.message());
    }
}

// Adapts a reader that returns a plain record, and refuses by throwing, to the optional that
// roundTrip expects.
template <typename T> auto always(T (*fromJson)(const JsonObject&)) {
    return [fromJson](const JsonObject& o) { return std::optional<T>(fromJson(o)); };
}

void readRecords(const JsonObject& o) {
    roundTrip(o, "media item reads back", always(&MediaItem::fromJson));
    roundTrip(o, "media details read back", always(&MediaDetails::fromJson));
    roundTrip(o, "source reads back", [](const JsonObject& x) { return IptvSource::tryFromJson(x); });
    roundTrip(o, "profile reads back", [](const JsonObject& x) { return Profile::tryFromJson(x); });
    roundTrip(o, "proxy settings read back", always(&ProxySettings::fromJson));
    roundTrip(o, "sync settings read back", always(&SyncSettings::fromJson));
    roundTrip(o, "reminder reads back", always(&EpgReminder::fromJson));
    // This one is only read, with no round trip; a format error is an accepted answer.
    try {
        (void)AppUpdateInfo::fromJson(o);
    } catch (const ZelvError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(std::string(fuzz::bytes(data, size)));
    if (!doc) return 0;
    const JsonValue root = doc->root();
    if (root.isObject()) readRecords(root.toObject());
    // Objects one level down in an array are tried as records too, so one input can exercise many.
    for (const JsonValue& element : root.toArray())
        if (element.isObject()) readRecords(element.toObject());
    return 0;
}
