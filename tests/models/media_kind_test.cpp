#include "models/media_kind.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(MediaKind, NamesRoundTripAndMatchExactly) {
    for (auto k : {MediaKind::local, MediaKind::network, MediaKind::live, MediaKind::vod, MediaKind::series,
                   MediaKind::catchup})
        EXPECT_EQ(mediaKindFromName(toName(k)), k);
    EXPECT_FALSE(mediaKindFromName(u"Live"));
    EXPECT_FALSE(mediaKindFromName(u""));
    EXPECT_EQ(toDiagnosticString(MediaKind::live), QStringLiteral("MediaKind.live"));
    EXPECT_EQ(mediaOriginFromName(u"iptvXtream"), MediaOrigin::iptvXtream);
    EXPECT_EQ(toDiagnosticString(MediaOrigin::customCatalog), QStringLiteral("MediaOrigin.customCatalog"));
    EXPECT_FALSE(mediaOriginFromName(u"IPTVXTREAM"));
}
