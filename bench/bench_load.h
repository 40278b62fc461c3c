#pragma once

// The loaded mode of a benchmark: `--load=N` starts N busy threads beside the benchmark,
// so that it runs on a machine as busy as a user's usually is, the same way on every run.
// Each thread walks a buffer larger than the caches, as a compiler does, and the load is
// bounded: at most one thread per core, and it stops after ten minutes or with the program.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace velmora::bench {

class BackgroundLoad {
public:
    explicit BackgroundLoad(int threads)
    {
        const int cores = std::max(1, int(std::thread::hardware_concurrency()));
        threads = std::clamp(threads, 1, cores);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, until, i] { churn(until, unsigned(i)); });
        std::fprintf(stderr, "background load: %d busy threads\n", threads);
    }
    ~BackgroundLoad()
    {
        m_stop.store(true, std::memory_order_relaxed);
        for (std::thread &t : m_threads)
            t.join();
    }
    BackgroundLoad(const BackgroundLoad &) = delete;
    BackgroundLoad &operator=(const BackgroundLoad &) = delete;

private:
    void churn(std::chrono::steady_clock::time_point until, unsigned seed)
    {
        std::vector<unsigned> buffer(std::size_t(4) << 20); // 16 MiB
        unsigned x = seed * 2654435761u + 1;
        while (!m_stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 100'000; ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                buffer[x & (buffer.size() - 1)] += x;
            }
        }
        m_sink.fetch_add(buffer[seed], std::memory_order_relaxed);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_sink{0};
    std::vector<std::thread> m_threads;
};

// Takes `--load=N` out of the arguments (before the benchmark library sees them) and starts
// that load; none without the flag.
inline std::unique_ptr<BackgroundLoad> loadFromArguments(int &argc, char **argv)
{
    std::unique_ptr<BackgroundLoad> load;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--load=", 7) == 0)
            load = std::make_unique<BackgroundLoad>(std::atoi(argv[i] + 7));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return load;
}

} // namespace velmora::bench
