/*
 * Turns a category into JSON and back. Reading is tolerant: ids and name are taken from whatever
 * JSON value is there through its text form, and the adult flag is gathered from four keys. The
 * kind is the exception, since a name outside the table makes reading throw. Writing runs through
 * writeJson, which toJson calls with a writer of its own.
 */
#include "models/iptv_category.h"

#include "base/json.h"

namespace zelv {

namespace {

std::optional<QString> optionalTextForm(const JsonValue& v) {
    if (v.isMissingOrNull()) return std::nullopt;
    return v.textForm();
}

// textForm gives "" for a missing key; the stored form reads it as the text "null".
QString textFormOrNull(const JsonValue& v) {
    return v.isMissing() ? QStringLiteral("null") : v.textForm();
}

bool isTrue(const JsonValue& v) {
    return v.isBool() && v.toBool();
}
bool isOne(const JsonValue& v) {
    // Compares as a double, so JSON 1 and 1.0 both count, while 2 does not.
    return v.isNumber() && v.toDouble() == 1.0;
}

// Providers flag adult categories under different keys and types; "adult" counts only as true
// and a text "1" counts only under "censored".
bool readAdult(const JsonObject& o) {
    const JsonValue isAdult = o.value("isAdult");
    // A false or 0 under one key does not settle the answer; the later keys can still mark the
    // category as adult.
    if (isTrue(isAdult) || isOne(isAdult)) return true;
    if (isTrue(o.value("adult"))) return true;
    const JsonValue isAdultSnake = o.value("is_adult");
    if (isTrue(isAdultSnake) || isOne(isAdultSnake)) return true;
    const JsonValue censored = o.value("censored");
    return isTrue(censored) || isOne(censored) || (censored.isString() && censored.toString() == u"1");
}

} // namespace

IptvCategory::IptvCategory(Fields fields) : m_f(std::move(fields)) {}

void IptvCategory::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", m_f.id);
    w.field("name", m_f.name);
    w.field("kind", toName(m_f.kind));
    w.field("parentId", m_f.parentId);
    if (m_f.sourceId) w.field("sourceId", *m_f.sourceId);
    if (m_f.isAdult) w.field("isAdult", true);
    w.endObject();
}

std::string IptvCategory::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

IptvCategory IptvCategory::fromJson(const JsonObject& o) {
    // A missing "kind" becomes the text "null", which is no kind name, so it ends in the throw
    // below with that text in the message.
    const QString kindText = textFormOrNull(o.value("kind"));
    const auto kind = iptvCategoryKindFromName(kindText);
    if (!kind) throw JsonFormatError(QStringLiteral("Unknown IPTV category kind: ") + kindText);
    return IptvCategory({
        .id = textFormOrNull(o.value("id")),
        .name = textFormOrNull(o.value("name")),
        .kind = *kind,
        .parentId = optionalTextForm(o.value("parentId")),
        .sourceId = optionalTextForm(o.value("sourceId")),
        .isAdult = readAdult(o),
    });
}

} // namespace zelv
