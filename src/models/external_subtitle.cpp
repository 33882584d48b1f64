/*
 * Holds the label and JSON form of a subtitle file offered beside a stream. Reading accepts
 * several spellings per field and writing uses one, so a record read and written again comes out
 * under uniform keys.
 */
#include "models/external_subtitle.h"

#include "models/sidecar_json.h"

namespace zelv {

// The default flag adds no marker; only forced and hearing-impaired tracks are told apart in the
// label.
QString ExternalSubtitle::displayLabel() const {
    QStringList markers;
    if (m.forced) markers.append(QStringLiteral("Forced"));
    if (m.hearingImpaired) markers.append(QStringLiteral("SDH"));
    return sidecar::joinLabel(m.label, m.language, markers, QStringLiteral("Subtitle"));
}

void ExternalSubtitle::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("url", m.url);
    w.field("language", m.language);
    w.field("label", m.label);
    w.field("default", m.isDefault);
    w.field("forced", m.forced);
    w.field("hearingImpaired", m.hearingImpaired);
    w.field("format", m.format);
    w.endObject();
}

std::string ExternalSubtitle::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

// A missing url does not fail the read but becomes an empty string. The first key of each list is
// the one writeJson uses, so keep the two in step.
ExternalSubtitle ExternalSubtitle::fromJson(const JsonObject& obj) {
    Fields f;
    f.url = sidecar::readText(obj, {"url", "uri", "src"}).value_or(QString());
    f.language = sidecar::readText(obj, {"language", "lang"});
    f.label = sidecar::readText(obj, {"label", "title", "name"});
    f.isDefault = sidecar::readFlag(obj, {"default", "isDefault"});
    f.forced = sidecar::readFlag(obj, {"forced", "isForced"});
    f.hearingImpaired = sidecar::readFlag(obj, {"hearingImpaired", "sdh", "cc"});
    f.format = sidecar::readText(obj, {"format", "type"});
    return ExternalSubtitle(std::move(f));
}

} // namespace zelv
