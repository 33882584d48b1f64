// The JSON reader (strict parse, the record readers' strict and lenient accessors) and the
// writer: what parses writes back to text that parses to the same text.

#include "base/json.h"
#include "foundation/files/json_map.h"
#include "fuzz_support.h"

using namespace zelv;

namespace {

void readMembers(const JsonObject& object) {
    const QStringList keys = object.keys();
    for (qsizetype i = 0; i < keys.size() && i < 8; ++i) {
        const std::string key = keys.at(i).toStdString();
        const std::string_view k(key);
        (void)object.readString({k});
        (void)object.readString({k, "title"}, false, false);
        (void)object.readInt({k});
        (void)object.readDouble({k});
        (void)object.readBool({k});
        try {
            (void)object.optString(k);
        } catch (const JsonFormatError&) {
        }
        try {
            (void)object.intOr(k, 0);
        } catch (const JsonFormatError&) {
        }
        try {
            (void)object.optDateTime(k);
        } catch (const JsonFormatError&) {
        }
        const JsonValue v = object.value(k);
        if (v.isObject()) readMembers(v.toObject());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(fuzz::bytes(data, size));
    QString error;
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(input, &error);
    if (!doc) return 0;
    const JsonValue root = doc->root();
    if (root.isObject()) readMembers(root.toObject());
    for (const JsonValue& element : root.toArray())
        if (element.isObject()) readMembers(element.toObject());

    // The map form of stored records takes objects only, and says so with JsonFormatError.
    try {
        (void)JsonMap::parse(input).toJsonText();
    } catch (const JsonFormatError&) {
    }

    const std::string written = root.toJsonText();
    const std::optional<JsonDocument> again = JsonDocument::tryParse(written, &error);
    fuzz::check(again.has_value(), "written JSON parses again",
                QString::fromStdString(written) + u"\n" + error);
    fuzz::check(again->root().toJsonText() == written, "written JSON is stable",
                QString::fromStdString(written));
    return 0;
}
