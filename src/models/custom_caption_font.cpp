/*
 * Reads and writes one caption font record; an absent "fileName" key, not a null or blank one,
 * marks a font that has no imported file.
 */
#include "models/custom_caption_font.h"

#include "base/text.h"

#include <utility>

namespace zelv {

CustomCaptionFont::CustomCaptionFont(QString family, std::optional<QString> fileName)
    : m_family(std::move(family)), m_fileName(std::move(fileName)) {}

void CustomCaptionFont::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("family", m_family);
    if (m_fileName) w.field("fileName", *m_fileName);
    w.endObject();
}

std::string CustomCaptionFont::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

std::optional<CustomCaptionFont> CustomCaptionFont::tryFromJson(const JsonObject& o) {
    const std::optional<QString> family = text::trimmedOrNull(o.optString("family"));
    // Read before the family is tested, so a fileName of the wrong type throws even in an entry
    // without a family.
    std::optional<QString> fileName = text::trimmedOrNull(o.optString("fileName"));
    if (!family) return std::nullopt;
    return CustomCaptionFont(*family, std::move(fileName));
}

} // namespace zelv
