// Measurements on captured signals shared by the simulator tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace simtest {

// One column of a CSV capture (the header line skipped).
inline std::vector<double> readCsvColumn(const std::string& path, int column) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<double> out;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string cell;
        for (int i = 0; i <= column; ++i) std::getline(ss, cell, ',');
        out.push_back(std::stod(cell));
    }
    return out;
}

struct Tone {
    double offset;
    double amplitude;  // peak
    double phaseDeg;   // of a sine
};

// Mean, peak amplitude and sine phase of a tone of `cycles` whole periods in `x`.
inline Tone measureTone(const std::vector<double>& x, double cycles) {
    const double twoPi = 6.283185307179586;
    double n = static_cast<double>(x.size()), mean = 0, c = 0, s = 0;
    for (double v : x) mean += v;
    mean /= n;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double w = twoPi * cycles * static_cast<double>(i) / n;
        c += (x[i] - mean) * std::cos(w);
        s += (x[i] - mean) * std::sin(w);
    }
    c *= 2 / n;
    s *= 2 / n;
    return {mean, std::hypot(c, s), std::atan2(c, s) * 180.0 / (twoPi / 2)};
}

// Number of rising zero crossings (about `level`) in x[begin, end).
inline int risingCrossings(const std::vector<double>& x, std::size_t begin, std::size_t end,
                           double level = 0.0) {
    int n = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (x[i - 1] < level && x[i] >= level) ++n;
    }
    return n;
}

// Least-squares fit of offset + a cos + b sin at a known frequency (cycles per sample), for
// records that hold no whole number of periods: the tone's peak amplitude and the RMS of
// what the fit leaves (noise and distortion).
struct SineFit {
    double amplitude;
    double residualRms;
};
inline SineFit fitSine(const std::vector<double>& x, double cyclesPerSample) {
    const double twoPi = 6.283185307179586;
    double m[3][4] = {};
    for (std::size_t i = 0; i < x.size(); ++i) {
        double w = twoPi * cyclesPerSample * static_cast<double>(i);
        double r[3] = {std::cos(w), std::sin(w), 1.0};
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) m[a][b] += r[a] * r[b];
            m[a][3] += r[a] * x[i];
        }
    }
    for (int col = 0; col < 3; ++col) {  // Gauss-Jordan; the system is well conditioned
        for (int row = 0; row < 3; ++row) {
            if (row == col) continue;
            double f = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k) m[row][k] -= f * m[col][k];
        }
    }
    double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double w = twoPi * cyclesPerSample * static_cast<double>(i);
        double e = x[i] - (a * std::cos(w) + b * std::sin(w) + c);
        sum += e * e;
    }
    return {std::hypot(a, b), std::sqrt(sum / static_cast<double>(x.size()))};
}

}  // namespace simtest
