/*
 * Checks which sync reasons count as a playlist catalog sync and when the guide reload after one
 * may be left out. Both tests walk a table of cases through plain function calls and share no
 * state. A skip takes a playlist reason, programmes already applied and at least one wanted feed,
 * with each wanted feed already warm.
 */
#include "models/iptv/epg_reload_policy.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

TEST(EpgReloadPolicy, PlaylistCatalogReasons) {
    struct Case {
        const char16_t* reason;
        bool playlist;
    };
    // The part before the colon does not decide: manual-sync counts for m3u but not for xmltv.
    for (const Case& c :
         {Case{u"soft-sync:xtream", true}, Case{u"manual-sync:m3u", true}, Case{u"manual-sync:stalker", true},
          Case{u"soft-sync:xmltv", false}, Case{u"manual-sync:xmltv", false}, Case{u"manual", false},
          Case{u"idle", false}, Case{u"", false}})
        EXPECT_EQ(isPlaylistCatalogSyncReason(QStringView(c.reason)), c.playlist)
            << QString::fromUtf16(c.reason).toStdString();
}

// The warm reload is skipped only when every wanted feed is loaded already.
TEST(EpgReloadPolicy, SkipsOnlyWhenEveryWantedFeedIsWarm) {
    const QString a = u"http://g/a.xml"_s, b = u"http://g/b.xml"_s, c = u"http://g/c.xml"_s;
    struct Case {
        const char* name;
        QSet<QString> warm;
        bool applied;
        QString reason;
        QStringList wanted;
        bool skip;
    };
    // Each row after the first two breaks one condition: wanted {a, c} against warm {a} must
    // reload, because c is missing.
    const Case cases[] = {
        {"wanted within the warm feeds", {a, b}, true, u"soft-sync:xtream"_s, {a}, true},
        {"the same feeds", {a, b}, true, u"manual-sync:m3u"_s, {b, a}, true},
        {"a new feed after the sync is loaded", {a}, true, u"soft-sync:xtream"_s, {a, c}, false},
        {"nothing warm", {}, true, u"soft-sync:xtream"_s, {a}, false},
        {"no programmes applied", {a}, false, u"soft-sync:xtream"_s, {a}, false},
        {"no wanted feeds", {a}, true, u"soft-sync:xtream"_s, {}, false},
        {"not a playlist sync", {a}, true, u"soft-sync:xmltv"_s, {a}, false},
        {"URLs compare exactly", {a}, true, u"soft-sync:xtream"_s, {a + u'/'}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(shouldSkipWarmXmltvReloadAfterPlaylistSync(k.warm, k.applied, k.reason, k.wanted), k.skip)
            << k.name;
}

} // namespace
} // namespace zelv
