#include "models/metadata/metadata_provider_id.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(MetadataProviderId, NamesInOrderMatchExactly) {
    const MetadataProviderId all[] = {MetadataProviderId::off, MetadataProviderId::simkl,
                                      MetadataProviderId::trakt, MetadataProviderId::tmdb};
    const char* names[] = {"off", "simkl", "trakt", "tmdb"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<int>(all[i]), i);
        EXPECT_EQ(toName(all[i]), QString::fromUtf8(names[i]));
        EXPECT_EQ(metadataProviderIdFromName(toName(all[i])), all[i]);
    }
    EXPECT_FALSE(metadataProviderIdFromName(u"Simkl"));
    EXPECT_FALSE(metadataProviderIdFromName(u""));
    EXPECT_EQ(toDiagnosticString(MetadataProviderId::tmdb), QStringLiteral("MetadataProviderId.tmdb"));
}
