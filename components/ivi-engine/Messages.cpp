/*
 * Turns status codes into English descriptions. lookupMessage scans a fixed table of code and text
 * pairs, then builds texts for a short run of parameter-error codes. describeStatus adds a
 * hexadecimal fallback together with a warning status. The exported functions give a
 * driver-supplied string table priority and otherwise defer to Ivi_GetErrorMessage.
 */
#include "Messages.h"

#include <cstdio>

#include "Session.h"

namespace zuivi {

namespace {

// A later row repeating a code is never reached, since lookupMessage returns the first match.
struct Message {
    ViStatus code;
    const char* text;
};

// English texts of the statuses this engine returns.
const Message kMessages[] = {
    {VI_SUCCESS, "Success."},
    {IVI_ERROR_CANNOT_RECOVER, "Unrecoverable failure."},
    // Inherent IVI statuses without a name in the engine header are written as
    // base + offset.
    {IVI_ERROR_BASE + 0x01, "Instrument error detected. Use ErrorQuery to determine the error(s)."},
    {IVI_ERROR_BASE + 0x02, "Cannot open file."},
    {IVI_ERROR_BASE + 0x03, "Error reading from file."},
    {IVI_ERROR_BASE + 0x04, "Error writing to file."},
    {IVI_ERROR_FUNCTION_NOT_FOUND, "Function not found in the IVI engine."},
    {IVI_ERROR_BASE + 0x0B, "Invalid path name."},
    {IVI_ERROR_INVALID_ATTRIBUTE, "Attribute ID not recognized."},
    {IVI_ERROR_ATTR_NOT_WRITABLE, "Attribute is read-only."},
    {IVI_ERROR_ATTR_NOT_READABLE, "Attribute is write-only."},
    {IVI_ERROR_BASE + 0x0F, "Invalid parameter."},
    {IVI_ERROR_INVALID_VALUE, "Invalid value for parameter or property."},
    {IVI_ERROR_FUNCTION_NOT_SUPPORTED, "Function or method not supported."},
    {IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, "Attribute or property not supported."},
    {IVI_ERROR_BASE + 0x13, "The enumeration value for the parameter is not supported."},
    {IVI_ERROR_BASE + 0x14, "The attribute or property type is not valid."},
    {IVI_ERROR_TYPES_DO_NOT_MATCH, "The attribute has another data type."},
    {IVI_ERROR_BASE + 0x1D, "The session is not initialized."},
    {IVI_ERROR_UNKNOWN_CHANNEL_NAME, "Unknown channel or repeated capability name."},
    {IVI_ERROR_CHANNEL_NAME_REQUIRED, "Channel or repeated capability name required."},
    {IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED,
     "The attribute is not channel-based: no channel name allowed."},
    {IVI_ERROR_BASE + 0x46, "The attribute is not valid for the specified channel."},
    {IVI_ERROR_MISSING_OPTION_NAME, "The option string contains a value without a name."},
    {IVI_ERROR_MISSING_OPTION_VALUE, "The option string contains a name without a value."},
    {IVI_ERROR_BAD_OPTION_NAME, "The option string contains an unknown option name."},
    {IVI_ERROR_BAD_OPTION_VALUE, "The option string contains an invalid option value."},
    {IVI_ERROR_OUT_OF_MEMORY, "Out of memory."},
    {IVI_ERROR_BASE + 0x57, "Operation in progress."},
    {IVI_ERROR_NULL_POINTER, "Null pointer passed for a required parameter."},
    {IVI_ERROR_BASE + 0x59, "Unexpected response from the instrument."},
    {IVI_ERROR_FILE_NOT_FOUND, "File not found."},
    {IVI_ERROR_INVALID_FILE_FORMAT, "Invalid file format."},
    {IVI_ERROR_BASE + 0x60, "The resource name does not identify an instrument."},
    {IVI_ERROR_BASE + 0x61, "The session is already initialized."},
    {IVI_ERROR_BASE + 0x62, "The simulation state cannot be changed."},
    {IVI_ERROR_INVALID_SESSION_HANDLE, "The session handle is not valid."},
    {ZUIVI_ERROR_NOT_AVAILABLE, "Operation not available in this IVI engine."},
    {ZUIVI_ERROR_NO_INSTRUMENT_IO,
     "No instrument I/O: the session does not simulate and this IVI engine has no I/O."},
    {ZUIVI_ERROR_CONFIG_FILE, "The IVI engine configuration file is malformed."},
    {ZUIVI_ERROR_ATTRIBUTE_EXISTS, "An attribute with this ID already exists in the session."},
    {ZUIVI_ERROR_INVALID_RANGE_TABLE, "Invalid range table."},
    {ZUIVI_ERROR_NOT_IN_TABLE, "Value not found in the table."},
    {ZUIVI_ERROR_TEXT_TOO_LONG, "The resulting text does not fit in 255 characters."},
    {ZUIVI_ERROR_NOT_LOCKED, "The session is not locked by the calling thread."},
    {ZUIVI_ERROR_INVALID_CALLBACK_TYPE, "Invalid callback kind."},
    {ZUIVI_ERROR_UNKNOWN_REPCAP, "Unknown repeated capability."},
    {VI_WARN_UNKNOWN_STATUS, "The status code is not known; no description is available for it."},
};

}  // namespace

// Linear scan where the first match wins, so a table row overrides the generated parameter text
// for the same code.
bool lookupMessage(ViStatus code, std::string& text) {
    for (const auto& m : kMessages) {
        if (m.code == code) {
            text = m.text;
            return true;
        }
    }
    // Nine codes starting at IVI_ERROR_PARAMETER1 are numbered from 1. IVI_ERROR_PARAMETER1 + 2
    // gives "Parameter 3 is invalid.", and + 9 already falls outside the run.
    if (code >= IVI_ERROR_PARAMETER1 && code < IVI_ERROR_PARAMETER1 + 9) {
        text = "Parameter " + std::to_string(code - IVI_ERROR_PARAMETER1 + 1) + " is invalid.";
        return true;
    }
    return false;
}

// A code the engine does not know still gets text. For example, -1 is printed through its unsigned
// bit pattern as "Unknown status code 0xFFFFFFFF.", and the caller is told by
// VI_WARN_UNKNOWN_STATUS.
ViStatus describeStatus(ViStatus code, std::string& text) {
    if (lookupMessage(code, text)) return VI_SUCCESS;
    char buf[64];
    std::snprintf(buf, sizeof buf, "Unknown status code 0x%08X.", static_cast<unsigned>(code));
    text = buf;
    return VI_WARN_UNKNOWN_STATUS;
}

}  // namespace zuivi

using namespace zuivi;

extern "C" {

// The session handle is not consulted. A hit in additionalTable is truncated to
// IVI_MAX_MESSAGE_BUF_SIZE and returned as success; a miss, or any table lookup error, falls back
// to the engine's own text.
ZUIVI_EXPORT ViStatus Ivi_GetSpecificDriverStatusDesc(ViSession vi, ViStatus statusCode,
                                                      ViChar* messageBuffer,
                                                      const IviStringValueEntry* additionalTable) {
    if (messageBuffer == nullptr) return IVI_ERROR_NULL_POINTER;
    ViConstString text = nullptr;
    // Ivi_GetStringFromTable stops at the first entry with a null string, so additionalTable must
    // end with such an entry.
    if (additionalTable != nullptr &&
        Ivi_GetStringFromTable(additionalTable, statusCode, &text) == VI_SUCCESS) {
        copyTruncated(text, IVI_MAX_MESSAGE_BUF_SIZE, messageBuffer);
        return VI_SUCCESS;
    }
    return Ivi_GetErrorMessage(statusCode, messageBuffer);
}
// The session handle is not consulted, and class statuses get only the engine's own text.
ZUIVI_EXPORT ViStatus Ivi_GetClassDriverStatusDesc(ViSession vi, ViStatus statusCode,
                                                   ViChar* messageBuffer) {
    return Ivi_GetErrorMessage(statusCode, messageBuffer);
}
}  // extern "C"
