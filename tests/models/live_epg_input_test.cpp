/*
 * Pins how the EPG settings of a live source become a guide URL, an input mode and a set of fields
 * to save. Tables of optional URL and source id values are run through free functions, with blank
 * text counting as absent when the settings are read. Saving is tested apart from reading: it
 * takes the chosen mode and the texts as typed, and the null-returning getters on its result do
 * the trimming.
 */
#include "models/live_epg_input.h"

#include "models/iptv_source.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

using Opt = std::optional<QString>;

// Varies just the two EPG fields; the rest are fixed fillers, so a difference between rows comes
// from the URL or the source id.
IptvSource source(Opt epgUrl, Opt epgSourceId) {
    IptvSource::Fields f;
    f.id = QStringLiteral("s1");
    f.name = QStringLiteral("Playlist");
    f.createdAt = DateTime::utc(2024, 1, 1);
    f.epgUrl = std::move(epgUrl);
    f.epgSourceId = std::move(epgSourceId);
    return IptvSource(std::move(f));
}

} // namespace

TEST(LiveEpgInput, NamesInValueOrder) {
    EXPECT_EQ(toName(LiveEpgInput::urlOrFile), QStringLiteral("urlOrFile"));
    EXPECT_EQ(liveEpgInputFromName(u"attached"), LiveEpgInput::attached);
    EXPECT_FALSE(liveEpgInputFromName(u"Attached"));
    // Pins the number as well as the name, so reordering the enumerators or inserting one before
    // this one fails here.
    EXPECT_EQ(int(LiveEpgInput::attached), 3);
    EXPECT_EQ(toDiagnosticString(LiveEpgProviderKind::iptvProvider),
              QStringLiteral("LiveEpgProviderKind.iptvProvider"));
    EXPECT_EQ(liveEpgProviderKindFromName(u"mediaServer"), LiveEpgProviderKind::mediaServer);
}

TEST(LiveEpgInput, XmltvUrlForLiveSource) {
    struct Case {
        Opt epgUrl, epgSourceId, attachedUrl;
        Opt expected;
    };
    const QString own = QStringLiteral("http://own/epg.xml");
    const QString attached = QStringLiteral("http://attached/guide.xml");
    // The attached URL wins only if the source names an attachment and the URL is not blank.
    // Otherwise the source's own URL is used, trimmed, and a blank one gives no URL.
    const Case cases[] = {
        {own, QStringLiteral("x1"), u"  "_s + attached + u" "_s, attached},
        // The attached source is missing, disabled or not XMLTV: the caller passes nothing.
        {u" "_s + own, QStringLiteral("x1"), std::nullopt, own},
        {std::nullopt, QStringLiteral("x1"), std::nullopt, std::nullopt},
        {own, QStringLiteral("x1"), u"   "_s, own},
        // No attachment named: an attached URL is not used.
        {own, std::nullopt, attached, own},
        {own, u"  "_s, attached, own},
        {u" "_s, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmltvUrlForLiveSource(source(c.epgUrl, c.epgSourceId), c.attachedUrl), c.expected)
            << c.epgUrl.value_or(u"-"_s).toStdString() << " / "
            << c.epgSourceId.value_or(u"-"_s).toStdString();
}

TEST(LiveEpgInput, InputFromFields) {
    struct Case {
        bool enabled;
        Opt url, sourceId;
        LiveEpgInput expected;
    };
    // Precedence: disabled beats everything, then a non-blank source id, then a non-blank URL;
    // provider is what remains.
    const Case cases[] = {
        {true, u"http://g"_s, u"x1"_s, LiveEpgInput::attached},
        {false, u"http://g"_s, u"x1"_s, LiveEpgInput::off},
        {false, std::nullopt, std::nullopt, LiveEpgInput::off},
        {true, u"http://g"_s, u"  "_s, LiveEpgInput::urlOrFile},
        {true, u" "_s, std::nullopt, LiveEpgInput::provider},
        {true, std::nullopt, std::nullopt, LiveEpgInput::provider},
    };
    for (const Case& c : cases)
        EXPECT_EQ(liveEpgInputFromFields(c.enabled, c.url, c.sourceId), c.expected)
            << toName(c.expected).toStdString();
}

TEST(LiveEpgInput, SaveFields) {
    // The outer spaces must survive saving unchanged.
    const QString url = QStringLiteral(" http://g ");
    struct Case {
        Opt sourceId;
        LiveEpgInput input;
        bool enabled;
        QString savedSourceId, savedUrl;
    };
    // Off keeps both the id and the URL, so the earlier choice is not lost. The other modes blank
    // whatever they do not use, and attached without an id saves an empty id.
    const Case cases[] = {
        {u"x1"_s, LiveEpgInput::off, false, u"x1"_s, url},
        {std::nullopt, LiveEpgInput::off, false, QString(), url},
        {u"x1"_s, LiveEpgInput::provider, true, QString(), QString()},
        {u"x1"_s, LiveEpgInput::urlOrFile, true, QString(), url},
        {u"x1"_s, LiveEpgInput::attached, true, u"x1"_s, QString()},
        {std::nullopt, LiveEpgInput::attached, true, QString(), QString()},
    };
    for (const Case& c : cases) {
        const LiveEpgSaveFields f = liveEpgSaveFields(c.sourceId, c.input, url);
        EXPECT_EQ(f.epgEnabled, c.enabled) << toName(c.input).toStdString();
        EXPECT_EQ(f.epgSourceId, c.savedSourceId) << toName(c.input).toStdString();
        EXPECT_EQ(f.epgUrl, c.savedUrl) << toName(c.input).toStdString();
    }
}

TEST(LiveEpgInput, SaveFieldsOrNullGetters) {
    const LiveEpgSaveFields f{.epgEnabled = true, .epgSourceId = u"  "_s, .epgUrl = u" http://g "_s};
    EXPECT_FALSE(f.epgSourceIdOrNull());
    EXPECT_EQ(f.epgUrlOrNull(), u"http://g"_s);
    EXPECT_FALSE(LiveEpgSaveFields{}.epgUrlOrNull());
}
