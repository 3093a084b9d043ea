/*
 * Simulates the arbitrary-waveform memory of an instrument model: per-channel waveforms, sequences
 * of waveform steps and frequency lists, each kept in a map keyed by the lowest free handle in its
 * range. Waveform samples are stored as doubles in -1 to +1. They come from a per-channel
 * ChannelMemory, which reserves address space once, commits it on demand and hands out first-fit
 * holes, with the heap as fallback. Per-channel sample and waveform counters, per-waveform
 * sequence reference counts and the pinned lists set through setPinned decide what may be created,
 * written or cleared. Every error goes through fail, which throws with a message and labelled
 * Detail items.
 */
#include "ArbMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Values.h"
#include "platform/VirtualMemory.h"

namespace simbackend {

namespace {

// Nine significant digits in %g form: 0.1 gives "0.1" and 1e10 gives "1e+10".
std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string num(std::int64_t v) { return std::to_string(v); }

// -32768 maps exactly to -1.0. Other values scale by 32767, so 32767 gives 1.0 and -32767 gives
// -1.0, and every int16 lands in range.
double i16ToUnit(std::int16_t v) { return v == -32768 ? -1.0 : v / 32767.0; }

// NaN fails both comparisons, so it counts as out of range.
bool inUnitRange(double v) { return v >= -1.0 && v <= 1.0; }

// Copies N samples and tells whether any lies outside -1 .. +1 (or is NaN).
// Tested on the bits: the magnitude of such a sample is above that of 1.0 (NaN
// and infinity included), so adding the distance from 1.0 to the top bit sets
// that bit. No branch per sample: the compiler turns the loop into vector
// instructions, and the data are read once, as memcpy reads them.
template <std::int64_t N>
bool copyBlockOutOfRange(double* dst, const double* src) {
    constexpr std::uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFull;
    constexpr std::uint64_t kOne = 0x3FF0000000000000ull;  // bits of 1.0
    std::uint64_t out = 0;
    for (std::int64_t i = 0; i < N; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, src + i, sizeof bits);
        // The mask clears the sign bit, so -2.0 is caught like 2.0. For exactly 1.0 the sum equals
        // kMagnitude and leaves the top bit clear; any larger magnitude carries into it.
        out |= (bits & kMagnitude) + (kMagnitude - kOne);
        std::memcpy(dst + i, &bits, sizeof bits);
    }
    // Because the results are ORed, one bad sample anywhere in the block sets the top bit.
    return (out >> 63) != 0;
}

// Copies count samples and returns the index of the first one outside -1 .. +1
// (or NaN), count when all are in range. After a bad sample dst holds an
// unspecified prefix.
std::int64_t copyUnitRange(double* dst, const double* src, std::int64_t count) {
    // Whole blocks go through the branch-free check. The first block that fails is not skipped,
    // and neither is the tail after the last whole block: the per-sample loop rescans and recopies
    // from start and finds the exact index. Example: with count 10000 and all samples good, blocks
    // at 0 and 4096 are copied fast and samples 8192 to 9999 one by one.
    constexpr std::int64_t kBlock = 4096;
    std::int64_t start = 0;
    while (start + kBlock <= count && !copyBlockOutOfRange<kBlock>(dst + start, src + start)) {
        start += kBlock;
    }
    for (std::int64_t i = start; i < count; ++i) {
        if (!inUnitRange(src[i])) return i;
        dst[i] = src[i];
    }
    return count;
}

// A labelled whole number or real (with its unit) for the translator.
Detail intItem(const char* key, std::int64_t v) { return Detail::of(key, num(v)); }
// The unit follows after a space: 1e6 with "Hz" gives "1000000 Hz".
Detail realItem(const char* key, double v, const char* unit) {
    return Detail::of(key, num(v) + " " + unit);
}

[[noreturn]] void failElementOutOfRange(std::int64_t i, double v) {
    fail(kErrInvalidWfmElement,
         "Element " + num(i) + " of the waveform data is " + num(v) +
             ", outside the range -1.0 to +1.0.",
         {Detail::explanation("kAuxTermSimArbElementOutOfRange"),
          intItem("kUsageTypeSimElementIndex", i), Detail::of("kUsageTypeValue", num(v))});
}

}  // namespace

// A size of 0 or less keeps size_ but allocates nothing. The channel pool is tried first; a null
// return from take falls back to the heap. The malloc path checks n * sizeof(double) for overflow
// itself, while calloc is given the count and element size separately. The deleter remembers where
// memory came from, so pool blocks go back to their channel and heap blocks are freed.
SampleBuffer::SampleBuffer(std::int64_t size, bool zeroed, ChannelMemory* channel) : size_(size) {
    if (size <= 0) return;
    if (channel != nullptr) {
        if (double* p = channel->take(size, zeroed)) {
            data_ = std::unique_ptr<double, Release>(p, Release{channel, size});
            return;
        }
    }
    const auto n = static_cast<std::size_t>(size);
    void* p = zeroed ? std::calloc(n, sizeof(double))
                     : (n <= SIZE_MAX / sizeof(double) ? std::malloc(n * sizeof(double)) : nullptr);
    if (p == nullptr) {
        fail(kErrOutOfMemory,
             "The simulator could not allocate " + num(size) + " samples of waveform memory.",
             {Detail::explanation("kAuxTermSimArbHostMemory"),
              intItem("kUsageTypeSimSampleCount", size)});
    }
    data_ = std::unique_ptr<double, Release>(static_cast<double*>(p), Release{});
}

// A null channel marks heap memory from the constructor's fallback path.
void SampleBuffer::Release::operator()(double* p) const {
    if (channel != nullptr) {
        channel->give(p, size);
    } else {
        std::free(p);
    }
}

namespace {

// Commits run ahead of the block that needs them by this much, so a run of
// small waveforms does not make one system call each.
constexpr std::size_t kCommitAhead = std::size_t{1} << 20;

// Rounds up to a whole multiple of unit: 5000 bytes with a unit of 4096 gives 8192.
std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

ChannelMemory::~ChannelMemory() {
    if (base_ != nullptr) platform::releaseAddressSpace(base_, reservedBytes_);
}

// Address space is reserved lazily and only once. refused_ remembers a failed reservation, so
// later takes return null at once and callers fall back to the heap. The capacity is limited to
// SIZE_MAX / 2 / sizeof(double) samples, which keeps the byte size from overflowing. The whole
// capacity then starts as one hole at offset 0, with holes_ mapping offsets to lengths in samples.
bool ChannelMemory::reserve() {
    if (base_ != nullptr) return true;
    if (refused_ || capacity_ <= 0 ||
        static_cast<std::uint64_t>(capacity_) > SIZE_MAX / 2 / sizeof(double)) {
        return false;
    }
    const std::size_t bytes =
        roundUp(static_cast<std::size_t>(capacity_) * sizeof(double), platform::commitGranule());
    void* p = platform::reserveAddressSpace(bytes);
    if (p == nullptr) {
        refused_ = true;
        return false;
    }
    base_ = static_cast<double*>(p);
    reservedBytes_ = bytes;
    holes_.emplace(0, capacity_);
    return true;
}

// Only the prefix up to committedBytes_ is ever committed, and it only grows. A request commits at
// least kCommitAhead beyond what is already committed, rounded to the granule and capped at the
// reservation. Example with a 4096-byte granule: committed 0 and need 8000 bytes commits 1048576
// bytes.
bool ChannelMemory::commit(std::int64_t end) {
    const std::size_t need = static_cast<std::size_t>(end) * sizeof(double);
    if (need <= committedBytes_) return true;
    const std::size_t to = std::min(
        reservedBytes_,
        roundUp(std::max(need, committedBytes_ + kCommitAhead), platform::commitGranule()));
    if (!platform::commitMemory(reinterpret_cast<char*>(base_) + committedBytes_,
                                to - committedBytes_)) {
        return false;
    }
    committedBytes_ = to;
    return true;
}

double* ChannelMemory::take(std::int64_t size, bool zeroed) {
    if (size <= 0 || !reserve()) return nullptr;
    // holes_ is ordered by offset, so this is first fit at the lowest offset.
    auto hole = std::find_if(holes_.begin(), holes_.end(),
                             [size](const auto& h) { return h.second >= size; });
    if (hole == holes_.end()) return nullptr;
    const std::int64_t offset = hole->first;
    const std::int64_t end = offset + size;
    // Commit happens before the hole is split, so a failed commit leaves holes_ unchanged and the
    // caller falls back to the heap.
    if (!commit(end)) return nullptr;
    const std::int64_t rest = hole->second - size;
    holes_.erase(hole);
    if (rest > 0) holes_.emplace(end, rest);
    double* p = base_ + offset;
    // written_ is the high-water mark of samples ever handed out. Only the part of the block below
    // it can hold old data, so only that part is cleared. Example: written_ 1000, take at offset
    // 800 for 500 samples clears 200 samples and raises written_ to 1300.
    if (zeroed && offset < written_) {
        std::memset(p, 0,
                    static_cast<std::size_t>(std::min(end, written_) - offset) * sizeof(double));
    }
    written_ = std::max(written_, end);
    return p;
}

// Returns a block to holes_ and merges it with a following and a preceding adjacent hole, so
// neighbouring holes never stay split. Example: holes {0:100, 300:50}; giving back offset 100 size
// 200 first absorbs 300:50 into size 250, then extends 0:100 to 0:350.
void ChannelMemory::give(double* p, std::int64_t size) {
    std::int64_t offset = p - base_;
    auto next = holes_.lower_bound(offset);
    if (next != holes_.end() && next->first == offset + size) {
        size += next->second;
        next = holes_.erase(next);
    }
    if (next != holes_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == offset) {
            prev->second += size;
            return;
        }
    }
    holes_.emplace_hint(next, offset, size);
}

// Each channel gets an empty ChannelMemory slot, filled on its first waveform allocation, and
// zeroed counters.
ArbMemory::ArbMemory(const ModelInfo& model)
    : model_(model),
      channelMemory_(static_cast<std::size_t>(model.channels)),
      usedSamples_(static_cast<std::size_t>(model.channels), 0),
      countPerChannel_(static_cast<std::size_t>(model.channels), 0) {}

template <class Map>
std::int32_t ArbMemory::lowestFree(const Map& map, std::int32_t first, std::int32_t last) {
    std::int32_t h = first;
    for (const auto& entry : map) {
        if (entry.first != h) {
            break;
        }
        ++h;
    }
    return h <= last ? h : 0;
}

// Checks come in this order: length against the model, the channel's sample budget, then the
// handle and per-channel count. Waveform handles come from one range shared by all channels, while
// the count limit applies per channel. The budget counts samples charged, not free holes, so a
// fragmented pool still passes it and the buffer then comes from the heap.
std::int32_t ArbMemory::allocateWaveform(int channel, std::int64_t size, const std::string& name,
                                         bool zeroed) {
    if (size < model_.minWaveformSize || size > model_.maxWaveformSize ||
        size % model_.waveformQuantum != 0) {
        fail(kErrInvalidWfmLength,
             "The waveform length " + num(size) + " is invalid: model " + model_.name + " needs " +
                 num(std::int64_t{model_.minWaveformSize}) + " to " + num(model_.maxWaveformSize) +
                 " samples in multiples of " + num(std::int64_t{model_.waveformQuantum}) + ".",
             {Detail::explanation("kAuxTermSimArbWaveformLength"), intItem("kUsageTypeValue", size),
              Detail::of("kUsageTypeModel", model_.name),
              intItem("kUsageTypeMinimum", model_.minWaveformSize),
              intItem("kUsageTypeMaximum", model_.maxWaveformSize),
              intItem("kUsageTypeSimWaveformQuantum", model_.waveformQuantum)});
    }
    // at() rejects a channel index outside the model's channel count before the unchecked indexing
    // further down.
    std::int64_t used = usedSamples_.at(static_cast<std::size_t>(channel));
    // Example: memorySamples 1000, used 900, size 200 fails and reports 100 samples free.
    if (used + size > model_.memorySamples) {
        fail(kErrNoWfmsAvailable,
             "Waveform memory of channel " + std::to_string(channel) + " is exhausted: " +
                 num(size) + " samples requested, " + num(model_.memorySamples - used) + " free.",
             {Detail::explanation("kAuxTermSimArbMemoryExhausted"),
              intItem("kUsageTypeChannelName", channel), intItem("kUsageTypeSimSampleCount", size),
              intItem("kUsageTypeSimFreeSamples", model_.memorySamples - used)});
    }
    std::int64_t perChannel = countPerChannel_.at(static_cast<std::size_t>(channel));
    std::int32_t handle = lowestFree(waveforms_, kFirstWaveformHandle, kLastWaveformHandle);
    if (handle == 0 || perChannel >= model_.maxWaveforms) {
        fail(kErrNoWfmsAvailable,
             "No waveform is available on channel " + std::to_string(channel) + ": the limit of " +
                 num(std::int64_t{model_.maxWaveforms}) + " waveforms is reached.",
             {Detail::explanation("kAuxTermSimArbWaveformLimit"),
              intItem("kUsageTypeChannelName", channel),
              intItem("kUsageTypeMaximum", model_.maxWaveforms)});
    }
    Waveform w;
    w.handle = handle;
    w.channel = channel;
    w.name = name;
    std::unique_ptr<ChannelMemory>& memory = channelMemory_[static_cast<std::size_t>(channel)];
    if (!memory) memory = std::make_unique<ChannelMemory>(model_.memorySamples);
    w.real = SampleBuffer(size, zeroed, memory.get());
    // reserved records what was charged, so eraseWaveform refunds exactly that amount.
    w.reserved = size;
    usedSamples_[static_cast<std::size_t>(channel)] += size;
    countPerChannel_[static_cast<std::size_t>(channel)]++;
    waveforms_.emplace(handle, std::move(w));
    return handle;
}

// Complex (I/Q) samples need the model's onboard processing.
static void requireComplexData(const ModelInfo& model, SampleFormat format) {
    if ((format == SampleFormat::ComplexF64 || format == SampleFormat::ComplexI16) &&
        !model.complexData) {
        fail(kErrFunctionNotSupported,
             std::string("Model ") + model.name + " does not take complex (I/Q) waveform data.",
             {Detail::explanation("kAuxTermSimArbNoComplexData"),
              Detail::of("kUsageTypeModel", model.name)});
    }
}

std::int32_t ArbMemory::createWaveform(int channel, SampleFormat format, std::int64_t count,
                                       const void* data) {
    requireComplexData(model_, format);
    if (data == nullptr) {
        fail(kErrNullPointer, "The waveform data array is a null pointer.",
             {Detail::explanation("kAuxTermSimArbNullWaveformData")});
    }
    // Doubles are copied and checked in one pass instead of zero-filling first and then writing.
    if (format == SampleFormat::F64) {
        // A new waveform is written whole: no zero fill, and the samples are
        // checked while they are copied; a bad one erases the waveform again.
        std::int32_t handle = allocateWaveform(channel, count, {}, false);
        Waveform& w = waveform(handle);
        const double* src = static_cast<const double*>(data);
        std::int64_t bad = copyUnitRange(w.real.data(), src, count);
        if (bad < count) {
            // Erasing releases the buffer and refunds the budget, so a rejected create leaves no
            // waveform behind before the error is raised.
            eraseWaveform(waveforms_.find(handle));
            failElementOutOfRange(bad, src[bad]);
        }
        // The write position ends at the end of the waveform, so later writes need
        // setWritePosition first.
        w.writePosition = count;
        return handle;
    }
    // Other formats get a zeroed buffer and go through writeWaveform. If it throws, the new
    // waveform is erased before the error passes on.
    std::int32_t handle = allocateWaveform(channel, count);
    try {
        writeWaveform(handle, format, count, data);
    } catch (...) {
        eraseWaveform(waveforms_.find(handle));
        throw;
    }
    return handle;
}

// The new position may equal the size (just past the last sample) but not exceed it. Example: size
// 1000, position 900, current plus 200 gives 1100 and fails. An invalid reference value fails
// before any arithmetic.
void ArbMemory::setWritePosition(std::int32_t handle, std::int32_t relativeTo,
                                 std::int64_t offset) {
    Waveform& w = waveform(handle);
    std::int64_t base;
    if (relativeTo == kPositionStart) {
        base = 0;
    } else if (relativeTo == kPositionCurrent) {
        base = w.writePosition;
    } else {
        fail(kErrInvalidValue,
             "The write position reference " + num(std::int64_t{relativeTo}) +
                 " is neither start (0) nor current (1).",
             {Detail::explanation("kAuxTermSimArbPositionReference"),
              intItem("kUsageTypeValue", relativeTo),
              Detail::list("kUsageTypeValidValues", {num(std::int64_t{kPositionStart}),
                                                     num(std::int64_t{kPositionCurrent})})});
    }
    std::int64_t pos = base + offset;
    if (pos < 0 || pos > w.size()) {
        fail(kErrInvalidValue,
             "The write position " + num(pos) + " lies outside waveform " +
                 num(std::int64_t{handle}) + " of " + num(w.size()) + " samples.",
             {Detail::explanation("kAuxTermSimArbPositionOutside"),
              intItem("kUsageTypeSimWritePosition", pos),
              intItem("kUsageTypeWaveformHandle", handle),
              intItem("kUsageTypeSimWaveformLength", w.size())});
    }
    w.writePosition = pos;
}

void ArbMemory::writeWaveform(std::int32_t handle, SampleFormat format, std::int64_t count,
                              const void* data) {
    requireComplexData(model_, format);
    Waveform& w = waveform(handle);
    if (data == nullptr) {
        fail(kErrNullPointer, "The waveform data array is a null pointer.",
             {Detail::explanation("kAuxTermSimArbNullWaveformData")});
    }
    // count is limited to the room left after writePosition. Example: size 1000 at position 900
    // accepts at most 100 samples.
    if (count < 0 || count > w.size() - w.writePosition) {
        fail(kErrInvalidWfmLength,
             "Writing " + num(count) + " samples at position " + num(w.writePosition) +
                 " exceeds waveform " + num(std::int64_t{handle}) + " of " + num(w.size()) +
                 " samples.",
             {Detail::explanation("kAuxTermSimArbWriteBeyondEnd"),
              intItem("kUsageTypeSimSampleCount", count),
              intItem("kUsageTypeSimWritePosition", w.writePosition),
              intItem("kUsageTypeWaveformHandle", handle),
              intItem("kUsageTypeSimWaveformLength", w.size())});
    }
    if (pinnedWaveform(handle)) {
        fail(kErrWfmInUse,
             "Waveform " + num(std::int64_t{handle}) + " is being generated and cannot be written.",
             {Detail::explanation("kAuxTermSimArbWaveformGenerating"),
              intItem("kUsageTypeWaveformHandle", handle)});
    }
    // Samples go in at the current write position, and the position advances by count at the end.
    double* re = w.real.data() + w.writePosition;
    bool complex = format == SampleFormat::ComplexF64 || format == SampleFormat::ComplexI16;
    // The imaginary buffer is created on the first complex write and covers the whole waveform.
    if (complex && w.imag.size() == 0) {
        w.imag = SampleBuffer(w.size());
    }
    double* im = complex ? w.imag.data() + w.writePosition : nullptr;
    switch (format) {
        case SampleFormat::F64: {
            const double* src = static_cast<const double*>(data);
            // Every sample is checked before anything is copied, so a bad one leaves the waveform
            // unchanged. The reported index is relative to data, not to the waveform.
            for (std::int64_t i = 0; i < count; ++i) {
                if (!(src[i] >= -1.0 && src[i] <= 1.0)) {
                    failElementOutOfRange(i, src[i]);
                }
            }
            std::memcpy(re, src, static_cast<std::size_t>(count) * sizeof(double));
            break;
        }
        case SampleFormat::I16: {
            const std::int16_t* src = static_cast<const std::int16_t*>(data);
            // No check is needed here: every int16 converts into -1 to +1.
            for (std::int64_t i = 0; i < count; ++i) {
                re[i] = i16ToUnit(src[i]);
            }
            break;
        }
        case SampleFormat::ComplexF64: {
            const double* src = static_cast<const double*>(data);
            // Data are interleaved real and imaginary values. Index i is element i / 2, and an odd
            // i is an imaginary part. All 2 * count values are checked before copying.
            for (std::int64_t i = 0; i < 2 * count; ++i) {
                if (!(src[i] >= -1.0 && src[i] <= 1.0)) {
                    fail(kErrInvalidWfmElement,
                         "Element " + num(i / 2) + " of the complex waveform data has a " +
                             (i % 2 ? "imaginary" : "real") + " part of " + num(src[i]) +
                             ", outside the range -1.0 to +1.0.",
                         {Detail::explanation(i % 2 ? "kAuxTermSimArbImaginaryPartOutOfRange"
                                                    : "kAuxTermSimArbRealPartOutOfRange"),
                          intItem("kUsageTypeSimElementIndex", i / 2),
                          Detail::of("kUsageTypeValue", num(src[i]))});
                }
            }
            for (std::int64_t i = 0; i < count; ++i) {
                re[i] = src[2 * i];
                im[i] = src[2 * i + 1];
            }
            break;
        }
        case SampleFormat::ComplexI16: {
            const std::int16_t* src = static_cast<const std::int16_t*>(data);
            for (std::int64_t i = 0; i < count; ++i) {
                re[i] = i16ToUnit(src[2 * i]);
                im[i] = i16ToUnit(src[2 * i + 1]);
            }
            break;
        }
    }
    w.writePosition += count;
}

// Refunds the charged samples and the per-channel count. Destroying the map entry releases the
// buffers through their deleters. Callers check sequence references and pins themselves.
void ArbMemory::eraseWaveform(std::map<std::int32_t, Waveform>::iterator it) {
    usedSamples_[static_cast<std::size_t>(it->second.channel)] -= it->second.reserved;
    countPerChannel_[static_cast<std::size_t>(it->second.channel)]--;
    waveforms_.erase(it);
}

void ArbMemory::clearWaveform(std::int32_t handle) {
    if (handle == kAllHandles) {
        // next is taken before erasing because erase invalidates it. Waveforms used by sequences
        // or pinned are skipped without error.
        for (auto it = waveforms_.begin(); it != waveforms_.end();) {
            auto next = std::next(it);
            if (it->second.sequenceRefs == 0 && !pinnedWaveform(it->first)) {
                eraseWaveform(it);
            }
            it = next;
        }
        return;
    }
    Waveform& w = waveform(handle);
    if (w.sequenceRefs > 0) {
        fail(kErrWfmInUse,
             "Waveform " + num(std::int64_t{handle}) + " is used by " +
                 num(std::int64_t{w.sequenceRefs}) + " sequence(s); clear those first.",
             {Detail::explanation("kAuxTermSimArbWaveformInSequences"),
              intItem("kUsageTypeWaveformHandle", handle),
              intItem("kUsageTypeSimSequenceCount", w.sequenceRefs)});
    }
    if (pinnedWaveform(handle)) {
        fail(kErrWfmInUse, "Waveform " + num(std::int64_t{handle}) + " is being generated.",
             {Detail::explanation("kAuxTermSimArbWaveformGenerating"),
              intItem("kUsageTypeWaveformHandle", handle)});
    }
    eraseWaveform(waveforms_.find(handle));
}

// Returns the waveform for a handle, or fails with an invalid-waveform error.
Waveform& ArbMemory::waveform(std::int32_t handle) {
    auto it = waveforms_.find(handle);
    if (it == waveforms_.end()) {
        fail(kErrInvalidWaveform,
             "The waveform handle " + num(std::int64_t{handle}) + " does not name a waveform.",
             {Detail::explanation("kAuxTermSimArbNoSuchWaveform"),
              intItem("kUsageTypeWaveformHandle", handle)});
    }
    return it->second;
}

const Waveform& ArbMemory::waveform(std::int32_t handle) const {
    // Reuses the lookup above, which only reads the map.
    return const_cast<ArbMemory*>(this)->waveform(handle);
}

// Waveforms with an empty name never match. With duplicate names the lowest handle on the channel
// wins.
std::int32_t ArbMemory::namedWaveform(int channel, const std::string& name) const {
    for (const auto& w : waveforms_) {
        if (w.second.channel == channel && !w.second.name.empty() && w.second.name == name) {
            return w.first;
        }
    }
    fail(
        kErrInvalidWaveform,
        "Channel " + std::to_string(channel) + " has no waveform named \"" + name + "\".",
        {Detail::explanation("kAuxTermSimArbNoWaveformNamed"),
         intItem("kUsageTypeChannelName", channel), Detail::of("kUsageTypeSimWaveformName", name)});
}

std::int64_t ArbMemory::freeSamples(int channel) const {
    return model_.memorySamples - usedSamples_.at(static_cast<std::size_t>(channel));
}

// Checks support, length, arrays and a free handle first. Every step is then validated before any
// reference count changes, so a failed create leaves all waveforms untouched.
std::int32_t ArbMemory::createSequence(std::int32_t length, const std::int32_t* waveforms,
                                       const std::int32_t* loops, const std::int32_t* sampleCounts,
                                       const std::int32_t* markers, std::int32_t* coercedMarkers) {
    if (!model_.sequences) {
        fail(kErrFunctionNotSupported,
             std::string("Model ") + model_.name + " does not support sequences.",
             {Detail::explanation("kAuxTermSimArbNoSequences"),
              Detail::of("kUsageTypeModel", model_.name)});
    }
    if (length < model_.minSequenceLength || length > model_.maxSequenceLength) {
        fail(kErrInvalidSeqLength,
             "The sequence length " + num(std::int64_t{length}) + " is outside " +
                 num(std::int64_t{model_.minSequenceLength}) + " to " +
                 num(std::int64_t{model_.maxSequenceLength}) + ".",
             {Detail::explanation("kAuxTermSimArbSequenceLength"),
              intItem("kUsageTypeValue", length),
              intItem("kUsageTypeMinimum", model_.minSequenceLength),
              intItem("kUsageTypeMaximum", model_.maxSequenceLength)});
    }
    if (waveforms == nullptr || loops == nullptr) {
        fail(kErrNullPointer, "The waveform handle or loop count array is a null pointer.",
             {Detail::explanation("kAuxTermSimArbNullSequenceArrays")});
    }
    std::int32_t handle = lowestFree(sequences_, kFirstSequenceHandle, kLastSequenceHandle);
    if (handle == 0 || static_cast<std::int64_t>(sequences_.size()) >= model_.maxSequences) {
        fail(kErrNoSeqsAvailable,
             "No sequence is available: the limit of " + num(std::int64_t{model_.maxSequences}) +
                 " sequences is reached.",
             {Detail::explanation("kAuxTermSimArbSequenceLimit"),
              intItem("kUsageTypeMaximum", model_.maxSequences)});
    }
    Sequence seq;
    seq.handle = handle;
    for (std::int32_t i = 0; i < length; ++i) {
        const Waveform& w = waveform(waveforms[i]);
        if (loops[i] < 1 || loops[i] > model_.maxLoopCount) {
            fail(kErrInvalidLoopCount,
                 "The loop count " + num(std::int64_t{loops[i]}) + " of step " +
                     num(std::int64_t{i}) + " is outside 1 to " +
                     num(std::int64_t{model_.maxLoopCount}) + ".",
                 {Detail::explanation("kAuxTermSimArbLoopCount"),
                  intItem("kUsageTypeSimStepIndex", i), intItem("kUsageTypeValue", loops[i]),
                  intItem("kUsageTypeMinimum", 1),
                  intItem("kUsageTypeMaximum", model_.maxLoopCount)});
        }
        std::int64_t samples = w.size();
        // A null sampleCounts array or kWholeBuffer means the whole waveform. Otherwise the count
        // must fit the waveform and the quantum.
        if (sampleCounts != nullptr && sampleCounts[i] != kWholeBuffer) {
            samples = sampleCounts[i];
            if (samples < model_.minWaveformSize || samples > w.size() ||
                samples % model_.waveformQuantum != 0) {
                fail(kErrInvalidSampleCount,
                     "The sample count " + num(samples) + " of step " + num(std::int64_t{i}) +
                         " does not fit waveform " + num(std::int64_t{w.handle}) + " of " +
                         num(w.size()) + " samples in multiples of " +
                         num(std::int64_t{model_.waveformQuantum}) + ".",
                     {Detail::explanation("kAuxTermSimArbStepSampleCount"),
                      intItem("kUsageTypeSimStepIndex", i), intItem("kUsageTypeValue", samples),
                      intItem("kUsageTypeWaveformHandle", w.handle),
                      intItem("kUsageTypeMinimum", model_.minWaveformSize),
                      intItem("kUsageTypeSimWaveformLength", w.size()),
                      intItem("kUsageTypeSimWaveformQuantum", model_.waveformQuantum)});
            }
        }
        std::int32_t marker = kNoMarker;
        if (markers != nullptr && markers[i] != kNoMarker) {
            if (markers[i] < 0 || markers[i] >= samples) {
                fail(kErrInvalidMarker,
                     "The marker position " + num(std::int64_t{markers[i]}) + " of step " +
                         num(std::int64_t{i}) + " lies outside the " + num(samples) +
                         " samples of the step.",
                     {Detail::explanation("kAuxTermSimArbMarkerOutsideStep"),
                      intItem("kUsageTypeSimStepIndex", i), intItem("kUsageTypeValue", markers[i]),
                      intItem("kUsageTypeSimSampleCount", samples)});
            }
            // The marker is rounded down to a multiple of kMarkerQuantum: with a quantum of 4, 13
            // becomes 12. The result is reported through coercedMarkers.
            marker = markers[i] / kMarkerQuantum * kMarkerQuantum;
        }
        seq.steps.push_back({waveforms[i], loops[i], samples, marker});
    }
    // References are counted per step, so a waveform used twice in one sequence gains two
    // references.
    for (std::int32_t i = 0; i < length; ++i) {
        if (coercedMarkers != nullptr) {
            coercedMarkers[i] = seq.steps[static_cast<std::size_t>(i)].marker;
        }
        waveform(waveforms[i]).sequenceRefs++;
    }
    sequences_.emplace(handle, std::move(seq));
    return handle;
}

void ArbMemory::clearSequence(std::int32_t handle) {
    // Drops one reference per step, mirroring the increments in createSequence.
    auto release = [this](const Sequence& s) {
        for (const SequenceStep& step : s.steps) {
            waveform(step.waveform).sequenceRefs--;
        }
    };
    if (handle == kAllHandles) {
        // For all handles, pinned sequences are skipped and the rest are released and erased. next
        // is kept because erase invalidates it.
        for (auto it = sequences_.begin(); it != sequences_.end();) {
            auto next = std::next(it);
            if (!pinnedSequence(it->first)) {
                release(it->second);
                sequences_.erase(it);
            }
            it = next;
        }
        return;
    }
    // sequence() fails first on an unknown handle; then a pinned sequence is refused before its
    // references are dropped.
    const Sequence& s = sequence(handle);
    if (pinnedSequence(handle)) {
        fail(kErrSeqInUse, "Sequence " + num(std::int64_t{handle}) + " is being generated.",
             {Detail::explanation("kAuxTermSimArbSequenceGenerating"),
              intItem("kUsageTypeSequenceHandle", handle)});
    }
    release(s);
    sequences_.erase(handle);
}

const Sequence& ArbMemory::sequence(std::int32_t handle) const {
    auto it = sequences_.find(handle);
    if (it == sequences_.end()) {
        fail(kErrInvalidSequence,
             "The sequence handle " + num(std::int64_t{handle}) + " does not name a sequence.",
             {Detail::explanation("kAuxTermSimArbNoSuchSequence"),
              intItem("kUsageTypeSequenceHandle", handle)});
    }
    return it->second;
}

// Sine and any unlisted value get the full maxFuncFrequency, while the listed shapes get a
// quarter: 80e6 gives 20e6 for square.
double ArbMemory::maxFrequency(std::int32_t wfm) const {
    switch (wfm) {
        case kWfmSine:
            return model_.maxFuncFrequency;
        case kWfmSquare:
        case kWfmTriangle:
        case kWfmRampUp:
        case kWfmRampDown:
        case kWfmUser:
            return model_.maxFuncFrequency / 4.0;
        default:
            return model_.maxFuncFrequency;
    }
}

std::int32_t ArbMemory::createFreqList(std::int32_t wfm, std::int32_t length,
                                       const double* frequencies, const double* durations,
                                       const double* markers, const double* amplitudes,
                                       const double* offsets, const double* phases) {
    if (!model_.frequencyLists) {
        fail(kErrFunctionNotSupported,
             std::string("Model ") + model_.name + " does not support frequency lists.",
             {Detail::explanation("kAuxTermSimArbNoFreqLists"),
              Detail::of("kUsageTypeModel", model_.name)});
    }
    if (wfm != kWfmSine && wfm != kWfmSquare && wfm != kWfmTriangle && wfm != kWfmRampUp &&
        wfm != kWfmRampDown && wfm != kWfmDC) {
        fail(
            kErrInvalidValue,
            "The waveform " + num(std::int64_t{wfm}) + " cannot be used in a frequency list.",
            {Detail::explanation("kAuxTermSimArbFreqListWaveform"), intItem("kUsageTypeValue", wfm),
             Detail::list("kUsageTypeValidValues",
                          {num(std::int64_t{kWfmSine}), num(std::int64_t{kWfmSquare}),
                           num(std::int64_t{kWfmTriangle}), num(std::int64_t{kWfmRampUp}),
                           num(std::int64_t{kWfmRampDown}), num(std::int64_t{kWfmDC})})});
    }
    if (length < model_.minFreqListLength || length > model_.maxFreqListLength) {
        fail(kErrInvalidFreqListLength,
             "The frequency list length " + num(std::int64_t{length}) + " is outside " +
                 num(std::int64_t{model_.minFreqListLength}) + " to " +
                 num(std::int64_t{model_.maxFreqListLength}) + ".",
             {Detail::explanation("kAuxTermSimArbFreqListLength"),
              intItem("kUsageTypeValue", length),
              intItem("kUsageTypeMinimum", model_.minFreqListLength),
              intItem("kUsageTypeMaximum", model_.maxFreqListLength)});
    }
    if (frequencies == nullptr || durations == nullptr) {
        fail(kErrNullPointer, "The frequency or duration array is a null pointer.",
             {Detail::explanation("kAuxTermSimArbNullFreqListArrays")});
    }
    std::int32_t handle = lowestFree(freqLists_, kFirstFreqListHandle, kLastFreqListHandle);
    if (handle == 0 || static_cast<std::int64_t>(freqLists_.size()) >= model_.maxFreqLists) {
        fail(kErrNoFreqListsAvailable,
             "No frequency list is available: the limit of " +
                 num(std::int64_t{model_.maxFreqLists}) + " lists is reached.",
             {Detail::explanation("kAuxTermSimArbFreqListLimit"),
              intItem("kUsageTypeMaximum", model_.maxFreqLists)});
    }
    FreqList fl;
    fl.handle = handle;
    fl.waveform = wfm;
    // The list counts as advanced when any optional per-step array is given. A missing array
    // contributes 0.0 for each step.
    fl.advanced =
        amplitudes != nullptr || offsets != nullptr || phases != nullptr || markers != nullptr;
    double fmax = maxFrequency(wfm);
    for (std::int32_t i = 0; i < length; ++i) {
        double f = frequencies[i];
        // The negated test also rejects NaN. A frequency of 0 is allowed only for DC.
        if (!(f >= 0.0 && f <= fmax) || (f == 0.0 && wfm != kWfmDC)) {
            fail(kErrInvalidFrequency,
                 "The frequency " + num(f) + " Hz of step " + num(std::int64_t{i}) +
                     " is outside 0 to " + num(fmax) + " Hz.",
                 {Detail::explanation("kAuxTermSimArbStepFrequency"),
                  intItem("kUsageTypeSimStepIndex", i), realItem("kUsageTypeValue", f, "Hz"),
                  realItem("kUsageTypeMinimum", 0.0, "Hz"),
                  realItem("kUsageTypeMaximum", fmax, "Hz")});
        }
        double q = model_.freqListDurationQuantum;
        // The duration is rounded to the nearest quantum before the range check: with q 1e-3,
        // 0.0124 becomes 0.012. The error message shows the value as given.
        double d = std::round(durations[i] / q) * q;
        if (!(d >= model_.minFreqListDuration && d <= model_.maxFreqListDuration)) {
            fail(kErrInvalidDuration,
                 "The duration " + num(durations[i]) + " s of step " + num(std::int64_t{i}) +
                     " is outside " + num(model_.minFreqListDuration) + " to " +
                     num(model_.maxFreqListDuration) + " s.",
                 {Detail::explanation("kAuxTermSimArbStepDuration"),
                  intItem("kUsageTypeSimStepIndex", i),
                  realItem("kUsageTypeValue", durations[i], "s"),
                  realItem("kUsageTypeMinimum", model_.minFreqListDuration, "s"),
                  realItem("kUsageTypeMaximum", model_.maxFreqListDuration, "s")});
        }
        // -1.0 stands for no marker and always passes. A marker is compared with the rounded
        // duration.
        double marker = markers != nullptr ? markers[i] : -1.0;
        if (marker > d) {
            fail(kErrInvalidMarker,
                 "The marker time " + num(marker) + " s of step " + num(std::int64_t{i}) +
                     " lies beyond its duration.",
                 {Detail::explanation("kAuxTermSimArbMarkerBeyondDuration"),
                  intItem("kUsageTypeSimStepIndex", i), realItem("kUsageTypeValue", marker, "s"),
                  realItem("kUsageTypeMaximum", d, "s")});
        }
        fl.steps.push_back({f, d, marker, amplitudes ? amplitudes[i] : 0.0,
                            offsets ? offsets[i] : 0.0, phases ? phases[i] : 0.0});
    }
    freqLists_.emplace(handle, std::move(fl));
    return handle;
}

void ArbMemory::clearFreqList(std::int32_t handle) {
    if (handle == kAllHandles) {
        freqLists_.clear();
        return;
    }
    // Called only so that an unknown handle fails before erasing. Frequency lists are not checked
    // against the pins.
    freqList(handle);
    freqLists_.erase(handle);
}

const FreqList& ArbMemory::freqList(std::int32_t handle) const {
    auto it = freqLists_.find(handle);
    if (it == freqLists_.end()) {
        fail(kErrInvalidFreqList,
             "The frequency list handle " + num(std::int64_t{handle}) +
                 " does not name a frequency list.",
             {Detail::explanation("kAuxTermSimArbNoSuchFreqList"),
              intItem("kUsageTypeFrequencyListHandle", handle)});
    }
    return it->second;
}

void ArbMemory::clearAll() {
    // Refuses while anything is pinned. Clearing waveforms_ releases every buffer and the counters
    // are reset, while frequency lists are left as they are.
    if (!pinnedWaveforms_.empty() || !pinnedSequences_.empty()) {
        fail(kErrWfmInUse, "Arbitrary memory cannot be cleared while it is being generated.",
             {Detail::explanation("kAuxTermSimArbClearWhileGenerating")});
    }
    sequences_.clear();
    waveforms_.clear();
    std::fill(usedSamples_.begin(), usedSamples_.end(), 0);
    std::fill(countPerChannel_.begin(), countPerChannel_.end(), 0);
}

// Replaces both pinned lists whole; the pinned checks search them one by one.
void ArbMemory::setPinned(std::vector<std::int32_t> waveforms, std::vector<std::int32_t> seqs) {
    pinnedWaveforms_ = std::move(waveforms);
    pinnedSequences_ = std::move(seqs);
}

bool ArbMemory::pinnedWaveform(std::int32_t handle) const {
    return std::find(pinnedWaveforms_.begin(), pinnedWaveforms_.end(), handle) !=
           pinnedWaveforms_.end();
}

bool ArbMemory::pinnedSequence(std::int32_t handle) const {
    return std::find(pinnedSequences_.begin(), pinnedSequences_.end(), handle) !=
           pinnedSequences_.end();
}

}  // namespace simbackend
