// Waveform, sequence and frequency-list memory of the simulated instrument.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Models.h"
#include "SimStatus.h"

namespace simbackend {

constexpr std::int32_t kFirstWaveformHandle = 10000;
constexpr std::int32_t kLastWaveformHandle = 19999;
constexpr std::int32_t kFirstSequenceHandle = 100000;
constexpr std::int32_t kLastSequenceHandle = 109999;
constexpr std::int32_t kFirstFreqListHandle = 200000;
constexpr std::int32_t kLastFreqListHandle = 209999;
constexpr std::int32_t kAllHandles = -1;
constexpr std::int32_t kNoMarker = -1;
constexpr std::int32_t kMarkerQuantum = 8;
constexpr std::int32_t kWholeBuffer = 0;

class ChannelMemory;

// Sample storage: zero-filled (new memory touches no page until it is written), unless the
// caller is about to write every sample itself (zeroed false). Taken from a
// channel's memory when one is given and has room, else from the heap.
class SampleBuffer {
public:
    SampleBuffer() = default;
    explicit SampleBuffer(std::int64_t size, bool zeroed = true, ChannelMemory* channel = nullptr);
    double* data() { return data_.get(); }
    const double* data() const { return data_.get(); }
    std::int64_t size() const { return size_; }

private:
    struct Release {
        ChannelMemory* channel;  // null: from the heap
        std::int64_t size;
        void operator()(double* p) const;
    };
    std::unique_ptr<double, Release> data_;
    std::int64_t size_ = 0;
};

// One channel's waveform memory, as the instrument has it: address space for
// all its samples, reserved by the first waveform and committed as waveforms
// reach further into it. A cleared waveform's block stays committed and goes to
// the next one that fits (lowest address first), so a download into memory
// used before takes no page fault. Blocks never move; when no hole is large
// enough, or the system refuses the reservation, the buffer comes from the heap.
class ChannelMemory {
public:
    explicit ChannelMemory(std::int64_t samples) : capacity_(samples) {}
    ~ChannelMemory();
    ChannelMemory(const ChannelMemory&) = delete;
    ChannelMemory& operator=(const ChannelMemory&) = delete;

    // `size` samples, zero-filled when zeroed; null when they do not fit.
    double* take(std::int64_t size, bool zeroed);
    void give(double* p, std::int64_t size);

private:
    bool reserve();
    bool commit(std::int64_t end);

    std::int64_t capacity_;   // samples
    double* base_ = nullptr;  // null until the first take
    std::size_t reservedBytes_ = 0;
    bool refused_ = false;                        // the system refused the reservation
    std::size_t committedBytes_ = 0;              // from base_, backed by memory
    std::int64_t written_ = 0;                    // samples from this one on are still zero
    std::map<std::int64_t, std::int64_t> holes_;  // offset -> size, free samples
};

struct Waveform {
    std::int32_t handle = 0;
    int channel = 0;
    std::string name;   // empty unless created by name
    SampleBuffer real;  // normalised to -1 .. +1
    SampleBuffer imag;  // empty unless complex data was written
    std::int64_t writePosition = 0;
    std::int64_t reserved = 0;  // memory taken, rounded up to the quantum
    int sequenceRefs = 0;       // sequences that use this waveform
    std::int64_t size() const { return real.size(); }
};

struct SequenceStep {
    std::int32_t waveform;
    std::int32_t loops;
    std::int64_t samples;  // samples played from the waveform on each pass
    std::int32_t marker;   // sample index of the marker, or kNoMarker
};

struct Sequence {
    std::int32_t handle = 0;
    std::vector<SequenceStep> steps;
};

struct FreqListStep {
    double frequency;
    double duration;   // seconds, coerced to the duration quantum
    double marker;     // seconds from the step start, or negative for none
    double amplitude;  // used when the list is advanced
    double offset;
    double phase;  // degrees
};

struct FreqList {
    std::int32_t handle = 0;
    std::int32_t waveform = 0;  // standard waveform number
    bool advanced = false;
    std::vector<FreqListStep> steps;
};

// The kinds of sample data a waveform can be written from.
enum class SampleFormat { F64, I16, ComplexF64, ComplexI16 };

class ArbMemory {
public:
    explicit ArbMemory(const ModelInfo& model);

    // Waveforms. Data pointers hold `count` samples (pairs for the complex formats).
    // zeroed false: the caller writes every sample before anything can read them.
    std::int32_t allocateWaveform(int channel, std::int64_t size, const std::string& name = {},
                                  bool zeroed = true);
    std::int32_t createWaveform(int channel, SampleFormat format, std::int64_t count,
                                const void* data);
    void setWritePosition(std::int32_t handle, std::int32_t relativeTo, std::int64_t offset);
    void writeWaveform(std::int32_t handle, SampleFormat format, std::int64_t count,
                       const void* data);
    void clearWaveform(std::int32_t handle);  // kAllHandles clears every unused one
    Waveform& waveform(std::int32_t handle);
    const Waveform& waveform(std::int32_t handle) const;
    bool hasWaveform(std::int32_t handle) const { return waveforms_.count(handle) != 0; }
    std::int32_t namedWaveform(int channel, const std::string& name) const;
    std::int64_t freeSamples(int channel) const;

    // Sequences. `sampleCounts` and `markers` may be null for a simple sequence;
    // `coercedMarkers` receives the markers rounded down to the marker quantum.
    std::int32_t createSequence(std::int32_t length, const std::int32_t* waveforms,
                                const std::int32_t* loops, const std::int32_t* sampleCounts,
                                const std::int32_t* markers, std::int32_t* coercedMarkers);
    void clearSequence(std::int32_t handle);
    const Sequence& sequence(std::int32_t handle) const;
    bool hasSequence(std::int32_t handle) const { return sequences_.count(handle) != 0; }

    // Frequency lists. The advanced arrays may be null.
    std::int32_t createFreqList(std::int32_t waveform, std::int32_t length,
                                const double* frequencies, const double* durations,
                                const double* markers, const double* amplitudes,
                                const double* offsets, const double* phases);
    void clearFreqList(std::int32_t handle);
    const FreqList& freqList(std::int32_t handle) const;

    void clearAll();  // waveforms and sequences
    std::size_t waveformCount() const { return waveforms_.size(); }
    std::size_t sequenceCount() const { return sequences_.size(); }

    // Largest frequency a standard waveform may have on this model.
    double maxFrequency(std::int32_t waveform) const;

    // Callers that pin handles (generation) tell the memory which are in use.
    void setPinned(std::vector<std::int32_t> waveforms, std::vector<std::int32_t> sequences);

private:
    template <class Map>
    static std::int32_t lowestFree(const Map& map, std::int32_t first, std::int32_t last);
    bool pinnedWaveform(std::int32_t handle) const;
    bool pinnedSequence(std::int32_t handle) const;
    void eraseWaveform(std::map<std::int32_t, Waveform>::iterator it);

    const ModelInfo& model_;
    // Declared before the waveforms: they give their blocks back on destruction.
    std::vector<std::unique_ptr<ChannelMemory>> channelMemory_;
    std::map<std::int32_t, Waveform> waveforms_;
    std::map<std::int32_t, Sequence> sequences_;
    std::map<std::int32_t, FreqList> freqLists_;
    std::vector<std::int64_t> usedSamples_;  // per channel
    std::vector<std::int64_t> countPerChannel_;
    std::vector<std::int32_t> pinnedWaveforms_;
    std::vector<std::int32_t> pinnedSequences_;
};

}  // namespace simbackend
