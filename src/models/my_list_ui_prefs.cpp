/*
 * Converts the view options to and from their stored names, and builds changed copies of them. The
 * name tables serve both directions, so a text that writing produces is one that reading finds
 * again. Reading and writing both pass the source through withoutLegacy, while the constructor and
 * copyWith take a source as given. A preferences object can therefore hold `simkl` in memory, but
 * neither its JSON nor an object read from JSON does.
 */
#include "models/my_list_ui_prefs.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
constexpr const char16_t* kKindNames[] = {u"all", u"movies", u"series"};
constexpr const char16_t* kSortNames[] = {u"recentlyAdded", u"titleAsc"};
// Names stand in the order of the enumerators, so a new source needs its entry at the same
// position in both lists. These texts are what is stored: after a rename, saved preferences with
// the old name read as the default.
constexpr const char16_t* kSourceNames[] = {u"all",
                                            u"local",
                                            u"simklWatching",
                                            u"simklPlan",
                                            u"trakt",
                                            u"plex",
                                            u"letterboxd",
                                            u"serializdWatching",
                                            u"serializdWatchlist",
                                            u"betaseriesWatching",
                                            u"betaseriesPlan",
                                            u"simkl"};

MyListSourceFilter withoutLegacy(MyListSourceFilter v) {
    return v == MyListSourceFilter::simkl ? MyListSourceFilter::simklWatching : v;
}
} // namespace

QString toName(MyListKindFilter v) {
    return enumName(std::span(kKindNames), v);
}
QString toName(MyListSort v) {
    return enumName(std::span(kSortNames), v);
}
QString toName(MyListSourceFilter v) {
    return enumName(std::span(kSourceNames), v);
}
std::optional<MyListKindFilter> myListKindFilterFromName(QStringView name) {
    return enumFromName<MyListKindFilter>(std::span(kKindNames), name);
}
std::optional<MyListSort> myListSortFromName(QStringView name) {
    return enumFromName<MyListSort>(std::span(kSortNames), name);
}
std::optional<MyListSourceFilter> myListSourceFilterFromName(QStringView name) {
    return enumFromName<MyListSourceFilter>(std::span(kSourceNames), name);
}
QString toDiagnosticString(MyListKindFilter v) {
    return QStringLiteral("MyListKindFilter.") + toName(v);
}
QString toDiagnosticString(MyListSort v) {
    return QStringLiteral("MyListSort.") + toName(v);
}
QString toDiagnosticString(MyListSourceFilter v) {
    return QStringLiteral("MyListSourceFilter.") + toName(v);
}

const MyListUiPrefs& MyListUiPrefs::defaults() {
    // Built on the first call and shared from then on; the reference stays valid until the program
    // ends.
    static const MyListUiPrefs kDefaults;
    return kDefaults;
}

MyListUiPrefs MyListUiPrefs::copyWith(const Changes& c) const {
    // Starts from the current values, so an empty optional means "keep", not "reset to the
    // default".
    Fields f = m;
    if (c.kind) f.kind = *c.kind;
    if (c.source) f.source = *c.source;
    if (c.sort) f.sort = *c.sort;
    return MyListUiPrefs(f);
}

void MyListUiPrefs::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("kind", toName(m.kind));
    // The mapping has to come before the naming, because toName alone gives "simkl" for the legacy
    // value.
    w.field("source", toName(withoutLegacy(m.source)));
    w.field("sort", toName(m.sort));
    w.endObject();
}

std::string MyListUiPrefs::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

MyListUiPrefs MyListUiPrefs::fromJson(const JsonObject& obj) {
    Fields f;
    // f.kind still holds the default here, so it serves as the fallback for an unknown name. With
    // kind "movies" and sort "foo", the result is movies, all sources, recentlyAdded.
    if (const auto kind = obj.optString("kind")) f.kind = myListKindFilterFromName(*kind).value_or(f.kind);
    // "simkl" must stay in the name table: it is recognised first and then mapped. Without its
    // entry, an old setting would fall back to `all`.
    if (const auto source = obj.optString("source"))
        f.source = withoutLegacy(myListSourceFilterFromName(*source).value_or(f.source));
    if (const auto sort = obj.optString("sort")) f.sort = myListSortFromName(*sort).value_or(f.sort);
    return MyListUiPrefs(f);
}

MyListUiPrefs applyMyListInitialSource(const MyListUiPrefs& prefs, std::optional<MyListSourceFilter> filter) {
    // Only nullopt keeps the stored source; a filter of `all` replaces it like any other value.
    return filter ? prefs.copyWith({.source = *filter}) : prefs;
}

} // namespace zelv
