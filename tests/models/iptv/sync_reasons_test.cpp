#include "models/iptv/sync_reasons.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

TEST(SyncReasons, RootsAndOpportunism) {
    struct Case {
        const char16_t* reason;
        const char16_t* root;
        bool opportunistic;
    };
    const Case cases[] = {
        {u"wave:defer:swr", u"swr", true},
        {u"defer:wave:coalesce:focus", u"focus", false},
        {u"coalesce:defer:defer:idle-source-sync", u"idle-source-sync", true},
        {u"wave:bootstrap", u"bootstrap", true},
        {u"", u"unspecified", false},
        {u"defer:", u"unspecified", false},
        {u"manual", u"manual", false},
        {u"add-xtream", u"add-xtream", false},
        {u"focus:defer:", u"focus:defer:", false}, // prefixes only at the start
        {u"Defer:swr", u"Defer:swr", false},       // case-sensitive
    };
    for (const Case& c : cases) {
        const QStringView reason(c.reason);
        EXPECT_EQ(syncReasonRoot(reason), QString::fromUtf16(c.root)) << reason.toString().toStdString();
        EXPECT_EQ(isOpportunisticSyncReason(reason), c.opportunistic) << reason.toString().toStdString();
    }
}

TEST(SyncReasons, GuideReloadTriggers) {
    struct Case {
        IptvSourceType type;
        const char16_t* reason;
        const char16_t* trigger;
    };
    const Case cases[] = {
        {IptvSourceType::xtream, u"manual", u"manual-sync:xtream"},
        {IptvSourceType::m3u, u"add-m3u", u"soft-sync:m3u"},
        {IptvSourceType::stalker, u"wave:defer:swr", u"soft-sync:stalker"},
        {IptvSourceType::plex, u"", u"soft-sync:plex"},
        // A guide source's feeds are never reused as warm, whoever asked.
        {IptvSourceType::xmltv, u"manual", u"soft-sync:xmltv"},
        {IptvSourceType::xmltv, u"idle-source-sync", u"soft-sync:xmltv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guideReloadTriggerForSync(c.type, QStringView(c.reason)), QString::fromUtf16(c.trigger))
            << QStringView(c.reason).toString().toStdString() << " " << toName(c.type).toStdString();
}

} // namespace
} // namespace zelv
