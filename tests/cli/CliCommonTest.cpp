// Argument and number parsing, capture reading and SVG plots of the tovar CLI.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "capture_io.h"
#include "cli_args.h"
#include "option_text.h"
#include "svg_plot.h"

namespace tovarcli {
namespace {

// Both parsers take only the whole text, with no blanks around it. parseReal takes hex (0x10 gives
// 16) and refuses nan, inf and out-of-range values such as 1e999. parseInt64 takes an exponent
// form only when its value is whole, so 2.5e3 passes and 1.5e0 does not. 1e16 is refused, while
// the plain digits 9007199254740993 parse exactly even though the double rounds to ...992.
TEST(CliNumbers, WholeTextOnly) {
    struct Case {
        const char* text;
        bool real;
        double realValue;
        bool integer;
        std::int64_t integerValue;
    };
    const Case cases[] = {
        {"1000", true, 1000, true, 1000},
        {"-2.5", true, -2.5, false, 0},
        {"1e6", true, 1e6, true, 1000000},
        {"2.5e3", true, 2500, true, 2500},
        {"1.5e0", true, 1.5, false, 0},
        {"1e16", true, 1e16, false, 0},  // beyond what a double holds exactly
        {"9007199254740993", true, 9007199254740992.0, true, 9007199254740993},
        {"1k", false, 0, false, 0},
        {"", false, 0, false, 0},
        {" 5", false, 0, false, 0},
        {"5 ", false, 0, false, 0},
        {"nan", false, 0, false, 0},
        {"inf", false, 0, false, 0},
        {"1e999", false, 0, false, 0},
        {"0x10", true, 16, false, 0},
        {"--1", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        // The -99 seeds are checked only when the parse succeeds.
        double r = -99;
        EXPECT_EQ(parseReal(c.text, r), c.real) << c.text;
        if (c.real) {
            EXPECT_EQ(r, c.realValue) << c.text;
        }
        std::int64_t i = -99;
        EXPECT_EQ(parseInt64(c.text, i), c.integer) << c.text;
        if (c.integer) {
            EXPECT_EQ(i, c.integerValue) << c.text;
        }
    }
}

// Hex is read without regard to case as an unsigned 32-bit value and kept as its signed bit
// pattern, so 0xFFFFFFFF gives -1 and 0xBFFA0010 gives -1074135024. Decimal must fit in int32.
// Nine hex digits, a bare 0x, a bad digit, trailing text and exponent forms all fail. hexStatus
// gives eight uppercase digits.
TEST(CliNumbers, StatusCodes) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    const Case cases[] = {
        {"0xBFFA0010", true, -1074135024},
        {"0xbffa0010", true, -1074135024},
        {"-1074135024", true, -1074135024},
        {"0", true, 0},
        {"0xFFFFFFFF", true, -1},
        {"0x1FFFFFFFF", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"0x", false, 0},
        {"0xG1", false, 0},
        {"12abc", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t v = 7;
        EXPECT_EQ(parseStatusCode(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(hexStatus(-1074135024), "0xBFFA0010");
}

// An option with a value takes the next argument or the text after '='; when given twice, the
// later one wins ("y"). "-5" is not a known option and stays a positional. After "--" every
// argument is a positional, including "--out". "-h" sets help rather than an error.
TEST(CliArgs, OptionsFlagsAndPositionals) {
    const std::vector<OptionSpec> specs = {{"--out", true}, {"--errors", false}};
    ParsedArgs p =
        parseArgs({"a", "--out", "x", "--errors", "--out=y", "-5", "--", "--out"}, specs);
    EXPECT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.get("--out", ""), "y");
    EXPECT_TRUE(p.has("--errors"));
    EXPECT_EQ(p.positionals, (std::vector<std::string>{"a", "-5", "--out"}));
    EXPECT_FALSE(p.help);

    EXPECT_TRUE(parseArgs({"-h"}, specs).help);
    EXPECT_EQ(parseArgs({"--bogus"}, specs).error, "unknown option '--bogus'");
    EXPECT_EQ(parseArgs({"--out"}, specs).error, "option '--out' needs a value");
    EXPECT_EQ(parseArgs({"--errors=1"}, specs).error, "option '--errors' takes no value");
}

// The entry joins an existing DriverSetup value after a ';', without doubling a ';' already there,
// and keeps the key's spelling. Otherwise it is appended as ", DriverSetup=..." after trailing
// blanks are trimmed. With empty options it becomes the whole string.
TEST(OptionText, DriverSetupEntriesJoinTheOptionString) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "DriverSetup=Capture:x.wav"},
        {"Simulate=1", "Simulate=1, DriverSetup=Capture:x.wav"},
        {"Simulate=1 ", "Simulate=1, DriverSetup=Capture:x.wav"},
        {"Simulate=1, DriverSetup=Model:7311", "Simulate=1, DriverSetup=Model:7311;Capture:x.wav"},
        {"driversetup=Model:7311;", "driversetup=Model:7311;Capture:x.wav"},
        {"DriverSetup=", "DriverSetup=Capture:x.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(withDriverSetup(c.first, "Capture:x.wav"), c.second);

    // The Language tag is matched without regard to case, its value is trimmed and lowercased, and
    // a string without one gives "".
    const std::pair<const char*, const char*> languages[] = {
        {"DriverSetup=Language:fr", "fr"},
        {"DriverSetup=Model:7302;LANGUAGE:De;x:y", "de"},
        {"DriverSetup=Language: jp", "jp"},
        {"Simulate=1", ""},
    };
    for (const auto& l : languages) EXPECT_EQ(optionLanguage(l.first), l.second) << l.first;

    // Entries the CLI would add itself are found in any case, with blanks trimmed.
    struct Entry {
        const char* options;
        const char* tag;
        bool found;
        const char* value;
    };
    // The tag must match a whole entry name, so "Capture" does not find CaptureLength, and the key
    // must be exactly DriverSetup in any case, so DriverSetupX is passed over.
    const Entry entries[] = {
        {"DriverSetup=CaptureLength:10", "CaptureLength", true, "10"},
        {"Simulate=1, driversetup = Model:7302; captureLENGTH : 20 ;x:y", "CaptureLength", true,
         "20"},
        {"DriverSetup=CaptureLength:10", "Capture", false, ""},
        {"DriverSetup=Capture:a.wav", "capture", true, "a.wav"},
        {"Simulate=1", "Capture", false, ""},
        {"DriverSetupX=Capture:a.wav", "Capture", false, ""},
    };
    for (const auto& e : entries) {
        std::string value = "unchanged";
        EXPECT_EQ(driverSetupValue(e.options, e.tag, value), e.found) << e.options;
        if (e.found) {
            EXPECT_EQ(value, e.value) << e.options;
        }
    }
}

TEST(OptionText, MessagesBecomeUtf8) {
    // "Paramètre" in code page 1252, "無効" in code page 932; UTF-8 and ASCII pass unchanged.
    EXPECT_EQ(messageToUtf8("Param\xE8tre", "fr"), "Param\xC3\xA8tre");
    EXPECT_EQ(messageToUtf8("\x96\xB3\x8C\xF8", "jp"), "\xE7\x84\xA1\xE5\x8A\xB9");
    // Text that is already UTF-8 is left as it is, whatever the language.
    EXPECT_EQ(messageToUtf8("Param\xC3\xA8tre", "fr"), "Param\xC3\xA8tre");
    EXPECT_EQ(messageToUtf8("plain", "jp"), "plain");
    EXPECT_EQ(messageToUtf8("", "de"), "");
}

// path() records every name it hands out, so TearDown removes each one, even those never created.
class CaptureFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) {
        std::string p = ::testing::TempDir() + "cli_capture_" + name;
        created_.push_back(p);
        return p;
    }
    void TearDown() override {
        for (const auto& p : created_) std::remove(p.c_str());
    }

    // A WAV file with the given format fields and payload.
    static void writeWav(const std::string& p, std::uint16_t format, std::uint16_t channels,
                         std::uint32_t rate, std::uint16_t bits, const std::string& data,
                         std::uint32_t declaredDataSize) {
        // The bytes come out in host order, which matches WAV's little-endian layout on a
        // little-endian host.
        auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
        auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); };
        // Bytes per frame: 2 channels of 32 bits give 8.
        const auto align = std::uint16_t(channels * bits / 8);
        std::string fmt =
            u16(format) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
        // A 3-byte LIST chunk plus its pad byte sits before data, so the reader must skip unknown
        // chunks and their padding. declaredDataSize may differ from the real payload so that
        // truncated files can be built.
        std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "LIST" + u32(3) + "abc" +
                           std::string(1, '\0') + "data" + u32(declaredDataSize) + data;
        std::ofstream(p, std::ios::binary) << "RIFF" << u32(std::uint32_t(body.size())) << body;
    }

private:
    std::vector<std::string> created_;
};

// Interleaved float frames are split into one vector per channel, and values beyond ±1, such as
// 2.0, are kept. Channels are named by index. 16-bit PCM is divided by 32768: 16384 gives 0.5 and
// -32768 gives -1.0. The upper-case .WAV extension is accepted, and reading into the same Capture
// replaces its samples.
TEST_F(CaptureFiles, FloatAndPcmWav) {
    const float frames[] = {0.5f, -1.0f, 0.25f, 2.0f, -0.75f, 0.0f};  // 3 frames x 2 channels
    const std::string p = path("float.wav");
    writeWav(p, 3, 2, 48000, 32, std::string(reinterpret_cast<const char*>(frames), sizeof frames),
             sizeof frames);
    Capture c;
    std::string error;
    ASSERT_TRUE(readCapture(p, c, error)) << error;
    EXPECT_EQ(c.sampleRate, 48000);
    ASSERT_EQ(c.samples.size(), 2u);
    EXPECT_EQ(c.samples[0], (std::vector<double>{0.5, 0.25, -0.75}));
    EXPECT_EQ(c.samples[1], (std::vector<double>{-1.0, 2.0, 0.0}));
    EXPECT_EQ(c.channelNames, (std::vector<std::string>{"0", "1"}));

    const std::int16_t pcm[] = {16384, -32768};
    const std::string q = path("pcm.WAV");
    writeWav(q, 1, 1, 8000, 16, std::string(reinterpret_cast<const char*>(pcm), sizeof pcm),
             sizeof pcm);
    ASSERT_TRUE(readCapture(q, c, error)) << error;
    EXPECT_EQ(c.samples[0], (std::vector<double>{0.5, -1.0}));
}

TEST_F(CaptureFiles, RejectsBrokenFiles) {
    const float frames[] = {0.5f, -1.0f};
    const std::string raw(reinterpret_cast<const char*>(frames), sizeof frames);
    struct Case {
        const char* name;
        std::uint16_t format, bits;
        std::uint32_t declared;
        const char* expected;
    };
    // trunc.wav declares 64 data bytes but holds 8; 24-bit PCM is refused.
    const Case cases[] = {
        {"trunc.wav", 3, 32, 64, "truncated"},
        {"int24.wav", 1, 24, 8, "unsupported WAV sample format"},
    };
    for (const auto& k : cases) {
        const std::string p = path(k.name);
        writeWav(p, k.format, 1, 1000, k.bits, raw, k.declared);
        Capture c;
        std::string error;
        EXPECT_FALSE(readCapture(p, c, error)) << k.name;
        EXPECT_NE(error.find(k.expected), std::string::npos) << error;
    }
    const std::string notWav = path("text.wav");
    std::ofstream(notWav) << "hello";
    const std::string badCsv = path("bad.csv");
    std::ofstream(badCsv) << "time,0\n0,1\n1e-3,x\n";
    const std::string shortRow = path("short.csv");
    std::ofstream(shortRow) << "time,0,1\n0,1\n";
    const std::pair<std::string, const char*> more[] = {
        {notWav, "not a RIFF/WAVE file"},
        {badCsv, ":3: 'x' is not a number"},
        {shortRow, ":2: expected 3 fields, found 2"},
        {path("missing.csv"), "cannot open"},
        {path("capture.txt"), "must end in .wav or .csv"},
    };
    for (const auto& m : more) {
        Capture c;
        std::string error;
        EXPECT_FALSE(readCapture(m.first, c, error)) << m.first;
        EXPECT_NE(error.find(m.second), std::string::npos) << error;
    }
}

// Samples written to CSV read back bit for bit, including 0.1, 1/3 and 1e-300. The sample rate is
// only required to come back within 1e-3.
TEST_F(CaptureFiles, CsvRoundTripKeepsExactValues) {
    Capture c;
    c.sampleRate = 1e6;
    c.channelNames = {"0", "1"};
    c.samples = {{0.1, 1.0 / 3.0, -2.5}, {1e-300, 0.0, 7.0}};
    const std::string p = path("round.csv");
    std::string error;
    ASSERT_TRUE(writeCaptureCsv(p, c, error)) << error;
    Capture back;
    ASSERT_TRUE(readCapture(p, back, error)) << error;
    EXPECT_EQ(back.samples, c.samples);
    EXPECT_EQ(back.channelNames, c.channelNames);
    EXPECT_NEAR(back.sampleRate, 1e6, 1e-3);
}

// The search resumes one character after each match, so overlapping matches are counted.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Each channel gets its own polyline, and the title is XML-escaped. Within the first points list
// each "x,y" pair has one comma, so four samples give four commas.
TEST(SvgPlot, OnePolylinePerChannelAndEscapedTitle) {
    Capture c;
    c.sampleRate = 1000;
    c.channelNames = {"0", "1", "2"};
    c.samples = {{0, 1, 0, -1}, {0.5, 0.5, 0.5, 0.5}, {2, 2, 2, 2}};
    const std::string svg = renderSvgPlot(c, "a < b & \"c\"");
    EXPECT_EQ(count(svg, "<polyline"), 3u);
    EXPECT_NE(svg.find("a &lt; b &amp; &quot;c&quot;"), std::string::npos);
    EXPECT_NE(svg.find("time (ms)"), std::string::npos);
    EXPECT_NE(svg.find("volts (V)"), std::string::npos);
    // Four samples: four points each.
    const std::size_t points = svg.find("points=\"") + 8;
    EXPECT_EQ(count(svg.substr(points, svg.find('"', points) - points), ","), 4u);
}

TEST(SvgPlot, DenseCaptureKeepsPeaks) {
    // 100000 samples, one narrow spike: reduced to min/max per column, the
    // spike's column must still reach the top of the value range.
    Capture c;
    // The output must stay under 40000 bytes despite 100000 samples. The padded range runs from
    // -0.05 to 1.05, a span of 1.1, and 1.05 sits at y 40. The spike at 1.0 is 0.05 / 1.1 × 330 =
    // 15 px lower, at ",55.0", and only one point may reach it.
    c.sampleRate = 1e6;
    c.channelNames = {"0"};
    c.samples = {std::vector<double>(100000, 0.0)};
    c.samples[0][54321] = 1.0;
    const std::string svg = renderSvgPlot(c, "spike");
    EXPECT_LT(svg.size(), 40000u);
    // Top of the range: kTop + 5 % padding of the 0..1 span over the plot height.
    const double top = 40 + (1.05 - 1.0) / 1.1 * 330;
    char expected[16];
    std::snprintf(expected, sizeof expected, ",%.1f", top);
    const std::size_t points = svg.find("points=\"");
    EXPECT_EQ(count(svg.substr(points), expected), 1u) << expected;
}

// The prefix is chosen to leave a mantissa from 1 to below 1000, with trailing zeros dropped: 2500
// Hz gives "2.5 kHz". Below the nano range the mantissa shrinks instead: 1e-12 s gives "0.001 ns".
// Zero gets no prefix, and the unit text, such as Vpp, is kept as given.
TEST(SvgPlot, SiPrefixesInTitles) {
    const std::pair<std::pair<double, const char*>, const char*> cases[] = {
        {{1e6, "S/s"}, "1 MS/s"},   {{2500, "Hz"}, "2.5 kHz"}, {{0.002, "V"}, "2 mV"},
        {{-0.5, "V"}, "-500 mV"},   {{0, "V"}, "0 V"},         {{3, "Vpp"}, "3 Vpp"},
        {{1e-12, "s"}, "0.001 ns"}, {{4e9, "Hz"}, "4 GHz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatSi(c.first.first, c.first.second), c.second);
    }
}

// A channel with zero span still draws a polyline, and a capture with no channels still yields a
// closed SVG document.
TEST(SvgPlot, FlatAndEmptyCapturesStillRender) {
    Capture flat;
    flat.sampleRate = 10;
    flat.channelNames = {"0"};
    flat.samples = {{3.0, 3.0}};
    EXPECT_NE(renderSvgPlot(flat, "dc").find("<polyline"), std::string::npos);
    Capture empty;
    EXPECT_NE(renderSvgPlot(empty, "nothing").find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace tovarcli
