#pragma once

// Load for the benches that measure the loop "with every other core busy".

#include <benchmark/benchmark.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace zelv::bench {

// Every processor this process may use but one kept busy until it is destroyed.
class BusyProcessors {
public:
    BusyProcessors() {
        cpu_set_t allowed;
        const int count = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        for (int i = 1; i < count; ++i)
            m_threads.emplace_back([this] {
                unsigned long long spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(++spins);
            });
        std::printf("  %d other processors kept busy\n", count - 1);
    }
    ~BusyProcessors() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace zelv::bench
