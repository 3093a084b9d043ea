// Cost of translating one error status, as an entry point's error path pays it.
// Run from the build tree (registry at <build>/etc/tovar/registry.ini), or set
// TOVAR_REGISTRY. For stable figures use
//   valgrind --tool=callgrind bench/bench_translate --benchmark_filter=<name>
//   --benchmark_min_time=1x

#include <benchmark/benchmark.h>

#include <string>

#include "zuxlator/LuaXlator.h"
#include "zuxlator/Manager.h"

namespace {

const std::string kContext =
    "{\"error_constant\":\"(((-2147483647L-1) + 0x3FFA0000L) + "
    "0x11)\",\"file\":\"Frame.cpp\",\"line\":1,"
    "\"component\":\"Tovar\",\"translator\":\"mxlator_Tovar\",\"translator_info\":{\"is_debug\":"
    "\"0\","
    "\"version\":1,\"ordered_data\":[{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\","
    "\"value\":\"0\","
    "\"value_type\":\"string\"}]}}";

void run(benchmark::State& state, uint32_t language, uint32_t flags) {
    for (auto _ : state) {
        zuxlator::Result result;
        std::string text;
        zuxlator::translate(int32_t(0xBFFA0011), kContext, language, flags, text, result);
        if (result.code != 0) state.SkipWithError(result.context.c_str());
        benchmark::DoNotOptimize(text);
    }
}

// The error path of every entry point: dynamic items and nested errors.
void BM_ReportException(benchmark::State& state) { run(state, 0, 0x4000000A); }
// The static description asked by the error queries.
void BM_DescribeStatusCode(benchmark::State& state) { run(state, 0, 0x40000001); }
void BM_DescribeStatusCodeJapanese(benchmark::State& state) { run(state, 3, 0x40000001); }
void BM_StaticAndDynamic(benchmark::State& state) { run(state, 0, 0x3); }

// Creating and destroying the Lua translator alone.
void BM_CreateLuaXlator(benchmark::State& state) {
    for (auto _ : state) {
        zuxlator::Result status;
        zuxlator::XlatorInterface* x = zuxlator::createLuaXlator(
            zuxlator::kTovarXlatorName, zuxlator::kTovarRegistrationInfo, &status);
        if (!x)
            state.SkipWithError(status.context.c_str());
        else
            x->destroy(x);
    }
}

BENCHMARK(BM_ReportException);
BENCHMARK(BM_DescribeStatusCode);
BENCHMARK(BM_DescribeStatusCodeJapanese);
BENCHMARK(BM_StaticAndDynamic);
BENCHMARK(BM_CreateLuaXlator);

}  // namespace

BENCHMARK_MAIN();
