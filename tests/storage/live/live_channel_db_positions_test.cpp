// Listing positions of a swap: they follow everything outside the scope, keep the staged
// order, and stored listings keep theirs wherever the order leaves room.

#include "storage/live/live_channel_db_p.h"

#include <gtest/gtest.h>

#include <map>

using namespace zelv;
using live_sql::kPositionStride;

namespace {

struct Case {
    const char* name;
    // At most one entry for each seq; a staged seq without an entry counts as a new listing.
    QList<std::pair<int64_t, int64_t>> stored; // (seq, stored position)
    int64_t firstSeq;
    int64_t lastSeq;
    // Lowest position the scope may use; a listing may sit exactly on it.
    int64_t base;
    size_t moved; // stored listings that have to move
};

// The position every staged seq ends up with.
std::map<int64_t, int64_t> positionsOf(const Case& c, const live_sql::ListingPlacement& p) {
    std::map<int64_t, int64_t> out;
    // A strided placement lists no positions of its own: they follow from the seq, so with base 7
    // the third listing gets 7 + 2 * kPositionStride.
    if (p.strided)
        for (int64_t seq = c.firstSeq; seq <= c.lastSeq; ++seq)
            out[seq] = c.base + kPositionStride * (seq - c.firstSeq);
    for (const auto& [seq, position] : p.fresh)
        out[seq] = position;
    for (const auto& [seq, position] : c.stored)
        out[seq] = position;
    // Has to come after the stored positions, since a moved listing is in both lists and its new
    // position must win.
    for (const auto& [seq, position] : p.moved)
        out[seq] = position;
    return out;
}

} // namespace

TEST(LiveListingPlacement, OrderedAboveBaseKeepingWhatItCan) {
    const int64_t s = kPositionStride;
    // In the "no room" case seq 1 has no integer between 10 and 11, and keeping seqs 0 and 3 would
    // leave only 11 for two listings, so seq 0 is the one that moves.
    const Case cases[] = {
        {"nothing stored", {}, 0, 4, 7, 0},
        {"same listings again", {{0, 0}, {1, s}, {2, 2 * s}}, 0, 2, 0, 0},
        {"one removed, one added between, one at the end", {{0, 0}, {1, 2 * s}, {3, 3 * s}}, 0, 4, 0, 0},
        {"added before the first", {{1, 0}, {2, s}}, 0, 2, 0, 1},
        {"reversed", {{0, 2 * s}, {1, s}, {2, 0}}, 0, 2, 0, 2},
        {"behind another source now", {{0, 0}, {1, s}}, 0, 1, 3 * s, 2},
        {"no room between consecutive positions", {{0, 10}, {2, 11}, {3, 12}}, 0, 3, 0, 1},
        {"seqs not from zero", {{400, 100}, {401, 100 + s}}, 400, 402, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = live_sql::placeListings(c.stored, c.firstSeq, c.lastSeq, c.base);
        EXPECT_EQ(placement.moved.size(), c.moved);
        const auto positions = positionsOf(c, placement);
        // A seq left without a position, or one outside the range, changes the size.
        ASSERT_EQ(int64_t(positions.size()), c.lastSeq - c.firstSeq + 1);
        // One below base, so that the first position may equal base while later ones must strictly
        // rise in seq order.
        int64_t previous = c.base - 1;
        for (const auto& [seq, position] : positions) {
            EXPECT_GT(position, previous) << "seq " << seq;
            previous = position;
        }
    }
}

TEST(LiveListingPlacement, FreshListingsAreStridedWhenNothingIsKept) {
    const auto placement = live_sql::placeListings({}, 0, 3, 5);
    EXPECT_TRUE(placement.strided);
    EXPECT_TRUE(placement.fresh.empty());
    EXPECT_TRUE(placement.moved.empty());
}
