// Arbitrary waveform exports: creating, writing and clearing waveforms (from arrays, files,
// names and the graphical environment's forms), memory read-back and sparse markers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"

using namespace simbackend;
using namespace simbackend::exports;

namespace {

ViStatus createWaveform(ViSession vi, ViConstString ch, SampleFormat f, ViInt64 n, const void* data,
                        ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        need(handle, "waveform handle output", "handle");
        *handle = memoryOf(s).createWaveform(s.channelIndex(ch), f, n, data);
        return VI_SUCCESS;
    });
}

ViStatus writeWaveform(ViSession vi, ViInt32 handle, SampleFormat f, ViInt32 n, const void* data) {
    return run(vi, [&](SimSession& s) {
        memoryOf(s).writeWaveform(handle, f, n, data);
        return VI_SUCCESS;
    });
}

ViStatus writeNamed(ViSession vi, ViConstString ch, ViConstString name, SampleFormat f, ViInt32 n,
                    const void* data) {
    return run(vi, [&](SimSession& s) {
        need(name, "waveform name", "name");
        memoryOf(s).writeWaveform(memoryOf(s).namedWaveform(s.channelIndex(ch), name), f, n, data);
        return VI_SUCCESS;
    });
}

// Reads a whole binary sample file.
std::vector<char> readFile(const std::string& path) {
    // Binary mode keeps the bytes untranslated, so the file size is exactly the sample bytes that
    // decode checks.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(IVI_ERROR_FILE_NOT_FOUND, "The waveform file \"" + path + "\" could not be opened.",
             {Detail::explanation("kAuxTermSimWaveformFileNotOpened"),
              Detail::of("kUsageTypeFile", path)});
    // The extra parentheses around the first iterator stop the declaration from being parsed as a
    // function declaration; the two iterators copy every byte up to end of file.
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

// Turns raw file bytes into samples of type T. The bytes are copied unchanged for little endian
// and reversed for big endian. Example for int16: the big-endian bytes 01 02 are reversed to 02
// 01, which a little-endian host reads as 0x0102 = 258.
template <class T>
std::vector<T> decode(const std::vector<char>& bytes, ViInt32 byteOrder, const std::string& path) {
    // Only the two byte-order constants are accepted; the message names them as 0 and 1.
    if (byteOrder != kLittleEndian && byteOrder != kBigEndian) {
        fail(IVI_ERROR_INVALID_VALUE,
             "The byte order " + std::to_string(byteOrder) +
                 " is neither little (0) nor big endian (1).",
             {Detail::explanation("kAuxTermSimByteOrder"),
              Detail::of("kUsageTypeValue", std::to_string(byteOrder)),
              Detail::list("kUsageTypeValidValues", {"0", "1"})});
    }
    // An empty file is rejected, and so is a trailing partial sample. Example for double: 10 bytes
    // leaves 10 % 8 = 2 and fails, while 16 bytes gives 2 samples.
    if (bytes.size() % sizeof(T) != 0 || bytes.empty()) {
        fail(IVI_ERROR_INVALID_FILE_FORMAT,
             "The file \"" + path + "\" holds " + std::to_string(bytes.size()) +
                 " bytes, not a whole number of " + std::to_string(sizeof(T)) + "-byte samples.",
             {Detail::explanation("kAuxTermSimFileNotWholeSamples"),
              Detail::of("kUsageTypeFile", path),
              Detail::of("kUsageTypeSimFileBytes", std::to_string(bytes.size())),
              Detail::of("kUsageTypeSimSampleBytes", std::to_string(sizeof(T)))});
    }
    std::vector<T> out(bytes.size() / sizeof(T));
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Copying through a byte buffer means a sample is never read through a T pointer at an
        // offset that might not be aligned for T. It also gives the reversal its own scratch
        // space.
        unsigned char b[sizeof(T)];
        std::memcpy(b, bytes.data() + i * sizeof(T), sizeof(T));
        if (byteOrder == kBigEndian) std::reverse(b, b + sizeof(T));
        std::memcpy(&out[i], b, sizeof(T));
    }
    return out;
}

// The complex samples of an array handle (count at offset 0, data from offset 8).
const Tovar_ComplexNumber* complexData(Tovar_FDArrayHandle h, ViInt32& count) {
    // Both the handle and the block it points to must be present before the count and elements are
    // read.
    if (h == nullptr || *h == nullptr) {
        fail(IVI_ERROR_NULL_POINTER, "The waveform array handle is a null pointer.",
             {Detail::explanation("kAuxTermSimCallNullArgument"),
              Detail::of("kUsageTypeSimArgumentName", "wfmData")});
    }
    // The count comes back through the reference parameter, and callers pass it on as the sample
    // count.
    count = (*h)->dimensionSize;
    return reinterpret_cast<const Tovar_ComplexNumber*>(&(*h)->firstElement[0]);
}

// The typed waveform data of the graphical environment never reaches the simulator.
ViStatus wdtUnsupported(ViSession vi, const char* name) {
    // Every typed-data entry point ends here and passes its own function name, so the error names
    // the call the user made.
    return run(vi, [&](SimSession&) -> ViStatus {
        fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
             std::string(name) +
                 " needs the waveform data of the graphical environment, which the "
                 "simulator does not receive; write the samples with the F64 or I16 "
                 "functions.",
             {Detail::explanation("kAuxTermSimNoTypedWaveformData"),
              Detail::of("kUsageTypeSimFunction", name)});
    });
}

// Validates and stores a sparse marker. The name is checked first, then the count, then the array.
// An empty index list may come with a null array. Every index must lie in [0, size) of the
// waveform; for a 100-sample waveform, 99 is accepted and 100 is rejected. A marker whose name
// matches case-insensitively is replaced whole, including its waveform, destination and spelling.
// Otherwise the marker is appended.
void configureSparse(SimSession& s, ViConstString name, ViInt32 wfmHandle, ViInt64 numIndexes,
                     const ViInt64* indexes, const std::string& destination) {
    need(name, "marker name", "name");
    requireCount(numIndexes, "index count", "numIndexes");
    if (numIndexes > 0) need(indexes, "index array", "indexes");
    const Waveform& w = s.instrument().memory().waveform(wfmHandle);
    for (ViInt64 i = 0; i < numIndexes; ++i)
        if (indexes[i] < 0 || indexes[i] >= w.size())
            fail(kErrInvalidMarker,
                 "Marker index " + std::to_string(indexes[i]) + " lies outside waveform " +
                     std::to_string(wfmHandle) + " (" + std::to_string(w.size()) + " samples).",
                 {Detail::explanation("kAuxTermSimMarkerIndexOutside"),
                  Detail::of("kUsageTypeSimMarkerIndex", std::to_string(indexes[i])),
                  Detail::of("kUsageTypeWaveformHandle", std::to_string(wfmHandle)),
                  Detail::of("kUsageTypeSimWaveformSamples", std::to_string(w.size()))});
    SessionExtras& e = extrasOf(s);
    // The marker keeps its own copy of the indexes, so the caller's array is not referenced after
    // the call.
    SparseMarker m{name, wfmHandle, std::vector<std::int64_t>(indexes, indexes + numIndexes),
                   destination};
    // Replacing in place keeps the marker's position, which is the index that
    // Tovar_GetSparseMarkerName uses.
    for (SparseMarker& old : e.sparseMarkers)
        if (lower(old.name) == lower(name)) {
            old = m;
            return;
        }
    e.sparseMarkers.push_back(m);
}

}  // namespace

extern "C" {

// ---- Arbitrary waveforms --------------------------------------------------------------------

ViStatus Tovar_QueryArbWfmCapabilities(ViSession vi, ViInt32* maxNum, ViInt32* quantum,
                                       ViInt32* minSize, ViInt32* maxSize) {
    // Each output pointer is optional; a null one is skipped and the others are still filled.
    return run(vi, [&](SimSession& s) {
        const ModelInfo& m = s.model();
        if (maxNum) *maxNum = m.maxWaveforms;
        if (quantum) *quantum = m.waveformQuantum;
        if (minSize) *minSize = m.minWaveformSize;
        // The model's maximum size is narrowed to the ViInt32 that the interface returns.
        if (maxSize) *maxSize = static_cast<ViInt32>(m.maxWaveformSize);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateWaveformF64(ViSession vi, ViConstString ch, ViInt32 n, ViReal64 data[],
                                 ViInt32* handle) {
    // The F64, I16 and complex creators differ only in the sample format that tells memory how to
    // read the data pointer.
    return createWaveform(vi, ch, SampleFormat::F64, n, data, handle);
}

ViStatus Tovar_CreateWaveformI16(ViSession vi, ViConstString ch, ViInt32 n, ViInt16 data[],
                                 ViInt32* handle) {
    return createWaveform(vi, ch, SampleFormat::I16, n, data, handle);
}

ViStatus Tovar_CreateWaveformComplexF64(ViSession vi, ViConstString ch, ViInt32 n,
                                        Tovar_ComplexNumber data[], ViInt32* handle) {
    return createWaveform(vi, ch, SampleFormat::ComplexF64, n, data, handle);
}

ViStatus Tovar_CreateWaveformFromFileI16(ViSession vi, ViConstString ch, ViConstString fileName,
                                         ViInt32 byteOrder, ViInt32* handle) {
    // Both pointers are checked before the file is read. The channel name is resolved only after
    // the file has been read and decoded, so a bad file is reported ahead of a bad channel.
    return run(vi, [&](SimSession& s) {
        need(fileName, "file name", "fileName");
        need(handle, "waveform handle output", "handle");
        // The sample count comes from the decoded vector, so a file of 2N bytes yields N I16
        // samples.
        std::vector<std::int16_t> samples =
            decode<std::int16_t>(readFile(fileName), byteOrder, fileName);
        *handle = memoryOf(s).createWaveform(s.channelIndex(ch), SampleFormat::I16,
                                             ViInt64(samples.size()), samples.data());
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateWaveformFromFileF64(ViSession vi, ViConstString ch, ViConstString fileName,
                                         ViInt32 byteOrder, ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        need(fileName, "file name", "fileName");
        need(handle, "waveform handle output", "handle");
        // The same flow as the I16 reader, with 8-byte samples.
        std::vector<double> samples = decode<double>(readFile(fileName), byteOrder, fileName);
        *handle = memoryOf(s).createWaveform(s.channelIndex(ch), SampleFormat::F64,
                                             ViInt64(samples.size()), samples.data());
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateWaveformFromFileHWS(ViSession vi, ViConstString ch, ViConstString fileName,
                                         ViBoolean useRate, ViBoolean useGainAndOffset,
                                         ViInt32* handle) {
    // Always fails with a not-supported error; the file name and the flags are not read.
    return run(vi, [&](SimSession& s) -> ViStatus {
        fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
             "The simulator does not read HWS waveform files; convert the waveform to a binary I16 "
             "or F64 file "
             "and use CreateWaveformFromFileI16 or CreateWaveformFromFileF64.",
             {Detail::explanation("kAuxTermSimNoHwsFiles")});
    });
}

ViStatus Tovar_ConfigureArbWaveform(ViSession vi, ViConstString channelName, ViInt32 handle,
                                    ViReal64 gain, ViReal64 offset) {
    // The handle, gain and offset are stored as channel attributes in that order.
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        s.setInt32(ch, attr::kArbWaveformHandle, handle);
        s.setReal64(ch, attr::kArbGain, gain);
        s.setReal64(ch, attr::kArbOffset, offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearArbWaveform(ViSession vi, ViInt32 handle) {
    return run(vi, [&](SimSession& s) {
        memoryOf(s).clearWaveform(handle);
        return VI_SUCCESS;
    });
}

// Reserves n samples under a new handle. The samples are then filled by the Write functions
// starting at the write position.
ViStatus Tovar_AllocateWaveform(ViSession vi, ViConstString ch, ViInt32 n, ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        need(handle, "waveform handle output", "handle");
        *handle = memoryOf(s).allocateWaveform(s.channelIndex(ch), n);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_SetWaveformNextWritePosition(ViSession vi, ViConstString ch, ViInt32 handle,
                                            ViInt32 relativeTo, ViInt32 offset) {
    return run(vi, [&](SimSession& s) {
        // The result is discarded; the call only checks the channel name, because the write
        // position belongs to the handle.
        s.channelIndex(ch);
        memoryOf(s).setWritePosition(handle, relativeTo, offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WriteWaveform(ViSession vi, ViConstString ch, ViInt32 handle, ViInt32 n,
                             ViReal64 data[]) {
    // The channel argument of the handle-based writes is not forwarded; the handle alone picks the
    // waveform.
    return writeWaveform(vi, handle, SampleFormat::F64, n, data);
}

ViStatus Tovar_WriteBinary16Waveform(ViSession vi, ViConstString ch, ViInt32 handle, ViInt32 n,
                                     ViInt16 data[]) {
    return writeWaveform(vi, handle, SampleFormat::I16, n, data);
}

// This variant takes the handle after the data array, unlike the other handle-based writes.
ViStatus Tovar_WriteWaveformComplexF64(ViSession vi, ViConstString ch, ViInt32 n,
                                       Tovar_ComplexNumber data[], ViInt32 handle) {
    return writeWaveform(vi, handle, SampleFormat::ComplexF64, n, data);
}

ViStatus Tovar_WriteComplexBinary16Waveform(ViSession vi, ViConstString ch, ViInt32 handle,
                                            ViInt32 n, Tovar_ComplexI16 data[]) {
    return writeWaveform(vi, handle, SampleFormat::ComplexI16, n, data);
}

ViStatus Tovar_AllocateNamedWaveform(ViSession vi, ViConstString ch, ViConstString name,
                                     ViInt32 n) {
    // A name must be non-null and non-empty before it can identify a waveform on a channel.
    return run(vi, [&](SimSession& s) {
        need(name, "waveform name", "name");
        if (*name == '\0')
            fail(IVI_ERROR_INVALID_VALUE, "A waveform name must not be empty.",
                 {Detail::explanation("kAuxTermSimWaveformNameEmpty")});
        int channel = s.channelIndex(ch);
        bool exists = true;
        // Existence is probed by lookup: if namedWaveform throws SimError the name counts as free,
        // and if it returns the name is taken. Any SimError from the lookup is treated as "not
        // found".
        try {
            memoryOf(s).namedWaveform(channel, name);
        } catch (const SimError&) {
            exists = false;
        }
        if (exists)
            fail(IVI_ERROR_INVALID_VALUE,
                 "Channel " + s.channelName(channel) + " already has a waveform named \"" + name +
                     "\".",
                 {Detail::explanation("kAuxTermSimWaveformNameTaken"),
                  Detail::of("kUsageTypeChannelName", s.channelName(channel)),
                  Detail::of("kUsageTypeSimWaveformName", name)});
        // No handle is returned; later calls reach this waveform through the channel and name.
        memoryOf(s).allocateWaveform(channel, n, name);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_SetNamedWaveformNextWritePosition(ViSession vi, ViConstString ch, ViConstString name,
                                                 ViInt32 relativeTo, ViInt32 offset) {
    return run(vi, [&](SimSession& s) {
        need(name, "waveform name", "name");
        // The name is resolved to a handle within the channel, and the handle-based position logic
        // then applies.
        memoryOf(s).setWritePosition(memoryOf(s).namedWaveform(s.channelIndex(ch), name),
                                     relativeTo, offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WriteNamedWaveformF64(ViSession vi, ViConstString ch, ViConstString name, ViInt32 n,
                                     ViReal64 data[]) {
    // The named writes share writeNamed, which looks up the waveform by channel and name for each
    // call.
    return writeNamed(vi, ch, name, SampleFormat::F64, n, data);
}

ViStatus Tovar_WriteNamedWaveformI16(ViSession vi, ViConstString ch, ViConstString name, ViInt32 n,
                                     ViInt16 data[]) {
    return writeNamed(vi, ch, name, SampleFormat::I16, n, data);
}

ViStatus Tovar_WriteNamedWaveformComplexF64(ViSession vi, ViConstString ch, ViConstString name,
                                            ViInt32 n, Tovar_ComplexNumber data[]) {
    return writeNamed(vi, ch, name, SampleFormat::ComplexF64, n, data);
}

ViStatus Tovar_WriteNamedWaveformComplexI16(ViSession vi, ViConstString ch, ViConstString name,
                                            ViInt32 n, Tovar_ComplexI16 data[]) {
    return writeNamed(vi, ch, name, SampleFormat::ComplexI16, n, data);
}

ViStatus Tovar_DeleteNamedWaveform(ViSession vi, ViConstString ch, ViConstString name) {
    return run(vi, [&](SimSession& s) {
        need(name, "waveform name", "name");
        // Deletion goes through the same per-handle clear as Tovar_ClearArbWaveform once the name
        // has been resolved.
        memoryOf(s).clearWaveform(memoryOf(s).namedWaveform(s.channelIndex(ch), name));
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearArbMemory(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        // Clearing is refused while the instrument is generating, because memory still holds the
        // waveforms in use.
        if (s.instrument().generating())
            fail(kErrWfmInUse,
                 "Arbitrary memory cannot be cleared while generating: it holds the "
                 "waveforms in use; abort generation first.",
                 {Detail::explanation("kAuxTermSimClearMemoryWhileGenerating")});
        memoryOf(s).clearAll();
        // After clearing, every channel's waveform handle is set to -1 so that none still points
        // at a removed waveform. The sequence handle is reset only on models with sequences.
        for (int ch = 0; ch < s.model().channels; ++ch) {
            s.setInt32(ch, attr::kArbWaveformHandle, -1);
            if (s.model().sequences) s.setInt32(ch, attr::kArbSequenceHandle, -1);
        }
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateArbWaveform(ViSession vi, ViInt32 size, ViReal64 data[], ViInt32* handle) {
    // The channel-less legacy creators always target channel "0".
    return createWaveform(vi, "0", SampleFormat::F64, size, data, handle);
}

ViStatus Tovar_CreateBinary16ArbWaveform(ViSession vi, ViInt32 size, ViInt16 data[],
                                         ViInt32* handle) {
    return createWaveform(vi, "0", SampleFormat::I16, size, data, handle);
}

// ---- Memory read-back and name sizes --------------------------------------------------------

// Reads back waveform memory as the DAC sees it: I16 codes of the channel's waveforms laid
// end to end in handle order.
ViStatus Tovar_ReadQuartzMemory(ViSession vi, ViConstString channelName, ViInt32 numberOfSamples,
                                ViInt32 startingAddress, ViInt16 data[]) {
    // Addresses count samples across this channel's waveforms in ascending handle order. Example:
    // waveforms of 3 and 4 samples, starting address 2 and 3 samples read: addresses 0 and 1 are
    // skipped, data[0] is the first waveform's last sample, data[1] and data[2] are the second
    // waveform's first two, and the loop returns at address 5.
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        // Negative counts and addresses are rejected before the buffer is touched.
        if (numberOfSamples < 0 || startingAddress < 0)
            fail(kErrInvalidValue, "The sample count and the address must not be negative.",
                 {Detail::explanation("kAuxTermSimCountAndAddressNegative"),
                  Detail::of("kUsageTypeSimSampleCount", std::to_string(numberOfSamples)),
                  Detail::of("kUsageTypeSimAddress", std::to_string(startingAddress))});
        if (numberOfSamples > 0) need(data, "data array", "data");
        ArbMemory& m = s.instrument().memory();
        std::int64_t at = 0;
        // The buffer is zeroed first, so a range past the last stored sample reads back as 0. With
        // a count of 0 the fill writes nothing, even when data is null.
        std::fill(data, data + numberOfSamples, ViInt16(0));
        for (std::int32_t h = kFirstWaveformHandle; h <= kLastWaveformHandle; ++h) {
            // Unused handles and waveforms owned by other channels do not take up addresses.
            if (!m.hasWaveform(h) || m.waveform(h).channel != ch) continue;
            const Waveform& w = m.waveform(h);
            for (std::int64_t i = 0; i < w.size(); ++i, ++at) {
                std::int64_t k = at - startingAddress;
                if (k < 0) continue;
                // Returns as soon as the buffer is full instead of walking the remaining
                // waveforms.
                if (k >= numberOfSamples) return VI_SUCCESS;
                // Only the real part is read back. It is clamped to [-1, 1], scaled by 32767 and
                // rounded: 0.5 gives 16383.5, which becomes 16384, and -1.2 clamps to -32767.
                data[k] = static_cast<ViInt16>(
                    std::lround(std::clamp(w.real.data()[i], -1.0, 1.0) * 32767));
            }
        }
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CheckWfmNameSize(ViSession vi, ViInt64 size) {
    return run(vi, [&](SimSession&) {
        // Accepts sizes from 1 to 255 inclusive; zero and negative sizes fail as well.
        if (size < 1 || size > 255)
            fail(kErrInvalidValue,
                 "Waveform names hold 1 to 255 characters, not " + std::to_string(size) + ".",
                 {Detail::explanation("kAuxTermSimWaveformNameSize"),
                  Detail::of("kUsageTypeValue", std::to_string(size)),
                  Detail::of("kUsageTypeMinimum", "1"), Detail::of("kUsageTypeMaximum", "255")});
        return VI_SUCCESS;
    });
}

// ---- Channel waveforms and sparse markers ---------------------------------------------------

ViStatus Tovar_CreateChannelArbWaveform(ViSession vi, ViConstString channelName, ViInt64 size,
                                        ViReal64 data[], ViInt32* wfmHandle) {
    // The 64-bit size is narrowed to ViInt32 for the F64 creator.
    return Tovar_CreateWaveformF64(vi, channelName, static_cast<ViInt32>(size), data, wfmHandle);
}

ViStatus Tovar_CreateChannelArbWaveform16(ViSession vi, ViConstString channelName, ViInt64 size,
                                          ViInt16 data[], ViInt32* wfmHandle) {
    return Tovar_CreateWaveformI16(vi, channelName, static_cast<ViInt32>(size), data, wfmHandle);
}

// 32-bit samples, full scale +/-2147483647.
ViStatus Tovar_CreateChannelArbWaveform32(ViSession vi, ViConstString channelName, ViInt64 size,
                                          ViInt32 data[], ViInt32* wfmHandle) {
    // A size outside 0..0x7FFFFFFF, or a null array, is passed on unscaled with null data, so
    // validation and any error come from the F64 path.
    if (size < 0 || size > 0x7FFFFFFF || data == nullptr)
        return Tovar_CreateWaveformF64(vi, channelName, static_cast<ViInt32>(size), nullptr,
                                       wfmHandle);
    std::vector<ViReal64> scaled(static_cast<std::size_t>(size));
    // Each sample is divided by 2147483647. For example, 1073741824 becomes about 0.5, and
    // -2147483648 falls just below -1.0.
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = data[i] / 2147483647.0;
    return Tovar_CreateWaveformF64(vi, channelName, static_cast<ViInt32>(size), scaled.data(),
                                   wfmHandle);
}

ViStatus Tovar_ConfigureSparseMarker(ViSession vi, ViConstString name, ViInt32 wfmHandle,
                                     ViInt64 numIndexes, ViInt64 indexes[],
                                     ViConstString destination) {
    return run(vi, [&](SimSession& s) {
        // A null destination is stored as an empty string.
        configureSparse(s, name, wfmHandle, numIndexes, indexes,
                        destination != nullptr ? destination : "");
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetSparseMarkerName(ViSession vi, ViInt32 index, ViInt32 nameBufferSize,
                                   ViChar name[]) {
    return run(vi, [&](SimSession& s) -> ViStatus {
        SessionExtras& e = extrasOf(s);
        // Index numbers follow the list order: insertion order, with replaced markers keeping
        // their place.
        if (index < 0 || index >= static_cast<ViInt32>(e.sparseMarkers.size()))
            fail(kErrInvalidValue, "There is no sparse marker " + std::to_string(index) + ".",
                 {Detail::explanation("kAuxTermSimNoSparseMarker"),
                  Detail::of("kUsageTypeSimMarkerIndex", std::to_string(index))});
        const std::string& n = e.sparseMarkers[static_cast<std::size_t>(index)].name;
        // A buffer size of zero or less is a size query; the result is the name length plus the
        // terminator.
        if (nameBufferSize <= 0) return static_cast<ViStatus>(n.size() + 1);
        need(name, "name buffer", "name");
        // The copy is truncated so the terminator fits. Example: for "M1" with a buffer of 2, "M"
        // is written and 3 is returned; with a buffer of 3 the whole name fits and VI_SUCCESS is
        // returned.
        std::size_t k = std::min<std::size_t>(n.size(), std::size_t(nameBufferSize) - 1);
        std::memcpy(name, n.data(), k);
        name[k] = '\0';
        return k < n.size() ? static_cast<ViStatus>(n.size() + 1) : VI_SUCCESS;
    });
}

ViStatus Tovar_GetSparseMarkerIndexes(ViSession vi, ViConstString name, ViInt64 indexesArraySize,
                                      ViInt64 indexes[], ViInt64* indexesActualSize) {
    return run(vi, [&](SimSession& s) {
        need(name, "marker name", "name");
        need(indexesActualSize, "size output", "indexesActualSize");
        // Markers are matched by name case-insensitively, as in configureSparse.
        for (const SparseMarker& m : extrasOf(s).sparseMarkers)
            if (lower(m.name) == lower(name)) {
                *indexesActualSize = static_cast<ViInt64>(m.indexes.size());
                if (indexesArraySize > 0) {
                    need(indexes, "index array", "indexes");
                    // At most indexesArraySize entries are copied; a short array receives the
                    // first indexes.
                    std::copy_n(
                        m.indexes.begin(),
                        std::min<std::size_t>(m.indexes.size(), std::size_t(indexesArraySize)),
                        indexes);
                }
                return VI_SUCCESS;
            }
        fail(kErrInvalidMarker, std::string("There is no sparse marker named \"") + name + "\".",
             {Detail::explanation("kAuxTermSimNoSparseMarker"),
              Detail::of("kUsageTypeSimMarkerName", name)});
    });
}

ViStatus Tovar_SetSparseMarkerIndexes(ViSession vi, ViConstString name, ViInt64 indexesArraySize,
                                      ViInt64 indexes[]) {
    return run(vi, [&](SimSession& s) {
        need(name, "marker name", "name");
        for (const SparseMarker& m : extrasOf(s).sparseMarkers)
            if (lower(m.name) == lower(name)) {
                // The copy keeps the waveform handle and destination apart from the list element
                // that configureSparse overwrites. The new indexes are validated against that same
                // waveform, and the stored name takes the caller's spelling.
                SparseMarker copy = m;
                configureSparse(s, name, copy.waveform, indexesArraySize, indexes,
                                copy.destination);
                return VI_SUCCESS;
            }
        fail(kErrInvalidMarker, std::string("There is no sparse marker named \"") + name + "\".",
             {Detail::explanation("kAuxTermSimNoSparseMarker"),
              Detail::of("kUsageTypeSimMarkerName", name)});
    });
}

ViStatus Tovar_DisableAllSparseMarkers(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        // Removes every marker, so marker indexes from Tovar_GetSparseMarkerName start over.
        extrasOf(s).sparseMarkers.clear();
        return VI_SUCCESS;
    });
}

// ---- Waveforms from the graphical environment -----------------------------------------------

ViStatus FD_Tovar_CreateWaveformComplexF64(ViSession vi, ViConstString channelName,
                                           Tovar_FDArrayHandle wfmData, ViInt32* wfmHandle) {
    // The output pointer is checked before the array handle, and the count comes from the handle's
    // dimension size instead of a separate argument.
    return run(vi, [&](SimSession& s) {
        need(wfmHandle, "waveform handle output", "wfmHandle");
        ViInt32 n = 0;
        const Tovar_ComplexNumber* data = complexData(wfmData, n);
        *wfmHandle = memoryOf(s).createWaveform(s.channelIndex(channelName),
                                                SampleFormat::ComplexF64, n, data);
        return VI_SUCCESS;
    });
}

ViStatus FD_Tovar_WriteWaveformComplexF64(ViSession vi, ViConstString channelName,
                                          Tovar_FDArrayHandle wfmData, ViInt32 wfmHandle) {
    return run(vi, [&](SimSession& s) {
        ViInt32 n = 0;
        const Tovar_ComplexNumber* data = complexData(wfmData, n);
        // The complex samples from the array handle go through the same handle-based write path as
        // Tovar_WriteWaveformComplexF64.
        memoryOf(s).writeWaveform(wfmHandle, SampleFormat::ComplexF64, n, data);
        return VI_SUCCESS;
    });
}

ViStatus FD_Tovar_WriteNamedWaveformComplexF64(ViSession vi, ViConstString channelName,
                                               ViConstString wfmName, Tovar_FDArrayHandle wfmData) {
    return run(vi, [&](SimSession& s) {
        need(wfmName, "waveform name", "wfmName");
        ViInt32 n = 0;
        const Tovar_ComplexNumber* data = complexData(wfmData, n);
        // The name is resolved within the channel first; the complex samples from the array handle
        // are then written as in a handle-based write.
        memoryOf(s).writeWaveform(memoryOf(s).namedWaveform(s.channelIndex(channelName), wfmName),
                                  SampleFormat::ComplexF64, n, data);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateWaveformWDT(ViSession vi, ViConstString, ViBoolean, ViInt32*) {
    // The unnamed parameters are ignored; every typed-data variant only reports that it is not
    // supported.
    return wdtUnsupported(vi, "Tovar_CreateWaveformWDT");
}

ViStatus Tovar_CreateWDTArbWaveform(ViSession vi, ViBoolean, ViInt32*) {
    return wdtUnsupported(vi, "Tovar_CreateWDTArbWaveform");
}

ViStatus Tovar_WriteWDTWaveform(ViSession vi, ViConstString, ViInt32, ViBoolean) {
    return wdtUnsupported(vi, "Tovar_WriteWDTWaveform");
}

ViStatus Tovar_WriteComplexWDTWaveform(ViSession vi, ViConstString, ViInt32, ViBoolean) {
    return wdtUnsupported(vi, "Tovar_WriteComplexWDTWaveform");
}

ViStatus Tovar_WriteNamedWaveformWDT(ViSession vi, ViConstString, ViConstString, ViBoolean) {
    return wdtUnsupported(vi, "Tovar_WriteNamedWaveformWDT");
}

ViStatus Tovar_WriteNamedWaveformComplexWDT(ViSession vi, ViConstString, ViConstString, ViBoolean) {
    return wdtUnsupported(vi, "Tovar_WriteNamedWaveformComplexWDT");
}

}  // extern "C"
