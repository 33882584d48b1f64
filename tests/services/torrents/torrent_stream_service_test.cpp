#include "services/torrents/torrent_stream_service.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(UnavailableTorrentStreamService, ResolvingFailsClearly) {
    UnavailableTorrentStreamService torrents;
    EXPECT_FALSE(torrents.available());
    try {
        test::runTask(torrents.resolveToStream(u"magnet:?xt=urn:btih:abc"_s, 1, std::nullopt, 1));
        // Without this line a call that returned normally would pass the test.
        ADD_FAILURE() << "resolved without an engine";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), u"Torrent streaming is not available in this build"_s);
    }
    EXPECT_FALSE(torrents.hasActiveStream());
    EXPECT_FALSE(torrents.activeHealth());
}
