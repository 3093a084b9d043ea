/*
 * Loads simulator captures and arbitrary-waveform files from WAV or CSV into one sample vector per
 * channel, and writes a capture back out as CSV. readCapture checks the extension, clears the
 * capture and hands off to readWav (libsndfile plus a check on the data chunk's declared size) or
 * to readCsv (a header line, then rows parsed with parseReal from cli_args). readArbFile reuses
 * readCapture for WAV files and "time," tables and keeps only their first channel; otherwise it
 * reads one number per line, and in every layout it then requires each sample to lie in -1..+1.
 * Every reader returns false with a one-line reason that starts with the path.
 */
#include "capture_io.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <sndfile.h>

#include "cli_args.h"
#include "zu/text/Text.h"

namespace tovarcli {

namespace {

// Deleter that lets unique_ptr close the libsndfile handle on every return path, including the
// error returns after a successful open.
struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// Through libsndfile; only the two sample formats the simulator and common tools write.
// libsndfile reads a data chunk that runs past the end of the file, or ends inside a frame,
// as its whole frames: the declared chunk size tells such a file from a complete one.
bool readWav(const std::string& path, Capture& capture, std::string& error) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        // With no handle yet, sf_error(nullptr) reports why sf_open failed; an unrecognised format
        // gets the same wording as the container check below.
        const int code = sf_error(nullptr);
        error =
            path + (code == SF_ERR_UNRECOGNISED_FORMAT ? std::string(": not a RIFF/WAVE file")
                                                       : ": " + std::string(sf_strerror(nullptr)));
        return false;
    }
    // The type mask isolates the container, so both plain WAV and WAVE_FORMAT_EXTENSIBLE files
    // pass.
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) {
        error = path + ": not a RIFF/WAVE file";
        return false;
    }
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // A non-positive channel count or rate is also refused, because the frame arithmetic below and
    // the rate stored in the capture rely on both being positive.
    if ((sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_PCM_16) || info.channels <= 0 ||
        info.samplerate <= 0) {
        error = path + ": unsupported WAV sample format (need 32-bit float or 16-bit PCM)";
        return false;
    }
    const std::size_t channels = std::size_t(info.channels);
    const std::size_t frames = std::size_t(info.frames);
    // Bytes per frame for the two accepted encodings. For example, 2 float channels use 8 bytes
    // per frame, so 1000 frames need a data chunk of exactly 8000 bytes.
    const std::size_t frameBytes = channels * (sub == SF_FORMAT_FLOAT ? 4 : 2);
    SF_CHUNK_INFO data{};
    std::memcpy(data.id, "data", 4);
    data.id_size = 4;
    // Iterates over the chunks whose id is "data"; a null iterator means the file has no such
    // chunk.
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file.get(), &data);
    if (chunk == nullptr || sf_get_chunk_size(chunk, &data) != SF_ERR_NO_ERROR ||
        data.datalen != frames * frameBytes) {
        error = path + ": WAV data chunk is truncated";
        return false;
    }
    // Float samples as they are; 16-bit PCM scaled to -1..+1 (x / 32768).
    std::vector<double> interleaved(frames * channels);
    // sf_readf_double converts either encoding to double, and getting fewer frames than the header
    // promised is treated as a failure.
    if (sf_readf_double(file.get(), interleaved.data(), sf_count_t(frames)) != sf_count_t(frames)) {
        error = path + ": " + sf_strerror(file.get());
        return false;
    }
    capture.sampleRate = info.samplerate;
    capture.channelNames.clear();
    capture.samples.assign(channels, std::vector<double>(frames));
    for (std::size_t c = 0; c < channels; ++c) capture.channelNames.push_back(std::to_string(c));
    // De-interleaves the samples: sample c of frame f sits at f*channels+c. With 2 channels, index
    // 5 is frame 2, channel 1.
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            capture.samples[c][f] = interleaved[f * channels + c];
        }
    }
    return true;
}

// Splits on commas with no quoting or trimming. An empty line gives zero fields, "a,b" gives two,
// and "a,b," gives three.
std::vector<std::string> splitComma(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    // getline yields nothing for the empty text after a final comma, so that empty last field is
    // added back here.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

bool readCsv(const std::string& path, std::istream& in, Capture& capture, std::string& error) {
    std::string line;
    if (!std::getline(in, line)) {
        error = path + ": empty CSV file";
        return false;
    }
    // Drops the '\r' left by CRLF line endings, so Windows-written files parse the same as LF
    // files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> header = splitComma(line);
    // Requires "time" exactly as the first column and at least one channel column after it.
    if (header.size() < 2 || header[0] != "time") {
        error = path + ":1: header must be 'time,<channel>,...'";
        return false;
    }
    capture.channelNames.assign(header.begin() + 1, header.end());
    capture.samples.assign(header.size() - 1, {});
    std::vector<double> times;
    // Counts every physical line, blank ones included, so error messages point at the line as an
    // editor shows it.
    std::size_t lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> fields = splitComma(line);
        // Each row must have as many fields as the header. An empty trailing field still counts
        // and then fails as a number.
        if (fields.size() != header.size()) {
            error = path + ":" + std::to_string(lineNo) + ": expected " +
                    std::to_string(header.size()) + " fields, found " +
                    std::to_string(fields.size());
            return false;
        }
        double t;
        // parseReal rejects leading blanks, trailing text and non-finite values, so " 1" or "1 "
        // stop the read.
        if (!parseReal(fields[0], t)) {
            error = path + ":" + std::to_string(lineNo) + ": '" + fields[0] + "' is not a number";
            return false;
        }
        times.push_back(t);
        for (std::size_t c = 1; c < fields.size(); ++c) {
            double v;
            if (!parseReal(fields[c], v)) {
                error =
                    path + ":" + std::to_string(lineNo) + ": '" + fields[c] + "' is not a number";
                return false;
            }
            capture.samples[c - 1].push_back(v);
        }
    }
    if (times.empty()) {
        error = path + ": CSV file has no samples";
        return false;
    }
    // A rate of 0 means unknown. Only the first two times are used: times 0 and 0.001 give 1000
    // samples per second. A single row, or a second time not greater than the first, leaves the
    // rate at 0, and spacing later in the file is never checked.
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
    // For WAV files the stream only confirms that the file opens; it is closed before libsndfile
    // reopens the file by path.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open (" + std::strerror(errno) + ")";
        return false;
    }
    // Clears earlier contents. A read that fails partway still leaves the rows read so far in the
    // capture.
    capture = Capture{};
    if (wav) {
        in.close();
        return readWav(path, capture, error);
    }
    return readCsv(path, in, capture, error);
}

bool readArbFile(const std::string& path, ArbFile& arb, std::string& error) {
    arb = ArbFile{};
    const bool wav = zu::text::endsWithNoCase(path, ".wav");
    if (!wav && !zu::text::endsWithNoCase(path, ".csv")) {
        error = path + ": waveform files must end in .wav or .csv";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open (" + std::strerror(errno) + ")";
        return false;
    }
    // Reads the first line to pick the layout, then rewinds. clear() resets the end or fail flags
    // that a short or empty file sets, so the seek and the reads after it work.
    std::string first;
    std::getline(in, first);
    in.clear();
    in.seekg(0);
    // compare with a count of 5 also works on shorter lines, which simply do not match.
    const bool captureLayout = !wav && first.compare(0, 5, "time,") == 0;
    if (wav || captureLayout) {
        Capture capture;
        // readCapture reopens the file by path on its own; the stream opened here stays open in
        // the meantime.
        if (!readCapture(path, capture, error)) return false;
        arb.sampleRate = capture.sampleRate;
        // front() always has an element here: a successful WAV read has at least one channel, and
        // a CSV header needs at least one channel column.
        arb.samples = std::move(capture.samples.front());
    } else {
        std::string line;
        // Plain list layout: one number per line. Blank lines are skipped but still counted in the
        // line number.
        for (std::size_t lineNo = 1; std::getline(in, line); ++lineNo) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            double v;
            if (!parseReal(line, v)) {
                error = path + ":" + std::to_string(lineNo) + ": '" + line +
                        "' is not a number (one sample per line, or a 'time,<channel>' table)";
                return false;
            }
            arb.samples.push_back(v);
        }
    }
    // Reached, for example, by a WAV file with zero frames or a list made only of blank lines.
    if (arb.samples.empty()) {
        error = path + ": no samples";
        return false;
    }
    for (std::size_t i = 0; i < arb.samples.size(); ++i) {
        // Written as a negated <= so that a NaN, which float WAV data can hold, also fails. The
        // sample number in the message starts at 1.
        if (!(std::fabs(arb.samples[i]) <= 1.0)) {
            error = path + ": sample " + std::to_string(i + 1) + " is " +
                    std::to_string(arb.samples[i]) +
                    ", outside -1..+1 (scale the waveform and set the amplitude instead)";
            return false;
        }
    }
    return true;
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
    // The row count comes from length(), which is the size of the first channel.
    for (std::size_t i = 0; i < capture.length(); ++i) {
        // Time is index / rate. At 1e6 samples per second, row 3 gets 3e-06. With rate 0 the index
        // itself is written.
        const double t = capture.sampleRate > 0 ? double(i) / capture.sampleRate : double(i);
        // 17 significant digits are enough for the text to read back as the same double.
        std::fprintf(f, "%.17g", t);
        for (const auto& channel : capture.samples) std::fprintf(f, ",%.17g", channel[i]);
        std::fputc('\n', f);
    }
    // The error flag is read before fclose, since the stream cannot be queried afterwards; fclose
    // itself can also fail while flushing buffered rows.
    const bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !ok) {
        error = path + ": write failed";
        return false;
    }
    return true;
}

}  // namespace tovarcli
