// Instrument I/O of a simulating session: accepted and discarded; without simulation
// there is no I/O.

#include <algorithm>
#include <fstream>

#include "WithSession.h"

using namespace zuivi;

namespace {

// Simulated instrument I/O: accepted and discarded when simulating, otherwise there is no I/O.
ViStatus simulatedIo(ViSession vi) {
    // withSession looks up the handle and holds the session mutex while the simulate flag is read.
    // An unknown handle gives IVI_ERROR_INVALID_SESSION_HANDLE before the flag is checked.
    return withSession(vi, [](Session& s) {
        return s.flag(IVI_ATTR_SIMULATE) ? VI_SUCCESS : ZUIVI_ERROR_NO_INSTRUMENT_IO;
    });
}

}  // namespace

extern "C" {

// The result depends only on the simulate flag of vi; the io session is not looked at.
ZUIVI_EXPORT ViStatus Ivi_DefaultBufferedIOCallback(ViSession vi, ViSession io) {
    return simulatedIo(vi);
}
ZUIVI_EXPORT ViStatus Ivi_WriteInstrData(ViSession vi, ViConstString data) {
    return simulatedIo(vi);
}
ZUIVI_EXPORT ViStatus Ivi_ReadInstrData(ViSession vi, ViInt32 bufferSize, ViChar* buffer,
                                        ViInt32* bytesRead) {
    const ViStatus st = simulatedIo(vi);
    // On success nothing was received: zero bytes are reported and the buffer becomes an empty
    // string. The terminator is written only when bufferSize leaves room for at least one
    // character.
    if (st == VI_SUCCESS) {
        if (bytesRead) *bytesRead = 0;
        if (bufferSize > 0 && buffer) buffer[0] = '\0';
    }
    return st;
}
ZUIVI_EXPORT ViStatus Ivi_viWrite(ViSession vi, ViAddr buffer, ViInt32 count,
                                  ViInt32* returnCount) {
    const ViStatus st = simulatedIo(vi);
    // Every byte counts as written although nothing is sent: count 10 reports *returnCount 10.
    if (st == VI_SUCCESS && returnCount) *returnCount = count;
    return st;
}
ZUIVI_EXPORT ViStatus Ivi_BufWrite(ViSession vi, ViAddr buffer, ViInt32 count,
                                   ViInt32* returnCount) {
    // Buffered writes behave exactly like direct writes here.
    return Ivi_viWrite(vi, buffer, count, returnCount);
}
ZUIVI_EXPORT ViStatus Ivi_viRead(ViSession vi, ViAddr buffer, ViInt32 count, ViInt32* returnCount) {
    const ViStatus st = simulatedIo(vi);
    // A simulated read always reports zero bytes received.
    if (st == VI_SUCCESS && returnCount) *returnCount = 0;
    return st;
}
// Only checks that the handle names a session; the session is not locked.
ZUIVI_EXPORT ViStatus Ivi_Update(ViSession vi) { return checkedSession(vi, VI_SUCCESS); }
ZUIVI_EXPORT ViStatus Ivi_ReadToFile(ViSession vi, ViConstString fileName, ViInt32 maxBytes,
                                     ViInt32 fileAction, ViInt32* bytesWritten) {
    // The file name is checked before the session, so a null name reports IVI_ERROR_NULL_POINTER
    // even for an unknown handle.
    if (fileName == nullptr) return IVI_ERROR_NULL_POINTER;
    const ViStatus st = simulatedIo(vi);
    if (st != VI_SUCCESS) return st;
    // A simulated instrument sends nothing: the file is created (or kept) with no new bytes.
    std::ofstream out(fileName, fileAction == IVI_VAL_APPEND ? std::ios::app : std::ios::trunc);
    // Any fileAction other than IVI_VAL_APPEND truncates the file. A file that cannot be opened
    // reports IVI_ERROR_FILE_NOT_FOUND.
    if (!out) return IVI_ERROR_FILE_NOT_FOUND;
    if (bytesWritten) *bytesWritten = 0;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_WriteFromFile(ViSession vi, ViConstString fileName, ViInt32 maxBytes,
                                        ViInt32 byteOffset, ViInt32* bytesWritten) {
    if (fileName == nullptr) return IVI_ERROR_NULL_POINTER;
    const ViStatus st = simulatedIo(vi);
    if (st != VI_SUCCESS) return st;
    // The stream opens positioned at the end, so tellg gives the file size without reading any
    // data.
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) return IVI_ERROR_FILE_NOT_FOUND;
    const long long size = static_cast<long long>(in.tellg());
    // Only the byte count that would be sent is computed. A negative byteOffset counts as 0, and
    // an offset past the end gives 0. A negative maxBytes means no limit. Example: size 100,
    // byteOffset 30, maxBytes 50 gives min(70, 50) = 50.
    long long n = std::max(0LL, size - std::max<ViInt32>(byteOffset, 0));
    if (maxBytes >= 0) n = std::min<long long>(n, maxBytes);
    if (bytesWritten) *bytesWritten = static_cast<ViInt32>(n);
    return VI_SUCCESS;
}
}  // extern "C"
