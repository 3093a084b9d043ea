// A 16 M-sample F64 waveform download keeps at most one copy of the samples.
#include <gtest/gtest.h>

#include <vector>

#include "PeakMemory.h"
#include "TovarSim.h"

TEST(SimMemory, SixteenMegaSampleDownloadCopiesOnce) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_InitWithOptions(const_cast<ViRsrc>("SimDev"), VI_FALSE, VI_FALSE,
                                    "Simulate=1, DriverSetup=Model:7302", &vi),
              VI_SUCCESS);
    const ViInt32 n = 16 * 1024 * 1024;
    // 16 Mi samples of 8 bytes each: 16777216 × 8 / 1024 = 131072 KiB, the size of one full copy
    // of the samples.
    const long bytesKiB = static_cast<long>(n) * 8 / 1024;
    long base = peakKiB();
    {
        std::vector<ViReal64> data(static_cast<std::size_t>(n));
        for (ViInt32 i = 0; i < n; ++i) data[std::size_t(i)] = (i % 2000) / 1000.0 - 1.0;
        ViInt32 h = 0;
        ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", n, data.data(), &h), VI_SUCCESS);
    }
    long growth = peakKiB() - base;
    // The limit allows the test's own vector plus one more copy inside the session (2 × 131072
    // KiB) and 8192 KiB of slack, 270336 KiB in all; a second copy inside the session would exceed
    // it.
    EXPECT_LE(growth, 2 * bytesKiB + 8 * 1024) << "peak grew by " << growth << " KiB";
    EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
}
