/*
 * Holds the label and JSON form of an audio file offered beside a stream, leaving the tolerant key
 * lookup and label joining to the sidecar helpers.
 */
#include "models/external_audio.h"

#include "models/sidecar_json.h"

namespace zelv {

QString ExternalAudio::displayLabel() const {
    return sidecar::joinLabel(m.label, m.language, {}, QStringLiteral("Audio"));
}

void ExternalAudio::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("url", m.url);
    w.field("language", m.language);
    w.field("label", m.label);
    w.field("default", m.isDefault);
    w.endObject();
}

std::string ExternalAudio::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

// Each key list names the accepted spellings, while writeJson emits just the first. A missing url
// becomes an empty string, so the caller has to drop such a record.
ExternalAudio ExternalAudio::fromJson(const JsonObject& obj) {
    Fields f;
    f.url = sidecar::readText(obj, {"url", "uri", "src"}).value_or(QString());
    f.language = sidecar::readText(obj, {"language", "lang"});
    f.label = sidecar::readText(obj, {"label", "title", "name"});
    f.isDefault = sidecar::readFlag(obj, {"default", "isDefault"});
    return ExternalAudio(std::move(f));
}

} // namespace zelv
