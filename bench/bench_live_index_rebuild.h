#pragma once

// The live index rebuilt over a new list of in-memory channels, run after run: the rows packed
// and the index built on a worker, applied to the families, and the index it replaces freed on
// another worker, as the program does; the loop probed throughout.

#include "bench_figures.h"
#include "bench_live_channels.h"
#include "bench_loop_probe.h"
#include "library/core/library_provider.h"
#include "library/live/live_store.h"
#include "library/live/live_theme.h"

#include <chrono>
#include <cstdio>

namespace zelv::bench {

struct LiveIndexRebuilds {
    Runs pack, build, apply, whole; // the phases as the store timed them, and the whole rebuild
    LatenessRuns lateness;
    bool applied = true; // every run's index was applied
};

// runs rebuilds of channels channels, each list renamed by renameFrom + its run. settleMs keeps
// the loop probed that much longer after each rebuild, so that the free of the index it replaced
// (which goes on after the rebuild has answered) is measured too.
inline LiveIndexRebuilds rebuildLiveIndexRuns(LibraryProvider& lib, int channels, int runs, int renameFrom,
                                              int settleMs = 0) {
    LiveStore& store = lib.live().store();
    LiveIndexRebuilds out;
    for (int run = 0; run < runs; ++run) {
        lib.setCatalog(
            benchLiveChannels({.count = channels, .renameMiddle = renameFrom + run, .guideIds = true}));
        (void)runOnLoop(store.currentLiveIndexFingerprint());
        LoopProbe probe;
        const auto start = std::chrono::steady_clock::now();
        runOnLoop(store.rebuildLiveIndex());
        out.whole.values.push_back(msSince(start));
        if (settleMs > 0) runLoopFor(settleMs);
        probe.stop();
        out.lateness.add(probe.lateness());
        out.applied = out.applied && store.hasLiveIndex();
        const LiveIndexBuildFigures& f = store.lastIndexBuildFigures();
        out.pack.values.push_back(f.packMs);
        out.build.values.push_back(f.buildMs);
        out.apply.values.push_back(f.applyMs);
    }
    return out;
}

} // namespace zelv::bench
