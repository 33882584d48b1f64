#include "models/live_channel_index.h"

#include "base/json.h"
#include "base/slices.h"
#include "base/text.h"

namespace zelv {

namespace {

// Below this many entries a thread costs more than the keying it takes.
constexpr qsizetype kKeyedBeside = 16384;

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// The readers walk the document once: no member list or key index is built for objects of
// 100,000 members. A repeated key keeps its first place and takes the later value, as the
// object's own look-ups would give it.
QStringList idList(const JsonValue& v) {
    QStringList out;
    auto walk = v.walkArray();
    out.reserve(walk.sizeHint());
    for (JsonValue e; walk.next(e);) {
        QString id = e.textForm();
        if (!id.isEmpty()) out.append(std::move(id));
    }
    return out;
}

QList<std::pair<QString, QStringList>> idListEntries(const JsonValue& v) {
    QList<std::pair<QString, QStringList>> out;
    std::string_view key;
    JsonValue value;
    const JsonObject object = v.toObject();
    out.reserve(object.sizeHint());
    for (auto walk = object.walkMembers(); walk.next(key, value);) {
        if (key.empty()) continue;
        out.emplaceBack(keyText(key), idList(value));
    }
    return out;
}

// A decimal integer with an optional sign, surrounding blanks allowed.
std::optional<int64_t> parseInteger(const QString& text) {
    bool ok = false;
    const qlonglong n = text::trim(text).toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

// Whether the UTF-8 bytes spell the text; only ASCII is compared, anything else answers no.
bool spells(std::string_view utf8, const QString& text) {
    if (qsizetype(utf8.size()) != text.size()) return false;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (size_t i = 0; i < utf8.size(); ++i)
        if (static_cast<unsigned char>(utf8[i]) >= 0x80 ||
            units[i] != char16_t(static_cast<unsigned char>(utf8[i])))
            return false;
    return true;
}

// The counts are written in the order of the listed ids: a key that is the next listed id shares
// its text rather than decoding a copy.
QList<std::pair<QString, int64_t>> countEntries(const JsonValue& v, const QStringList& listed) {
    QList<std::pair<QString, int64_t>> out;
    std::string_view key;
    JsonValue value;
    qsizetype next = 0;
    const JsonObject object = v.toObject();
    out.reserve(object.sizeHint());
    for (auto walk = object.walkMembers(); walk.next(key, value);) {
        if (key.empty()) continue;
        const int64_t count = value.isNumber() ? value.toInt() : parseInteger(value.textForm()).value_or(1);
        const bool shared = next < listed.size() && spells(key, listed.at(next));
        out.emplaceBack(shared ? listed.at(next) : keyText(key), count);
        if (shared) ++next;
    }
    return out;
}

// Members of one family stand side by side: a value equal to the one before shares its text.
QList<std::pair<QString, QString>> textEntries(const JsonValue& v) {
    QList<std::pair<QString, QString>> out;
    std::string_view key;
    JsonValue value;
    std::string_view previousBytes;
    QString previous;
    const JsonObject object = v.toObject();
    out.reserve(object.sizeHint());
    for (auto walk = object.walkMembers(); walk.next(key, value);) {
        if (key.empty()) continue;
        QString text;
        if (value.isString() && !previous.isEmpty() && value.stringView() == previousBytes) {
            text = previous;
        } else {
            text = value.textForm();
            if (value.isString()) {
                previousBytes = value.stringView();
                previous = text;
            }
        }
        if (text.isEmpty()) continue;
        out.emplaceBack(keyText(key), std::move(text));
    }
    return out;
}

void writeIdListMap(JsonWriter& w, std::string_view key, const OrderedMap<QStringList>& map) {
    w.key(key).beginObject();
    for (const auto& [name, ids] : map)
        w.key(name).value(ids);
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
        w.key(id).value(count);
    w.endObject();
    w.key("familyByChannelId").beginObject();
    for (const auto& [id, family] : m_f.familyByChannelId)
        w.key(id).value(family);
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
    Data out;
    out.fingerprint = fingerprint.isMissingOrNull() ? QString() : fingerprint.textForm();
    out.allIds = idList(o.value("allIds"));
    auto counts = countEntries(o.value("variantCountById"), out.allIds);
    auto groups = idListEntries(o.value("idsByGroup"));
    auto familyOf = textEntries(o.value("familyByChannelId"));
    auto variants = idListEntries(o.value("variantIdsByFamily"));
    // Keying makes no text: the maps are keyed side by side.
    const bool beside = counts.size() + familyOf.size() >= kKeyedBeside;
    runSlices(beside ? 3 : 1, [&](std::ptrdiff_t k) {
        if (k == 1 || !beside) out.variantCountById = OrderedMap<int64_t>::ofEntries(std::move(counts));
        if (k == 2 || !beside) out.familyByChannelId = OrderedMap<QString>::ofEntries(std::move(familyOf));
        if (k == 0) {
            out.idsByGroup = OrderedMap<QStringList>::ofEntries(std::move(groups));
            out.variantIdsByFamily = OrderedMap<QStringList>::ofEntries(std::move(variants));
        }
    });
    return LiveChannelIndex(std::move(out));
}

} // namespace zelv
