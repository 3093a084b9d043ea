/*
 * Draws a capture as a standalone SVG line chart on a fixed 800 by 420 canvas. renderSvgPlot finds
 * one voltage range shared by all channels, maps time and volts into the plot area, and writes the
 * grid, tick labels, axis titles, one polyline per channel and, when there are several channels, a
 * legend. niceStep, timeUnit and number choose round tick steps, a readable time unit and short
 * labels, and xmlEscape guards the title and channel names. Long channels are reduced to a minimum
 * and a maximum per pixel column. writeSvgPlot saves the rendered text; formatSi is a separate
 * SI-prefix formatter.
 */
#include "svg_plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace tovarcli {

namespace {

constexpr double kWidth = 800, kHeight = 420;
// The plot area is what remains inside these margins: 710 by 330 pixels.
constexpr double kLeft = 70, kRight = 20, kTop = 40, kBottom = 50;
// Channel colours, reused in turn after the fourth channel.
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd"};

// About `count` round steps (1, 2 or 5 times a power of ten) covering lo..hi.
double niceStep(double lo, double hi, int count) {
    // Splits the span into count parts and rounds a part to 1, 2, 5 or 10 times its power of ten.
    // For 0 to 7 volts and 6 ticks, raw is 1.17 and rounds to a step of 1. The span must be
    // positive, which the caller keeps by widening flat ranges.
    const double raw = (hi - lo) / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10;
    return nice * power;
}

std::string number(double v) {
    // Ticks are reached by repeated addition, so a near-zero sum such as 1e-17 is snapped to 0 and
    // prints "0" rather than an exponent.
    if (std::fabs(v) < 1e-12) v = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string coordinate(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Unit and scale for a time span in seconds.
void timeUnit(double span, const char*& unit, double& scale) {
    // Picks the largest unit in which the span is at least 1: a 2 ms span gives ms with scale
    // 1000.
    if (span >= 1) {
        unit = "s", scale = 1;
    } else if (span >= 1e-3) {
        unit = "ms", scale = 1e3;
    } else if (span >= 1e-6) {
        unit = "us", scale = 1e6;
    } else {
        unit = "ns", scale = 1e9;
    }
}

}  // namespace

std::string formatSi(double value, const std::string& unit) {
    struct Prefix {
        double scale;
        const char* name;
    };
    const Prefix prefixes[] = {{1e9, "G"},  {1e6, "M"},  {1e3, "k"}, {1, ""},
                               {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}};
    const double magnitude = std::fabs(value);
    // Starts from the prefix-free entry, so zero keeps no prefix.
    const Prefix* chosen = &prefixes[3];
    if (magnitude > 0) {
        for (const auto& p : prefixes) {
            // Takes the first prefix, from G down, whose scale the magnitude reaches; the 1e-12
            // relative tolerance lets a value a rounding error below 1000 still take k. 2500 with
            // Hz gives "2.5 kHz".
            if (magnitude >= p.scale * (1 - 1e-12)) {
                chosen = &p;
                break;
            }
        }
        // Magnitudes below 1e-9 are still shown in n rather than without a prefix.
        if (magnitude < 1e-9) chosen = &prefixes[6];
    }
    char text[48];
    std::snprintf(text, sizeof text, "%g %s%s", value / chosen->scale, chosen->name, unit.c_str());
    return text;
}

// Escapes the characters that matter in element text and double-quoted attribute values, the two
// places it is used here.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string renderSvgPlot(const Capture& capture, const std::string& title) {
    const std::size_t n = capture.length();
    // A missing or non-positive rate counts as 1, so time becomes the sample index.
    const double rate = capture.sampleRate > 0 ? capture.sampleRate : 1;
    // Time runs from the first sample to the last; with one sample or none the span is one sample
    // period, so x() never divides by zero.
    const double duration = n > 1 ? double(n - 1) / rate : 1 / rate;

    // One range covers all channels so they share a scale; with no samples lo and hi stay 0.
    double lo = 0, hi = 0;
    bool first = true;
    for (const auto& channel : capture.samples) {
        for (double v : channel) {
            if (first || v < lo) lo = v;
            if (first || v > hi) hi = v;
            first = false;
        }
    }
    // A flat or empty signal is widened to a 1 V window around its level, so y() never divides by
    // zero.
    if (hi - lo < 1e-9) {
        lo -= 0.5;
        hi += 0.5;
    }
    // A 5% margin keeps the extremes off the frame.
    const double pad = (hi - lo) * 0.05;
    lo -= pad;
    hi += pad;

    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    auto x = [&](double t) { return kLeft + t / duration * plotW; };
    // hi maps to the top because SVG y grows downward.
    auto y = [&](double v) { return kTop + (hi - v) / (hi - lo) * plotH; };

    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << kHeight << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kWidth / 2 << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">"
        << xmlEscape(title) << "</text>\n";

    // Grid, ticks and labels.
    svg << "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    const double vStep = niceStep(lo, hi, 6);
    std::vector<double> vTicks;
    // Ticks start at the first multiple of the step at or above lo; the small tolerance keeps a
    // tick that lands on hi despite accumulated rounding.
    for (double v = std::ceil(lo / vStep) * vStep; v <= hi + vStep * 1e-9; v += vStep) {
        vTicks.push_back(v);
        svg << "<line x1=\"" << kLeft << "\" x2=\"" << kLeft + plotW << "\" y1=\""
            << coordinate(y(v)) << "\" y2=\"" << coordinate(y(v)) << "\"/>\n";
    }
    const char* unit;
    double scale;
    timeUnit(duration, unit, scale);
    // The step is chosen in the display unit so labels are round there, then turned back into
    // seconds: a 2 ms span with 8 ticks gives 0.2 ms, that is 2e-4 s.
    const double tStep = niceStep(0, duration * scale, 8) / scale;
    std::vector<double> tTicks;
    for (double t = 0; t <= duration * (1 + 1e-9); t += tStep) {
        tTicks.push_back(t);
        svg << "<line x1=\"" << coordinate(x(t)) << "\" x2=\"" << coordinate(x(t)) << "\" y1=\""
            << kTop << "\" y2=\"" << kTop + plotH << "\"/>\n";
    }
    svg << "</g>\n<g fill=\"#333333\">\n";
    for (double v : vTicks) {
        svg << "<text x=\"" << kLeft - 6 << "\" y=\"" << coordinate(y(v) + 4)
            << "\" text-anchor=\"end\">" << number(v) << "</text>\n";
    }
    for (double t : tTicks) {
        svg << "<text x=\"" << coordinate(x(t)) << "\" y=\"" << kTop + plotH + 16
            << "\" text-anchor=\"middle\">" << number(t * scale) << "</text>\n";
    }
    svg << "<text x=\"" << kLeft + plotW / 2 << "\" y=\"" << kHeight - 10
        << "\" text-anchor=\"middle\">time (" << unit << ")</text>\n"
        << "<text transform=\"translate(16," << kTop + plotH / 2
        << ") rotate(-90)\" text-anchor=\"middle\">volts (V)</text>\n</g>\n"
        << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << plotW << "\" height=\""
        << plotH << "\" fill=\"none\" stroke=\"#333333\"/>\n";

    // One polyline per channel; min/max per pixel column when samples are dense.
    const std::size_t columns = static_cast<std::size_t>(plotW);
    for (std::size_t c = 0; c < capture.samples.size(); ++c) {
        const auto& data = capture.samples[c];
        const char* colour = kColours[c % (sizeof kColours / sizeof kColours[0])];
        // data-channel and the legend both read channelNames at each channel's index, so it needs
        // an entry per channel.
        svg << "<polyline fill=\"none\" stroke=\"" << colour
            << "\" stroke-width=\"1.5\" data-channel=\"" << xmlEscape(capture.channelNames[c])
            << "\" points=\"";
        // Up to twice the column count, 1420 samples, every sample is drawn at its own time.
        if (data.size() <= 2 * columns) {
            for (std::size_t i = 0; i < data.size(); ++i) {
                svg << (i ? " " : "") << coordinate(x(double(i) / rate)) << ','
                    << coordinate(y(data[i]));
            }
        } else {
            for (std::size_t col = 0; col < columns; ++col) {
                // Otherwise each of the 710 columns takes an equal slice, never empty since there
                // are more than two samples per column; 10000 samples give slices of 14 or 15.
                const std::size_t begin = col * data.size() / columns;
                const std::size_t end = (col + 1) * data.size() / columns;
                const auto mm = std::minmax_element(data.begin() + begin, data.begin() + end);
                // Keep the order in which the extremes occur.
                const bool minFirst = mm.first < mm.second;
                const double a = minFirst ? *mm.first : *mm.second;
                const double b = minFirst ? *mm.second : *mm.first;
                // Both extremes share the column's centre, giving a vertical stroke that the next
                // column's points join.
                const double px = kLeft + col + 0.5;
                svg << (col ? " " : "") << coordinate(px) << ',' << coordinate(y(a)) << ' '
                    << coordinate(px) << ',' << coordinate(y(b));
            }
        }
        svg << "\"/>\n";
    }
    // The legend appears only when there is more than one channel.
    if (capture.samples.size() > 1) {
        for (std::size_t c = 0; c < capture.samples.size(); ++c) {
            const double ly = kTop + 14 + 16 * double(c);
            svg << "<text x=\"" << kLeft + plotW - 8 << "\" y=\"" << ly
                << "\" text-anchor=\"end\" fill=\""
                << kColours[c % (sizeof kColours / sizeof kColours[0])] << "\">channel "
                << xmlEscape(capture.channelNames[c]) << "</text>\n";
        }
    }
    svg << "</svg>\n";
    return svg.str();
}

bool writeSvgPlot(const std::string& path, const Capture& capture, const std::string& title,
                  std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = path + ": cannot create (" + std::strerror(errno) + ")";
        return false;
    }
    out << renderSvgPlot(capture, title);
    // Closing before the check makes a failed flush of buffered output count as a write failure.
    out.close();
    if (!out) {
        error = path + ": write failed";
        return false;
    }
    return true;
}

}  // namespace tovarcli
