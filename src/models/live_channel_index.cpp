#include "models/live_channel_index.h"

#include "base/json.h"
#include "base/text.h"

namespace zelv {

namespace {

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QStringList idList(const JsonValue& v) {
    QStringList out;
    if (!v.isArray()) return out;
    const JsonArray array = v.toArray();
    out.reserve(array.size());
    for (const JsonValue& e : array) {
        QString id = e.textForm();
        if (!id.isEmpty()) out.append(std::move(id));
    }
    return out;
}

OrderedMap<QStringList> idListMap(const JsonValue& v) {
    OrderedMap<QStringList> out;
    if (!v.isObject()) return out;
    const JsonObject object = v.toObject();
    for (const auto& m : object.members()) {
        if (m.key.empty()) continue;
        out.insert(keyText(m.key), idList(m.value));
    }
    return out;
}

// A decimal integer with an optional sign, surrounding blanks allowed.
std::optional<int64_t> parseInteger(const QString& text) {
    bool ok = false;
    const qlonglong n = text::trim(text).toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

OrderedMap<int64_t> countMap(const JsonValue& v) {
    OrderedMap<int64_t> out;
    if (!v.isObject()) return out;
    const JsonObject object = v.toObject();
    for (const auto& m : object.members()) {
        if (m.key.empty()) continue;
        const int64_t count =
            m.value.isNumber() ? m.value.toInt() : parseInteger(m.value.textForm()).value_or(1);
        out.insert(keyText(m.key), count);
    }
    return out;
}

OrderedMap<QString> textMap(const JsonValue& v) {
    OrderedMap<QString> out;
    if (!v.isObject()) return out;
    const JsonObject object = v.toObject();
    for (const auto& m : object.members()) {
        if (m.key.empty()) continue;
        QString value = m.value.textForm();
        if (value.isEmpty()) continue;
        out.insert(keyText(m.key), std::move(value));
    }
    return out;
}

void writeIdListMap(JsonWriter& w, std::string_view key, const OrderedMap<QStringList>& map) {
    w.key(key).beginObject();
    for (const auto& [name, ids] : map)
        w.key(name.toStdString()).value(ids);
    w.endObject();
}

} // namespace

QStringList LiveChannelIndex::idsForGroup(const QString& group) const {
    if (group.isEmpty()) return m_f.allIds;
    return m_f.idsByGroup.value(group);
}

void LiveChannelIndex::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("fingerprint", m_f.fingerprint);
    w.field("allIds", m_f.allIds);
    writeIdListMap(w, "idsByGroup", m_f.idsByGroup);
    w.key("variantCountById").beginObject();
    for (const auto& [id, count] : m_f.variantCountById)
        w.key(id.toStdString()).value(count);
    w.endObject();
    w.key("familyByChannelId").beginObject();
    for (const auto& [id, family] : m_f.familyByChannelId)
        w.key(id.toStdString()).value(family);
    w.endObject();
    writeIdListMap(w, "variantIdsByFamily", m_f.variantIdsByFamily);
    w.endObject();
}

std::string LiveChannelIndex::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

LiveChannelIndex LiveChannelIndex::fromJson(const JsonObject& o) {
    const JsonValue fingerprint = o.value("fingerprint");
    return LiveChannelIndex({
        .fingerprint = fingerprint.isMissingOrNull() ? QString() : fingerprint.textForm(),
        .allIds = idList(o.value("allIds")),
        .idsByGroup = idListMap(o.value("idsByGroup")),
        .variantCountById = countMap(o.value("variantCountById")),
        .familyByChannelId = textMap(o.value("familyByChannelId")),
        .variantIdsByFamily = idListMap(o.value("variantIdsByFamily")),
    });
}

} // namespace zelv
