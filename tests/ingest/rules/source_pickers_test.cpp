/*
 * Checks which sources the catalogue and TV pickers offer. Both leave out disabled sources and
 * XMLTV ones, then apply a rule of their own: the catalogue looks at whether a source contributes
 * titles, TV at whether it has channels. A source already selected may stay in a picker although
 * that second rule would drop it, so that the user can still deselect it.
 */
#include "ingest/rules/source_pickers.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// The defaults describe an enabled source with video on demand and no channels, so a case that
// needs channels has to pass every flag before the count.
IptvSource src(const char* id, IptvSourceType type, bool enabled = true, bool vodEnabled = true,
               int64_t channels = 0) {
    return IptvSource({.id = q(id),
                       .name = q(id),
                       .type = type,
                       .createdAt = DateTime::utc(2024, 1, 1),
                       .channelCount = channels,
                       .enabled = enabled,
                       .vodEnabled = vodEnabled});
}

QStringList ids(const QList<IptvSource>& sources) {
    QStringList out;
    for (const IptvSource& s : sources)
        out.append(s.id());
    return out;
}

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out.append(q(s));
    return out;
}

} // namespace

// Each type appears enabled, and the flag for video on demand is switched off for both Xtream and
// M3U, because it excludes the former and means nothing for the latter.
TEST(SourcePickers, ContributesCatalog) {
    using T = IptvSourceType;
    struct Case {
        const char* name;
        IptvSource source;
        bool expected;
    };
    const Case cases[] = {
        {"disabled xtream with vod", src("a", T::xtream, false, true), false},
        {"xtream with vod disabled", src("a", T::xtream, true, false), false},
        {"xtream with vod", src("a", T::xtream, true, true), true},
        {"xmltv", src("a", T::xmltv), false},
        {"m3u", src("a", T::m3u, true, false), true}, // vodEnabled only matters for Xtream
        {"stalker", src("a", T::stalker), true},
        {"custom", src("a", T::custom), true},
        {"jellyfin", src("a", T::jellyfin), true},
        {"emby", src("a", T::emby), true},
        {"plex", src("a", T::plex), true},
        {"disabled plex", src("a", T::plex, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(iptvSourceContributesCatalog(c.source), c.expected);
    }
}

TEST(SourcePickers, CatalogPicker) {
    using T = IptvSourceType;
    const QList<IptvSource> sources = {
        src("x1", T::xtream, true, false), // contributes nothing but may be selected
        src("m", T::m3u),
        src("g", T::xmltv),
        src("off", T::m3u, false),
        src("x2", T::xtream, true, true),
    };
    EXPECT_EQ(ids(catalogPickerSources({}, sources)), list({"m", "x2"}));
    // Selecting x1 brings it back although its video on demand is off, but selecting g or off does
    // not help an XMLTV or a disabled source. The result follows the source list, so x1 comes
    // first because it stands first there.
    EXPECT_EQ(ids(catalogPickerSources(list({"x1", "g", "off"}), sources)), list({"x1", "m", "x2"}));
}

// The filter is worth offering only when it would change something: among the enabled sources that
// are not XMLTV, at least one must have channels and at least one must not. The counts -1 and 2
// therefore need it, since a negative count is treated like zero.
TEST(SourcePickers, TvPicker) {
    using T = IptvSourceType;
    struct Case {
        const char* name;
        QList<IptvSource> sources;
        bool expected;
    };
    const Case cases[] = {
        {"one with channels, one without",
         {src("a", T::m3u, true, true, 120), src("b", T::m3u, true, true, 0)},
         true},
        {"both with channels", {src("a", T::m3u, true, true, 120), src("b", T::m3u, true, true, 1)}, false},
        {"both without", {src("a", T::m3u), src("b", T::m3u)}, false},
        {"xmltv does not count", {src("a", T::m3u, true, true, 5), src("g", T::xmltv)}, false},
        {"disabled does not count", {src("a", T::m3u, true, true, 5), src("b", T::m3u, false)}, false},
        {"a negative count is without channels",
         {src("a", T::m3u, true, true, -1), src("b", T::m3u, true, true, 2)},
         true},
        {"none", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tvPickerNeedsLiveFilter(c.sources), c.expected);
    }

    // The source "off" has 10 channels and "g" has 3, so neither is left out for lack of channels
    // but for being disabled and XMLTV. With the live filter on, "vod" goes while "sel" stays once
    // selected, though both have no channels.
    const QList<IptvSource> sources = {
        src("live", T::m3u, true, true, 10), src("vod", T::plex),   src("g", T::xmltv, true, true, 3),
        src("off", T::m3u, false, true, 10), src("sel", T::custom),
    };
    EXPECT_EQ(ids(tvPickerSources(false, sources)), list({"live", "vod", "sel"}));
    EXPECT_EQ(ids(tvPickerSources(true, sources)), list({"live"}));
    EXPECT_EQ(ids(tvPickerSources(true, sources, list({"sel", "off"}))), list({"live", "sel"}));
}
