#include "capture_io.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli_args.h"
#include "zu/text/Text.h"

namespace tovarcli {

namespace {

std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }


bool readWav(const std::string& path, const std::vector<unsigned char>& all, Capture& capture,
             std::string& error) {
    if (all.size() < 12 || std::memcmp(all.data(), "RIFF", 4) != 0 ||
        std::memcmp(all.data() + 8, "WAVE", 4) != 0) {
        error = path + ": not a RIFF/WAVE file";
        return false;
    }
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFmt = false;
    std::size_t pos = 12;
    while (pos + 8 <= all.size()) {
        const std::uint32_t size = u32(all.data() + pos + 4);
        const unsigned char* body = all.data() + pos + 8;
        const std::size_t available = all.size() - (pos + 8);
        if (std::memcmp(all.data() + pos, "fmt ", 4) == 0) {
            if (size < 16 || available < 16) break;
            format = u16(body);
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
            if (format == 0xFFFE && size >= 26 && available >= 26) format = u16(body + 24);
            haveFmt = true;
        } else if (std::memcmp(all.data() + pos, "data", 4) == 0) {
            if (!haveFmt) break;
            const bool isFloat = format == 3 && bits == 32;
            const bool isPcm16 = format == 1 && bits == 16;
            if (!(isFloat || isPcm16) || channels == 0 || rate == 0) {
                error = path + ": unsupported WAV sample format (need 32-bit float or 16-bit PCM)";
                return false;
            }
            const std::size_t frameBytes = std::size_t(channels) * (bits / 8);
            if (size > available || size % frameBytes != 0) {
                error = path + ": WAV data chunk is truncated";
                return false;
            }
            const std::size_t frames = size / frameBytes;
            capture.sampleRate = rate;
            capture.channelNames.clear();
            capture.samples.assign(channels, std::vector<double>(frames));
            for (std::uint16_t c = 0; c < channels; ++c) {
                capture.channelNames.push_back(std::to_string(c));
            }
            for (std::size_t f = 0; f < frames; ++f) {
                for (std::uint16_t c = 0; c < channels; ++c) {
                    const unsigned char* p = body + f * frameBytes + c * (bits / 8);
                    if (isFloat) {
                        const std::uint32_t raw = u32(p);
                        float v;
                        std::memcpy(&v, &raw, 4);
                        capture.samples[c][f] = v;
                    } else {
                        capture.samples[c][f] = static_cast<std::int16_t>(u16(p)) / 32768.0;
                    }
                }
            }
            return true;
        }
        pos += 8 + std::size_t(size) + (size & 1u);
    }
    error = path + (haveFmt ? ": WAV file has no data chunk" : ": WAV file has no format chunk");
    return false;
}

std::vector<std::string> splitComma(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

bool readCsv(const std::string& path, std::istream& in, Capture& capture, std::string& error) {
    std::string line;
    if (!std::getline(in, line)) {
        error = path + ": empty CSV file";
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> header = splitComma(line);
    if (header.size() < 2 || header[0] != "time") {
        error = path + ":1: header must be 'time,<channel>,...'";
        return false;
    }
    capture.channelNames.assign(header.begin() + 1, header.end());
    capture.samples.assign(header.size() - 1, {});
    std::vector<double> times;
    std::size_t lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> fields = splitComma(line);
        if (fields.size() != header.size()) {
            error = path + ":" + std::to_string(lineNo) + ": expected " +
                    std::to_string(header.size()) + " fields, found " +
                    std::to_string(fields.size());
            return false;
        }
        double t;
        if (!parseReal(fields[0], t)) {
            error = path + ":" + std::to_string(lineNo) + ": '" + fields[0] + "' is not a number";
            return false;
        }
        times.push_back(t);
        for (std::size_t c = 1; c < fields.size(); ++c) {
            double v;
            if (!parseReal(fields[c], v)) {
                error = path + ":" + std::to_string(lineNo) + ": '" + fields[c] +
                        "' is not a number";
                return false;
            }
            capture.samples[c - 1].push_back(v);
        }
    }
    if (times.empty()) {
        error = path + ": CSV file has no samples";
        return false;
    }
    capture.sampleRate = 0;
    if (times.size() >= 2 && times[1] > times[0]) capture.sampleRate = 1.0 / (times[1] - times[0]);
    return true;
}

}  // namespace

bool readCapture(const std::string& path, Capture& capture, std::string& error) {
    const bool wav = zu::text::endsWithNoCase(path, ".wav");
    if (!wav && !zu::text::endsWithNoCase(path, ".csv")) {
        error = path + ": capture files must end in .wav or .csv";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open (" + std::strerror(errno) + ")";
        return false;
    }
    capture = Capture{};
    if (wav) {
        std::vector<unsigned char> all((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        return readWav(path, all, capture, error);
    }
    return readCsv(path, in, capture, error);
}

bool writeCaptureCsv(const std::string& path, const Capture& capture, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        error = path + ": cannot create (" + std::strerror(errno) + ")";
        return false;
    }
    std::fputs("time", f);
    for (const auto& name : capture.channelNames) std::fprintf(f, ",%s", name.c_str());
    std::fputc('\n', f);
    for (std::size_t i = 0; i < capture.length(); ++i) {
        const double t = capture.sampleRate > 0 ? double(i) / capture.sampleRate : double(i);
        std::fprintf(f, "%.17g", t);
        for (const auto& channel : capture.samples) std::fprintf(f, ",%.17g", channel[i]);
        std::fputc('\n', f);
    }
    const bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !ok) {
        error = path + ": write failed";
        return false;
    }
    return true;
}

}  // namespace tovarcli
