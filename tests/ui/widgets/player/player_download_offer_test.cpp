// What the player offers to keep: a programme's recording, a span of the archive, or the title.

#include "ui/widgets/player/player_download_offer.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

TEST(PlayerDownloadOfferTest, ChoiceByWhatIsKnown) {
    using C = PlayerDownloadChoice;
    struct Case {
        const char* name;
        PlayerDownloadFacts facts;
        C expected;
    };
    const Case cases[] = {
        {"catch-up channel with a programme",
         {.channel = true, .programme = true, .channelHasCatchup = true},
         C::recordProgramme},
        {"programme with an archive of its own",
         {.channel = true, .programme = true, .programmeHasArchive = true},
         C::recordProgramme},
        {"catch-up channel without a guide", {.channel = true, .channelHasCatchup = true}, C::recordArchive},
        {"plain live channel with a programme", {.channel = true, .programme = true}, C::none},
        {"plain live channel", {.channel = true}, C::none},
        // A catch-up clip whose channel has no archive to record from downloads as a title.
        {"clip without a recordable archive",
         {.channel = true, .programme = true, .downloadAvailable = true},
         C::download},
        {"film the manager can fetch", {.downloadAvailable = true}, C::download},
        {"film it cannot", {}, C::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playerDownloadChoice(c.facts), c.expected) << c.name;
}

} // namespace
} // namespace zelv::test
