/* Device configuration store: devices known to this machine and the
 * installed store components that own them.
 *
 * The store is read from a plain-text file (docs/configuration.md):
 * $TOVAR_SYSCONFIG, else <directory of libzusysapi.so>/../etc/tovar/sysconfig.ini.
 * The file is read again by every query, so edits take effect at once; it is
 * parsed again only when its bytes changed.
 *
 * All strings are UTF-8. Results are 32-bit: negative is a failure,
 * ZUSYS_OK success, ZUSYS_S_FALSE "no more elements" from an enumeration.
 * After a failure, zusysGetLastErrorText gives a message for the calling
 * thread (for a malformed file: "<file>:<line>: <problem>"; for one that
 * cannot be opened or read: "<file>: cannot open|read: <reason>").
 *
 * Threading: a framework may be shared by any number of threads; filters,
 * enumerations and items belong to one thread at a time.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The Windows build defines TOVAR_EXPORT as dllexport. */
#ifndef TOVAR_EXPORT
#define TOVAR_EXPORT __attribute__((visibility("default")))
#endif
#define ZUSYS_API TOVAR_EXPORT

typedef int32_t zusysResult;

#define ZUSYS_OK 0
#define ZUSYS_S_FALSE 1
#define ZUSYS_E_INVALID_ARG ((zusysResult)0x8ABD0001)
#define ZUSYS_E_OUT_OF_MEMORY ((zusysResult)0x8ABD0002)
#define ZUSYS_E_CONFIG_NOT_FOUND ((zusysResult)0x8ABD0003)
#define ZUSYS_E_CONFIG_MALFORMED ((zusysResult)0x8ABD0004)
#define ZUSYS_E_UNKNOWN_SYSTEM ((zusysResult)0x8ABD0005)
#define ZUSYS_E_NO_PROPERTY ((zusysResult)0x8ABD0006)
#define ZUSYS_E_WRONG_TYPE ((zusysResult)0x8ABD0007)
#define ZUSYS_E_BUFFER_TOO_SMALL ((zusysResult)0x8ABD0008)
#define ZUSYS_E_UNSUPPORTED_VERSION ((zusysResult)0x8ABD0009)

/* Property identifiers. */
#define ZUSYS_PROP_RESOURCE_NAME 0x101F000u  /* string: device resource name */
#define ZUSYS_PROP_PRODUCT_ID 0x1005000u     /* u32: device product identifier */
#define ZUSYS_PROP_SERIAL_NUMBER 0x1006000u  /* string: device serial number ("" if none) */
#define ZUSYS_PROP_IS_SIMULATED 0x1007000u   /* u32 0/1: device is simulated */
#define ZUSYS_PROP_COMPONENT_NAME 0x1008000u /* string: a component's name; a device's owner */
#define ZUSYS_PROP_MODEL 0x1009000u          /* string: device model ("" if none) */
#define ZUSYS_PROP_VERSION 0x100A000u        /* string: component version ("" if none) */

/* Search modes of zusysFindHardware. */
#define ZUSYS_SEARCH_ALL 1u      /* every device under the path; the filter is ignored */
#define ZUSYS_SEARCH_FILTERED 2u /* devices matching every property set on the filter */

/* Interface version accepted by zusysInstantiateFramework2. */
#define ZUSYS_FRAMEWORK_VERSION 1u

typedef struct zusysFramework zusysFramework;
typedef struct zusysFilter zusysFilter;
typedef struct zusysEnum zusysEnum;
typedef struct zusysItem zusysItem;

/* Connects to the store: version ZUSYS_FRAMEWORK_VERSION, options 0. The
 * configuration file is read once to check that it exists and is well formed;
 * ZUSYS_E_CONFIG_NOT_FOUND or ZUSYS_E_CONFIG_MALFORMED otherwise. */
ZUSYS_API zusysResult zusysInstantiateFramework2(uint32_t version, uint32_t options,
                                                 zusysFramework** framework);
ZUSYS_API void zusysReleaseFramework(zusysFramework* framework);

/* Filters: property bags whose string properties match case-insensitively
 * (ASCII) and whose u32 properties match exactly. */
ZUSYS_API zusysResult zusysCreateFilter(zusysFramework* framework, zusysFilter** filter);
ZUSYS_API zusysResult zusysFilterSetString(zusysFilter* filter, uint32_t property,
                                           const char* value);
ZUSYS_API zusysResult zusysFilterSetU32(zusysFilter* filter, uint32_t property, uint32_t value);
ZUSYS_API void zusysReleaseFilter(zusysFilter* filter);

/* Paths: "//localhost/" or "//<host name>/" names this machine; an optional
 * comma-separated list of component names after the last slash restricts a
 * search to the devices of those components (empty: all). */
ZUSYS_API zusysResult zusysFindHardware(zusysFramework* framework, const char* path, uint32_t mode,
                                        const zusysFilter* filter, zusysEnum** items);
ZUSYS_API zusysResult zusysListComponents(zusysFramework* framework, const char* path,
                                          zusysEnum** components);

/* Takes the next element (the caller releases it); ZUSYS_S_FALSE and a null
 * item when none is left. */
ZUSYS_API zusysResult zusysEnumNext(zusysEnum* items, zusysItem** item);
ZUSYS_API void zusysReleaseEnum(zusysEnum* items);

/* Items are reference-counted; zusysRetainItem adds a reference. */
ZUSYS_API void zusysRetainItem(zusysItem* item);
ZUSYS_API void zusysReleaseItem(zusysItem* item);
/* Copies the value and its NUL into buffer when size suffices, else
 * ZUSYS_E_BUFFER_TOO_SMALL; *needed (may be null) receives length + 1. */
ZUSYS_API zusysResult zusysGetString(const zusysItem* item, uint32_t property, char* buffer,
                                     size_t size, size_t* needed);
ZUSYS_API zusysResult zusysGetU32(const zusysItem* item, uint32_t property, uint32_t* value);

/* Message of the calling thread's last failure; returns its length + 1 and
 * copies as much as fits (NUL-terminated) when size is not 0. */
ZUSYS_API size_t zusysGetLastErrorText(char* buffer, size_t size);

#ifdef __cplusplus
}
#endif
