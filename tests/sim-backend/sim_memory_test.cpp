// A large F64 waveform download keeps at most one copy of the samples.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <vector>

#include "ArbMemory.h"

using namespace simbackend;

namespace {
long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
}  // namespace

TEST(SimMemory, SixteenMegaSampleDownloadCopiesOnce) {
    const std::int64_t n = 16 * 1024 * 1024;
    const long bytesKiB = static_cast<long>(n * sizeof(double) / 1024);
    long base = peakKiB();
    ArbMemory memory(*findModel(7302));
    {
        std::vector<double> data(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) data[std::size_t(i)] = (i % 2000) / 1000.0 - 1.0;
        std::int32_t h = memory.createWaveform(0, SampleFormat::F64, n, data.data());
        EXPECT_EQ(memory.waveform(h).real.data()[n - 1], data[std::size_t(n - 1)]);
    }
    long growth = peakKiB() - base;
    EXPECT_LE(growth, 2 * bytesKiB + 8 * 1024) << "peak grew by " << growth << " KiB";
}
