#include "ingest/playback/drm_detect.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(DrmDetect, KodipropLinesAndTokens) {
    struct Case {
        QString line;
        std::optional<DrmKind> kind;
    };
    const Case cases[] = {
        {u"#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha"_s, DrmKind::widevine},
        {u"  #kodiprop:inputstream.adaptive.license_type=com.microsoft.playready"_s, DrmKind::playready},
        {u"#KODIPROP:inputstream.adaptive.license_key=https://lic.example/k"_s, DrmKind::cenc},
        {u"#KODIPROP:license_type=urn:uuid:94ce86fb-07ff-4f43-adb8-93d2fa968ca2"_s, DrmKind::fairplay},
        {u"#KODIPROP:inputstream.adaptive.license_type=clearkey"_s, DrmKind::cenc},
        {u"#kodiprop:inputstream.adaptive.manifest_type=mpd"_s, std::nullopt},
        {u"#KODIPROP:inputstream=inputstream.adaptive"_s, std::nullopt},
        {u"#EXTVLCOPT:license_type=widevine"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drmKindFromKodiprop(c.line), c.kind) << c.line.toStdString();

    EXPECT_EQ(drmKindFromToken(u"WIDEVINE "_s), DrmKind::widevine);
    EXPECT_EQ(drmKindFromToken(u"No"_s), DrmKind::cenc);
    EXPECT_EQ(drmKindFromToken(u" none"_s), std::nullopt);

    const HeaderMap hint = drmHintHeadersFor(DrmKind::widevine);
    ASSERT_EQ(hint.size(), 1);
    EXPECT_EQ(*hint.find(u"X-Zelv-Drm"_s), u"widevine"_s);
}
