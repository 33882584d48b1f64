/*
 * Holds the browsing choices as a value object and converts them to JSON and to an in-memory key.
 * Genre lists keep their insertion order inside the object; sorting happens on copies, when the
 * key is computed or JSON is written. Both the constructor and the JSON reader drop repeats, so
 * the lists behave as sets.
 */
#include "models/catalog_browse_prefs.h"

#include "base/text.h"
#include "models/enum_names.h"

#include <QHashFunctions>

#include <algorithm>

namespace zelv {

namespace {
// In enumerator order; these are also the stored names.
constexpr const char16_t* kSortNames[] = {u"popular", u"titleAsc", u"yearDesc", u"ratingDesc"};

QStringList sortedGenres(QStringList genres) {
    std::sort(genres.begin(), genres.end()); // UTF-16 code unit order
    return genres;
}

QStringList genreSet(const JsonValue& v) {
    QStringList out;
    if (!v.isArray()) return out;
    for (const JsonValue& e : v.toArray()) {
        // Trimmed before the duplicate test, so "Drama", " Drama " and a blank entry give just
        // "Drama".
        const QString genre = text::trim(e.textForm());
        if (!genre.isEmpty() && !out.contains(genre)) out.append(genre);
    }
    return out;
}

void writeGenres(JsonWriter& w, std::string_view key, const QStringList& genres) {
    w.key(key).beginArray();
    for (const QString& g : sortedGenres(genres))
        w.value(g);
    w.endArray();
}
} // namespace

QString toName(CatalogBrowseSort v) {
    return enumName(std::span(kSortNames), v);
}
std::optional<CatalogBrowseSort> catalogBrowseSortFromName(QStringView name) {
    return enumFromName<CatalogBrowseSort>(std::span(kSortNames), name);
}
QString toDiagnosticString(CatalogBrowseSort v) {
    return QStringLiteral("CatalogBrowseSort.") + toName(v);
}

CatalogBrowsePrefs::CatalogBrowsePrefs(Fields fields) : m(std::move(fields)) {
    // stamp() hashes the whole lists, so a repeated genre would give equal filters different
    // stamps.
    m.includeGenres.removeDuplicates();
    m.excludeGenres.removeDuplicates();
}

const CatalogBrowsePrefs& CatalogBrowsePrefs::defaults() {
    static const CatalogBrowsePrefs kDefaults;
    return kDefaults;
}

CatalogBrowsePrefs CatalogBrowsePrefs::copyWith(const Changes& c) const {
    Fields f = m;
    if (c.sort) f.sort = *c.sort;
    if (c.hideWatched) f.hideWatched = *c.hideWatched;
    // Replaces the whole list: an empty list clears the filter, while an unset one keeps it.
    if (c.includeGenres) f.includeGenres = *c.includeGenres;
    if (c.excludeGenres) f.excludeGenres = *c.excludeGenres;
    return CatalogBrowsePrefs(std::move(f));
}

size_t CatalogBrowsePrefs::stamp() const {
    // Sorting makes "Drama, Comedy" and "Comedy, Drama" hash alike.
    return qHashMulti(0, int(m.sort), m.hideWatched, sortedGenres(m.includeGenres),
                      sortedGenres(m.excludeGenres));
}

bool CatalogBrowsePrefs::isCustomized() const {
    // Hiding watched titles is the default, so showing them is what counts as customized.
    return m.sort != CatalogBrowseSort::popular || !m.hideWatched || hasGenreFilters();
}

void CatalogBrowsePrefs::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("sort", toName(m.sort));
    w.field("hideWatched", m.hideWatched);
    writeGenres(w, "includeGenres", m.includeGenres);
    writeGenres(w, "excludeGenres", m.excludeGenres);
    w.endObject();
}

std::string CatalogBrowsePrefs::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

CatalogBrowsePrefs CatalogBrowsePrefs::fromJson(const JsonObject& obj) {
    Fields f;
    // An unknown sort name keeps the default instead of failing.
    if (const auto sort = obj.optString("sort")) f.sort = catalogBrowseSortFromName(*sort).value_or(f.sort);
    f.includeGenres = genreSet(obj.value("includeGenres"));
    f.excludeGenres = genreSet(obj.value("excludeGenres"));
    f.hideWatched = obj.boolOr("hideWatched", true);
    return CatalogBrowsePrefs(std::move(f));
}

} // namespace zelv
