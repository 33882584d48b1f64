#pragma once

// The view options of the My List screen: kind filter, source filter and sort order.

#include "base/json.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace zelv {

enum class MyListKindFilter { all, movies, series };
enum class MyListSort { recentlyAdded, titleAsc };
// `simkl` is a legacy value, read and written as `simklWatching`.
enum class MyListSourceFilter {
    all,
    local,
    simklWatching,
    simklPlan,
    trakt,
    plex,
    letterboxd,
    serializdWatching,
    serializdWatchlist,
    betaseriesWatching,
    betaseriesPlan,
    simkl
};

QString toName(MyListKindFilter v);
QString toName(MyListSort v);
QString toName(MyListSourceFilter v);
// Exact match of a value name (letter case included); nullopt otherwise.
std::optional<MyListKindFilter> myListKindFilterFromName(QStringView name);
std::optional<MyListSort> myListSortFromName(QStringView name);
std::optional<MyListSourceFilter> myListSourceFilterFromName(QStringView name);
QString toDiagnosticString(MyListKindFilter v); // "MyListKindFilter.all"
QString toDiagnosticString(MyListSort v);
QString toDiagnosticString(MyListSourceFilter v);

class MyListUiPrefs {
public:
    struct Fields {
        MyListKindFilter kind = MyListKindFilter::all;
        MyListSourceFilter source = MyListSourceFilter::all;
        MyListSort sort = MyListSort::recentlyAdded;
    };
    struct Changes {
        std::optional<MyListKindFilter> kind{};
        std::optional<MyListSourceFilter> source{};
        std::optional<MyListSort> sort{};
    };

    MyListUiPrefs() = default;
    explicit MyListUiPrefs(Fields fields) : m(fields) {}
    // All kinds, all sources, recently added first.
    static const MyListUiPrefs& defaults();

    MyListKindFilter kind() const { return m.kind; }
    MyListSourceFilter source() const { return m.source; }
    MyListSort sort() const { return m.sort; }
    const Fields& fields() const { return m; }

    MyListUiPrefs copyWith(const Changes& changes) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Absent or unknown names give the defaults; throws JsonFormatError when a key is not text.
    static MyListUiPrefs fromJson(const JsonObject& obj);

private:
    Fields m;
};

// The screen's start filter, when one is given, replaces the stored source.
MyListUiPrefs applyMyListInitialSource(const MyListUiPrefs& prefs, std::optional<MyListSourceFilter> filter);

} // namespace zelv
