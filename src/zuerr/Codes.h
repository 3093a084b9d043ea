#pragma once
#include <cstdint>

// Status codes raised by the error model. The macros are spelled so that the
// raise macro's expanded source text matches the engine's own constants, e.g.
// "(((-2147483647L-1) + 0x3FFA0000L) + 0x11)"; keep their spacing exactly.
// clang-format off
#define ZUERR_IVI_ERROR_BASE ((-2147483647L-1) + 0x3FFA0000L)
#define ZUERR_IVI_ERROR_CANNOT_RECOVER (ZUERR_IVI_ERROR_BASE + 0x00)
#define ZUERR_IVI_ERROR_INVALID_VALUE (ZUERR_IVI_ERROR_BASE + 0x10)
#define ZUERR_IVI_ERROR_FUNCTION_NOT_SUPPORTED (ZUERR_IVI_ERROR_BASE + 0x11)
#define ZUERR_IVI_ERROR_OUT_OF_MEMORY (ZUERR_IVI_ERROR_BASE + 0x56)
#define ZUERR_IVI_ERROR_NULL_POINTER (ZUERR_IVI_ERROR_BASE + 0x58)
// clang-format on

namespace zuerr {

inline constexpr int32_t kIviErrorCannotRecover = static_cast<int32_t>(0xBFFA0000u);
inline constexpr int32_t kIviErrorInvalidValue = static_cast<int32_t>(0xBFFA0010u);
inline constexpr int32_t kIviErrorFunctionNotSupported = static_cast<int32_t>(0xBFFA0011u);
inline constexpr int32_t kIviErrorOutOfMemory = static_cast<int32_t>(0xBFFA0056u);
inline constexpr int32_t kIviErrorNullPointer = static_cast<int32_t>(0xBFFA0058u);

}  // namespace zuerr

// Translator and loader status: invalid parameter (also used by the library loader).
inline constexpr int32_t zuapalerr_invalidParameter = -52005;
