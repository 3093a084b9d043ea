#pragma once
// Every environment variable the platform layer reads, in one place.
// Overrides are read with secure_getenv, so they are ignored in setuid processes;
// path-valued ones through getPathEnv (Env.h), so a relative path is ignored.

namespace platform::envnames {

// Directory searched for the system libraries (trace service, external translator).
inline constexpr const char kSystemDir[] = "TOVAR_SYSTEM_DIR";
// Settings file that answers registry reads.
inline constexpr const char kRegistry[] = "TOVAR_REGISTRY";
// ANSI code page reported by ansiCodePage() (a decimal number).
inline constexpr const char kAnsiCodePage[] = "TOVAR_ACP";
// Temporary directory.
inline constexpr const char kTmpDir[] = "TMPDIR";
// Machine-wide application data directory.
inline constexpr const char kCommonDataDir[] = "TOVAR_COMMON_DATA_DIR";

// Stand-in components (read by those libraries themselves):
// call-trace recorder output file and control file,
inline constexpr const char kTraceFile[] = "TOVAR_TRACE_FILE";
inline constexpr const char kTraceControl[] = "TOVAR_TRACE_CONTROL";
// IVI engine configuration (logical names) file,
inline constexpr const char kIviConfig[] = "TOVAR_IVI_CONFIG";
// device configuration store file,
inline constexpr const char kSysConfig[] = "TOVAR_SYSCONFIG";
// simulator's open-session registry directory, and the runtime directory it defaults under.
inline constexpr const char kSessionDir[] = "TOVAR_SESSION_DIR";
inline constexpr const char kXdgRuntimeDir[] = "XDG_RUNTIME_DIR";

}  // namespace platform::envnames
