#pragma once

// Readers shared by the tracker enrichers: tracker documents are loose, so these never throw for
// an object member of another kind, and a blank text never replaces what a record has.

#include "base/json.h"
#include "models/media_details.h"

#include <QSet>

#include <optional>
#include <string_view>

namespace zelv::tracker_fields {

std::optional<QString> trimmedText(const JsonObject& o, std::string_view key);
std::optional<QString> nonBlank(std::optional<QString> text);
// The member as an object; none when it is missing or of another kind.
std::optional<JsonObject> objectField(const JsonObject& o, std::string_view key);
// The "genres" array's names, trimmed, blanks and nulls skipped; another kind throws.
QStringList genresOf(const JsonObject& o);

// A cast list in which a name counts once (the first entry wins), in the order added.
class CastList {
public:
    void add(const QString& name, const std::optional<QString>& role, const std::optional<QString>& picture,
             int64_t order);
    QList<CastMember> take() { return std::move(m_list); }

private:
    QList<CastMember> m_list;
    QSet<QString> m_taken;
};

} // namespace zelv::tracker_fields
