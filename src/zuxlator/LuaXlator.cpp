/*
 * Implements an error translator backed by a Lua 5.1 state with its own pooled allocator. Creation
 * opens the standard libraries plus lfs, cjson, stdint and zuxlatorluautils, places the embedded
 * scripts in package.preload, requires "zuxlatorlua", runs zuxlatorlua_setupEnv, and then seals
 * the globals. Each static or dynamic description call gets a fresh global overlay and calls the
 * matching function of zuxlatorlua_xlator under zuxlatorlua_errHandler. The string result is
 * copied out through the caller's allocate function. The native modules give scripts error files,
 * language conversion, a fast JSON object decoder and 64-bit integer userdata.
 */
#include "zuxlator/LuaXlator.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
int luaopen_cjson(lua_State* L);
int luaopen_lfs(lua_State* L);
}

#include "zuerr/Json.h"
#include "zuxlator/ErrorFiles.h"
#include "zuxlator/Json.h"
#include "zuxlator/Language.h"
#include "zuxlator/Paths.h"

namespace zuxlator::lua {

namespace {

// The memory of one Lua state. A translation allocates a few hundred small blocks
// (strings, tables, closures) and frees them again; they come from free lists of 16-byte
// size classes carved from 16 KiB chunks, which the state keeps until it is closed.
// Blocks above 256 bytes come from the C heap. A state is used by one thread at a time.
class LuaHeap {
public:
    LuaHeap() = default;
    LuaHeap(const LuaHeap&) = delete;
    LuaHeap& operator=(const LuaHeap&) = delete;
    // Frees only the chunks. destroyLua closes the state before deleting the heap, so large blocks
    // have already gone back to free through release.
    ~LuaHeap() {
        while (chunks_ != nullptr) {
            Chunk* next = chunks_->next;
            std::free(chunks_);
            chunks_ = next;
        }
    }

    // lua_Alloc: osize is 0 when ptr is null (Lua 5.1).
    static void* allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
        auto* heap = static_cast<LuaHeap*>(ud);
        // Treats a fresh allocation as growth from 0 bytes, so oldClass is 0 and releasing the
        // null pointer does nothing.
        if (ptr == nullptr) osize = 0;
        const size_t oldClass = classOf(osize), newClass = classOf(nsize);
        if (nsize == 0) {
            heap->release(ptr, oldClass);
            return nullptr;
        }
        // Inside one class the block already has room. For example, growing 20 to 30 bytes stays
        // in class 1 (17 to 32 bytes) and returns ptr unchanged.
        if (ptr != nullptr && oldClass == newClass) {
            if (newClass != kLarge) return ptr;
            return std::realloc(ptr, nsize);
        }
        void* p = newClass == kLarge ? std::malloc(nsize) : heap->take(newClass);
        // A failed shrink keeps the old, larger block, as Lua requires. A failed growth returns
        // null and leaves ptr valid.
        if (p == nullptr) return nsize <= osize ? ptr : nullptr;  // shrinking must not fail
        if (ptr != nullptr) {
            // Copies the smaller of the two sizes, then hands the old block back to its own class
            // or to free.
            std::memcpy(p, ptr, osize < nsize ? osize : nsize);
            heap->release(ptr, oldClass);
        }
        return p;
    }

private:
    static constexpr size_t kGrain = 16;
    static constexpr size_t kClasses = 16;  // blocks up to 256 bytes
    static constexpr size_t kLarge = kClasses;
    static constexpr size_t kChunkBytes = 16384;

    struct Chunk {
        Chunk* next;
        alignas(std::max_align_t) char data[1];
    };
    struct FreeBlock {
        FreeBlock* next;
    };

    static size_t classOf(size_t size) {
        // Class k holds blocks of (k + 1) * 16 bytes: 1 to 16 bytes is class 0, 241 to 256 is
        // class 15, and anything larger is kLarge.
        return size == 0 ? 0 : size <= kClasses * kGrain ? (size - 1) / kGrain : kLarge;
    }

    // A small block goes to the front of its class's free list, with its first bytes reused as the
    // link. It never returns to malloc before the heap is destroyed.
    void release(void* p, size_t sizeClass) {
        if (p == nullptr) return;
        if (sizeClass == kLarge) {
            std::free(p);
            return;
        }
        auto* block = static_cast<FreeBlock*>(p);
        block->next = free_[sizeClass];
        free_[sizeClass] = block;
    }

    void* take(size_t sizeClass) {
        if (FreeBlock* block = free_[sizeClass]) {
            free_[sizeClass] = block->next;
            return block;
        }
        // Space left at the end of a chunk that is too small for this block is abandoned, not
        // reused.
        const size_t bytes = (sizeClass + 1) * kGrain;
        if (left_ < bytes) {
            // offsetof gives the header size, so each chunk has kChunkBytes of usable space after
            // its aligned data member.
            auto* chunk = static_cast<Chunk*>(std::malloc(offsetof(Chunk, data) + kChunkBytes));
            if (chunk == nullptr) return nullptr;
            chunk->next = chunks_;
            chunks_ = chunk;
            next_ = chunk->data;
            left_ = kChunkBytes;
        }
        void* p = next_;
        next_ += bytes;
        left_ -= bytes;
        return p;
    }

    // One free list per small class; a freed block is reused only for a request of the same class.
    FreeBlock* free_[kClasses] = {};
    Chunk* chunks_ = nullptr;
    char* next_ = nullptr;
    size_t left_ = 0;
};

// Lua calls this on an error raised outside any protected call, and then exits the process once it
// returns.
int luaPanic(lua_State* L) {
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
                 lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
    return 0;
}

// base must stay the first member, because the XlatorInterface pointers handed out are cast back
// to LuaXlator.
struct LuaXlator {
    XlatorInterface base;
    lua_State* L;
    LuaHeap* heap;
};

std::string luaErrorObject(const char* debug, int luaStatus, const char* message) {
    char code[32];
    // %.14g prints a whole status as a bare integer, for example 2 rather than 2.0, for the raw
    // "code" member.
    std::snprintf(code, sizeof code, "%.14g", double(luaStatus));
    std::string internal = json::ObjectWriter()
                               .str("api", "lua")
                               .raw("code", code)
                               .str("string", message ? message : "")
                               .done();
    return json::ObjectWriter().str("debug", debug).raw("internal_error", internal).done();
}

void luaFail(Result* status, int line, const char* debug, lua_State* L, int luaStatus,
             json::ObjectWriter extra = json::ObjectWriter()) {
    // Reads the message Lua left on top of the stack without popping it; the callers reset the
    // stack afterwards.
    const char* message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    std::string object = luaErrorObject(debug, luaStatus, message);
    std::string more = extra.done();
    // more is "{}" when no extras were given. Otherwise object loses its closing brace and gains
    // the extras' members after a comma, for example ...,"lib":"cjson"}.
    if (more.size() > 2) {  // splice the extra members into the debug object
        object.pop_back();
        object += "," + more.substr(1);
    }
    status->fail(kErrSoftwareFault, errorConstantOf(kErrSoftwareFault), __FILE__, line,
                 "zuxlatorlua_debug", object);
}

// ---- module "zuxlatorluautils" ------------------------------------------------
// Each function raises a Lua error holding the failure's error context. C++
// objects live in an inner scope so that they are gone before lua_error jumps.

// Runs `body`, which pushes its results and returns their count, or pushes an
// error message and returns -1. C++ objects of the body are gone and no
// exception is in flight when lua_error jumps.
template <typename Body>
int protect(lua_State* L, Body body) {
    int results = -1;
    try {
        // A std::exception's message becomes the Lua error and results stays -1. Other exception
        // types are not caught here.
        results = body();
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
    }
    return results >= 0 ? results : lua_error(L);
}

// Returns -1, so protect raises the error context JSON as the Lua error value.
int pushError(lua_State* L, const Result& st) {
    lua_pushlstring(L, st.context.data(), st.context.size());
    return -1;
}

int pushText(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// Descriptions: an empty or missing one is nil.
int pushDescription(lua_State* L, bool found, const std::string& text) {
    if (found && !text.empty())
        lua_pushlstring(L, text.data(), text.size());
    else
        lua_pushnil(L);
    return 1;
}

bool isAscii(const char* s, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

int l_mbsToUtf8(lua_State* L) {
    uint32_t lang = uint32_t(luaL_checkinteger(L, 1));
    size_t len;
    const char* in = luaL_checklstring(L, 2, &len);
    // Plain ASCII in a known language is its own UTF-8: the argument is the result.
    if ((lang & 0xFF) < kLanguageCount && isAscii(in, len)) {
        // Leaves the text argument on top and returns it without copying.
        lua_settop(L, 2);
        return 1;
    }
    return protect(L, [&] {
        Result st;
        std::string out;
        // An invalid language fails here even though the text still converts.
        mbsToUtf8(lang, std::string(in, len), out, st);
        return st.isError() ? pushError(L, st) : pushText(L, out);
    });
}

int l_lookupVariable(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* variable = luaL_checkstring(L, 2);
    return protect(L, [&] {
        Result st;
        std::string value;
        return lookupVariable(name, variable, value, st) ? pushText(L, value) : pushError(L, st);
    });
}

int l_expandPath(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* path = luaL_checkstring(L, 2);
    return protect(L, [&] {
        Result st;
        std::string value;
        return expandPath(name, path, value, st) ? pushText(L, value) : pushError(L, st);
    });
}

int l_convertLangToDir(lua_State* L) {
    uint32_t lang = uint32_t(luaL_checkinteger(L, 1));
    return protect(L, [&] {
        Result st;
        std::string dir = convertLangToDir(lang, st);
        return st.isError() ? pushError(L, st) : pushText(L, dir);
    });
}

int l_findErrorDescriptionFromErrorsDir(lua_State* L) {
    const char* dir = luaL_checkstring(L, 1);
    // The code is read as a Lua number and cast to int32_t.
    int32_t code = int32_t(luaL_checknumber(L, 2));
    uint32_t lang = uint32_t(luaL_checkinteger(L, 3));
    return protect(L, [&] {
        Result st;
        std::string desc;
        bool found = findErrorDescriptionFromErrorsDir(dir, code, lang, desc, st);
        // A failure becomes a Lua error, while a missing description is nil rather than an error.
        return st.isError() ? pushError(L, st) : pushDescription(L, found, desc);
    });
}

int l_findErrorDescriptionFromDir(lua_State* L) {
    const char* dir = luaL_checkstring(L, 1);
    int32_t code = int32_t(luaL_checknumber(L, 2));
    return protect(L, [&] {
        Result st;
        std::string desc;
        bool found = findErrorDescriptionFromDir(dir, code, desc, st);
        return st.isError() ? pushError(L, st) : pushDescription(L, found, desc);
    });
}

// ---- decodeObject: a JSON object as Lua tables -------------------------------------
// Builds the same tables as the cjson decoder: each object and array starts empty and
// gets its members in text order (rawset/rawseti), so that a later encode lists the
// members in the same order. The subtree of the member named by the caller (its order is
// never looked at) is built with its tables sized up front, which saves their rehashing.
// Anything this reader does not take exactly as cjson does (fractions and exponents,
// long or zero-led numbers, surrogate escapes, invalid text) declines with nil, and the
// caller decodes with cjson.

struct Decoder {
    lua_State* L;
    char* scratch;          // room for the longest decoded string
    const char* sizedName;  // top-level member whose subtree is built sized, or null
    size_t sizedLen;
};

const char* jsonBlank(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// p on the opening quote: pushes the string; the position after it, or null.
const char* decodeString(Decoder& d, const char* p) {
    const char* start = ++p;
    p = zuerr::plainRunEnd(p);
    // When the plain run that zuerr::plainRunEnd stops at is closed by a quote, the string is
    // pushed straight from the text with no copy.
    if (*p == '"') {
        lua_pushlstring(d.L, start, size_t(p - start));
        return p + 1;
    }
    char* out = d.scratch;
    // Otherwise the plain prefix goes to scratch, and decoding continues byte by byte from where
    // the run stopped.
    std::memcpy(out, start, size_t(p - start));
    out += p - start;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') break;
        // A NUL or other control byte, including the text's terminator, means invalid or
        // unterminated text.
        if (c < 0x20) return nullptr;
        if (c != '\\') {
            *out++ = char(c);
            ++p;
            continue;
        }
        // p[1] may be the terminator, in which case the default case declines.
        const char e = p[1];
        p += 2;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                *out++ = e;
                break;
            case 'b':
                *out++ = '\b';
                break;
            case 'f':
                *out++ = '\f';
                break;
            case 'n':
                *out++ = '\n';
                break;
            case 'r':
                *out++ = '\r';
                break;
            case 't':
                *out++ = '\t';
                break;
            case 'u': {
                unsigned cp = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexDigit(p[i]);
                    if (h < 0) return nullptr;
                    cp = cp * 16 + unsigned(h);
                }
                p += 4;
                if (cp >= 0xD800 && cp <= 0xDFFF) return nullptr;
                if (cp < 0x80) {
                    *out++ = char(cp);
                } else if (cp < 0x800) {
                    *out++ = char(0xC0 | (cp >> 6));
                    *out++ = char(0x80 | (cp & 0x3F));
                } else {
                    *out++ = char(0xE0 | (cp >> 12));
                    *out++ = char(0x80 | ((cp >> 6) & 0x3F));
                    *out++ = char(0x80 | (cp & 0x3F));
                }
                break;
            }
            default:
                return nullptr;
        }
    }
    lua_pushlstring(d.L, d.scratch, size_t(out - d.scratch));
    return p + 1;
}

const char* decodeValue(Decoder& d, const char* p, bool sized, int depth);

// Members (object) or elements (array) at p, after the opening bracket.
const char* decodeContainer(Decoder& d, const char* p, bool object, bool sized, int depth) {
    lua_State* L = d.L;
    const char close = object ? '}' : ']';
    // base marks the stack before this container. An unsized container keeps its table at base +
    // 1, while a sized one piles keys and values above base.
    const int base = lua_gettop(L);
    if (!sized) lua_newtable(L);
    int count = 0;
    p = jsonBlank(p);
    if (*p != close) {
        for (;;) {
            // Each member may leave a key, a value and the table on the stack, so room is checked
            // per member. Nesting depth is bounded by decodeValue.
            if (!lua_checkstack(L, 4)) return nullptr;
            bool sizedValue = sized;
            if (object) {
                if (*p != '"') return nullptr;
                const char* key = p + 1;
                p = decodeString(d, p);
                if (!p) return nullptr;
                // Only a top-level member whose key bytes, raw and undecoded as written, equal
                // sizedName starts a sized subtree. Everything below it is then sized as well.
                sizedValue =
                    sized || (depth == 0 && d.sizedName && size_t(p - 1 - key) == d.sizedLen &&
                              std::memcmp(key, d.sizedName, d.sizedLen) == 0);
                p = jsonBlank(p);
                if (*p != ':') return nullptr;
                p = jsonBlank(p + 1);
            }
            p = decodeValue(d, p, sizedValue, depth + 1);
            if (!p) return nullptr;
            ++count;
            // In a sized container the key and value stay on the stack until the table is built
            // after the loop.
            if (!sized) {
                if (object)
                    lua_rawset(L, -3);
                else
                    lua_rawseti(L, -2, count);
            }
            p = jsonBlank(p);
            if (*p == close) break;
            if (*p != ',') return nullptr;
            p = jsonBlank(p + 1);
        }
    }
    if (sized) {
        // The values (and keys) are on the stack above base, in text order.
        if (!lua_checkstack(L, 3)) return nullptr;
        if (object) {
            // For example, an object of 3 members leaves 6 values above base: key i at base + 2i +
            // 1 and its value at base + 2i + 2.
            lua_createtable(L, 0, count);
            for (int i = 0; i < count; ++i) {
                lua_pushvalue(L, base + 2 * i + 1);
                lua_pushvalue(L, base + 2 * i + 2);
                lua_rawset(L, -3);
            }
        } else {
            lua_createtable(L, count, 0);
            for (int i = 1; i <= count; ++i) {
                lua_pushvalue(L, base + i);
                lua_rawseti(L, -2, i);
            }
        }
        // The new table replaces the first stacked value and the rest is dropped. This leaves
        // exactly one value at base + 1, as an unsized container does.
        lua_replace(L, base + 1);
        lua_settop(L, base + 1);
    }
    return p + 1;
}

const char* decodeValue(Decoder& d, const char* p, bool sized, int depth) {
    lua_State* L = d.L;
    switch (*p) {
        case '{':
        case '[':
            // Bounds nesting, so a deeply nested text cannot exhaust the C stack through
            // recursion.
            if (depth >= 256) return nullptr;
            return decodeContainer(d, p + 1, *p == '{', sized, depth);
        case '"':
            return decodeString(d, p);
        case 't':
            if (std::strncmp(p, "true", 4) != 0) return nullptr;
            lua_pushboolean(L, 1);
            return p + 4;
        case 'f':
            if (std::strncmp(p, "false", 5) != 0) return nullptr;
            lua_pushboolean(L, 0);
            return p + 5;
        case 'n':
            if (std::strncmp(p, "null", 4) != 0) return nullptr;
            lua_pushlightuserdata(L, nullptr);  // cjson.null
            return p + 4;
        default: {
            // Integers of up to 15 digits are exact as doubles.
            const bool negative = *p == '-';
            const char* q = negative ? p + 1 : p;
            // Leading zeros such as "012" decline while "0" alone is accepted; a lone "-" also
            // declines.
            if (*q < '0' || *q > '9' || (q[0] == '0' && q[1] >= '0' && q[1] <= '9')) return nullptr;
            double value = 0;
            int digits = 0;
            for (; *q >= '0' && *q <= '9'; ++q, ++digits) value = value * 10 + (*q - '0');
            // For example, "123456789012345" (15 digits) is pushed, and a 16th digit declines.
            if (digits > 15 || *q == '.' || *q == 'e' || *q == 'E') return nullptr;
            lua_pushnumber(L, negative ? -value : value);
            return q;
        }
    }
}

// decodeObject(text [, sizedMember]): the object in text as tables, or nil (see above).
int l_decodeObject(lua_State* L) {
    size_t len;
    const char* text = luaL_checklstring(L, 1, &len);
    size_t sizedLen = 0;
    const char* sizedName = luaL_optlstring(L, 2, nullptr, &sizedLen);
    // Fixes the stack at two slots, so the scratch userdata sits at index 3 and stays referenced
    // while decoding runs.
    lua_settop(L, 2);
    // The userdata belongs to Lua and is collected after the call; len + 1 covers the longest
    // decoded string.
    Decoder d{L, static_cast<char*>(lua_newuserdata(L, len + 1)), sizedName, sizedLen};
    const char* p = jsonBlank(text);
    // Only an object at the top level is taken; a top-level array or scalar gives nil.
    p = *p == '{' ? decodeValue(d, p, false, 0) : nullptr;
    // Non-blank text after the object, or an embedded NUL before len, also declines. Partial
    // values from a failed decode stay below the nil, and only the top is returned.
    if (p == nullptr || jsonBlank(p) != text + len) lua_pushnil(L);
    return 1;
}

const luaL_Reg kUtils[] = {
    {"mbsToUtf8", l_mbsToUtf8},
    {"decodeObject", l_decodeObject},
    {"lookupVariable", l_lookupVariable},
    {"expandPath", l_expandPath},
    {"convertLangToDir", l_convertLangToDir},
    {"findErrorDescriptionFromErrorsDir", l_findErrorDescriptionFromErrorsDir},
    {"findErrorDescriptionFromDir", l_findErrorDescriptionFromDir},
    {"findErrorDescriptionFromFile", l_findErrorDescriptionFromDir},
    {nullptr, nullptr},
};

int openUtils(lua_State* L) {
    // With a name, luaL_register creates or reuses the global table of that name, records it in
    // package.loaded, and leaves it on the stack as the result.
    luaL_register(L, "zuxlatorluautils", kUtils);
    return 1;
}

// ---- module "stdint" -------------------------------------------------------------
// 64-bit integers as userdata: i64 (signed) and u64 (unsigned).

template <typename T>
struct IntKind;
template <>
struct IntKind<int64_t> {
    static constexpr const char* meta = "stdint.i64";
    static constexpr const char* name = "i64";
    static constexpr const char* scan = "%" SCNi64;
    static constexpr const char* print = "%" PRIi64;
};
template <>
struct IntKind<uint64_t> {
    static constexpr const char* meta = "stdint.u64";
    static constexpr const char* name = "u64";
    static constexpr const char* scan = "%" SCNu64;
    static constexpr const char* print = "%" PRIu64;
};

template <typename T>
void pushInt(lua_State* L, T v) {
    *static_cast<T*>(lua_newuserdata(L, sizeof(T))) = v;
    luaL_getmetatable(L, IntKind<T>::meta);
    lua_setmetatable(L, -2);
}

template <typename T>
T toInt(lua_State* L, int index) {
    // Plain numbers convert through double, so integers above 2^53 arrive rounded.
    if (lua_type(L, index) == LUA_TNUMBER) return static_cast<T>(lua_tonumber(L, index));
    // Accepts either 64-bit kind and converts with C++ rules; for example, an i64 -1 used as a u64
    // becomes 18446744073709551615.
    for (const char* meta : {IntKind<int64_t>::meta, IntKind<uint64_t>::meta}) {
        void* p = lua_touserdata(L, index);
        // Compares the value's metatable with each registered one. Each probe pushes two tables
        // and pops both.
        if (p && lua_getmetatable(L, index)) {
            luaL_getmetatable(L, meta);
            bool same = lua_rawequal(L, -1, -2);
            lua_pop(L, 2);
            if (same) {
                return meta == IntKind<int64_t>::meta ? static_cast<T>(*static_cast<int64_t*>(p))
                                                      : static_cast<T>(*static_cast<uint64_t*>(p));
            }
        }
    }
    // luaL_error does not return; this return only satisfies the compiler.
    luaL_error(L, "Can't get a %s from argument", IntKind<T>::name);
    return 0;
}

template <typename T>
int intNew(lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER) {
        pushInt<T>(L, static_cast<T>(lua_tonumber(L, 1)));
        return 1;
    }
    if (lua_type(L, 1) == LUA_TSTRING) {
        const char* text = lua_tostring(L, 1);
        T v = 0;
        // SCNi64 takes the base from the prefix as %i does, so "0x10" gives 16, while SCNu64 reads
        // decimal only.
        if (std::sscanf(text, IntKind<T>::scan, &v) != 1)
            return luaL_error(L, "Unable to parse a number out of \"%s\"", text);
        pushInt<T>(L, v);
        return 1;
    }
    return luaL_error(L, "%s constructor arg must be a number or a string", IntKind<T>::name);
}

template <typename T, int Op>
int intArith(lua_State* L) {
    // Op selects the operator: 0 add, 1 subtract, 2 multiply, 3 divide, 4 remainder, 5 negate.
    // Negation reads only the first operand.
    T a = toInt<T>(L, 1), b = Op == 5 ? 0 : toInt<T>(L, 2);
    // Division and remainder by zero raise a Lua error before any arithmetic is done.
    if ((Op == 3 || Op == 4) && b == 0)
        return luaL_error(L, "%s division by zero", IntKind<T>::name);
    T r = 0;
    switch (Op) {
        case 0:
            // u64 results wrap; for example, u64 0 - 1 gives 18446744073709551615.
            r = T(a + b);
            break;
        case 1:
            r = T(a - b);
            break;
        case 2:
            r = T(a * b);
            break;
        case 3:
            r = a / b;
            break;
        case 4:
            r = a % b;
            break;
        case 5:
            r = T(T(0) - a);
            break;
    }
    pushInt<T>(L, r);
    return 1;
}

template <typename T>
int intEq(lua_State* L) {
    lua_pushboolean(L, toInt<T>(L, 1) == toInt<T>(L, 2));
    return 1;
}

template <typename T>
int intLt(lua_State* L) {
    // Both operands are converted to T first, so the order is T's. An i64 -1 compared as a u64 is
    // the largest value.
    lua_pushboolean(L, toInt<T>(L, 1) < toInt<T>(L, 2));
    return 1;
}

template <typename T>
int intToString(lua_State* L) {
    char buf[32];
    if (std::snprintf(buf, sizeof buf, IntKind<T>::print, toInt<T>(L, 1)) <= 0)
        return luaL_error(L, "Failed to convert %s to string", IntKind<T>::name);
    lua_pushstring(L, buf);
    return 1;
}

template <typename T>
int intHex(lua_State* L) {
    char buf[32];
    // Both kinds print their unsigned 64-bit pattern; for example, i64 -1 gives ffffffffffffffff.
    if (std::snprintf(buf, sizeof buf, "%" PRIx64, uint64_t(toInt<T>(L, 1))) <= 0)
        return luaL_error(L, "Failed to print hex value of %s", IntKind<T>::name);
    lua_pushstring(L, buf);
    return 1;
}

template <typename T>
void registerIntType(lua_State* L) {
    const luaL_Reg meta[] = {
        {"__add", intArith<T, 0>}, {"__sub", intArith<T, 1>}, {"__mul", intArith<T, 2>},
        {"__div", intArith<T, 3>}, {"__mod", intArith<T, 4>}, {"__unm", intArith<T, 5>},
        {"__eq", intEq<T>},        {"__lt", intLt<T>},        {"__tostring", intToString<T>},
        {nullptr, nullptr},
    };
    // The metatable is stored in the registry under meta, which is where pushInt and toInt find
    // it.
    luaL_newmetatable(L, IntKind<T>::meta);
    luaL_register(L, nullptr, meta);
    // __index is a table holding hexstring, so that values support v:hexstring().
    lua_newtable(L);
    lua_pushcfunction(L, intHex<T>);
    lua_setfield(L, -2, "hexstring");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

int openStdint(lua_State* L) {
    registerIntType<int64_t>(L);
    registerIntType<uint64_t>(L);
    const luaL_Reg functions[] = {
        {"i64", intNew<int64_t>}, {"u64", intNew<uint64_t>}, {nullptr, nullptr}};
    luaL_register(L, "stdint", functions);
    return 1;
}

// ---- state set-up ---------------------------------------------------------------

int unmapErrorCode(lua_State* L) {
    // Narrows a status code held as a Lua number to int32_t and returns it as a Lua integer.
    lua_pushinteger(L, lua_Integer(int32_t(luaL_checknumber(L, 1))));
    return 1;
}

// package.preload loader of a precompiled script: undumps it on first require.
int bytecodeLoader(lua_State* L) {
    // The upvalue points at the registered EmbeddedScript, which has to outlive the state.
    auto* script = static_cast<const EmbeddedScript*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (luaL_loadbuffer(L, script->data, script->size, script->fileName) != 0) {
        std::fprintf(stderr, "ERROR: Failed to load \"%s\": %s\n", script->fileName,
                     lua_tostring(L, -1));
        return lua_error(L);
    }
    // Calls the chunk with the module name that require passed, and returns its one result as
    // require expects.
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// Registers one script in package.preload (table at the top of the stack).
bool registerScript(lua_State* L, const EmbeddedScript& script) {
    // A precompiled chunk starts with LUA_SIGNATURE's first byte and is undumped on first require.
    // Source text is compiled now, so syntax errors show up at setup.
    if (script.size > 0 && script.data[0] == LUA_SIGNATURE[0]) {
        lua_pushlightuserdata(L, const_cast<EmbeddedScript*>(&script));
        lua_pushcclosure(L, bytecodeLoader, 1);
    } else if (luaL_loadbuffer(L, script.data, script.size, script.fileName) != 0) {
        std::fprintf(stderr, "ERROR: Failed to load \"%s\": %s\n", script.fileName,
                     lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    // The loader closure or the compiled chunk becomes package.preload[module].
    lua_setfield(L, -2, script.module);
    return true;
}

bool openLibraries(lua_State* L, Result* status) {
    struct Lib {
        const char* name;
        lua_CFunction open;
    };
    // Base is opened with "" as its name. Each open function gets its name as its one argument, as
    // under require.
    static const Lib kLibs[] = {
        {"", luaopen_base},
        {LUA_LOADLIBNAME, luaopen_package},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_DBLIBNAME, luaopen_debug},
        {"lfs", luaopen_lfs},
        {"stdint", openStdint},
        {"cjson", luaopen_cjson},
        {"zuxlatorluautils", openUtils},
    };
    for (const Lib& lib : kLibs) {
        lua_pushcfunction(L, lib.open);
        lua_pushstring(L, lib.name);
        // Each open runs protected, so a library that raises fails setup instead of reaching
        // luaPanic.
        int rc = lua_pcall(L, 1, 1, 0);
        if (rc != 0) {
            luaFail(status, __LINE__, "failed to load lua lib", L, rc,
                    json::ObjectWriter().str("lib", lib.name));
            return false;
        }
        // Only named libraries that return a table are published; base sets its globals itself.
        if (lib.name[0] && lua_istable(L, -1)) {
            // Make the module reachable by require and as a global.
            lua_getglobal(L, "package");
            lua_getfield(L, -1, "loaded");
            lua_pushvalue(L, -3);
            lua_setfield(L, -2, lib.name);
            lua_pop(L, 2);
            lua_getglobal(L, lib.name);
            bool unset = lua_isnil(L, -1);
            lua_pop(L, 1);
            // A global of that name that the library already set is left as it is.
            if (unset) {
                lua_pushvalue(L, -1);
                lua_setglobal(L, lib.name);
            }
        }
        // Pops the library's result, so the stack is balanced after each round.
        lua_pop(L, 1);
    }
    return true;
}

// Works on a partly built xlator too: calloc zeroed L and heap, and deleting a null heap does
// nothing. The state is closed before its heap goes.
void destroyLua(XlatorInterface* self) {
    auto* x = reinterpret_cast<LuaXlator*>(self);
    if (x->L) lua_close(x->L);
    delete x->heap;
    std::free(x);
}

char* copyOut(const char* text, size_t len, AllocateFn allocate, void* ctx, Result* status) {
    // Returns null whenever allocate does; nothing is copied then.
    char* out = static_cast<char*>(allocate(nullptr, len + 1, ctx, status));
    if (!out) return nullptr;
    std::memcpy(out, text, len);
    out[len] = '\0';
    return out;
}

// Registry keys of the sealed globals.
char kOverlayMetaKey;

// After setup, the globals move into a base table and _G becomes an empty proxy: reads go
// to the current run's overlay table, then to the base; writes go to the overlay. Each run
// gets a new overlay, so nothing a translation assigns to a global is seen by the next,
// while the loaded modules (package.loaded lives in the base) are shared.
void sealGlobals(lua_State* L) {
    lua_newtable(L);  // base
    lua_pushnil(L);
    // Copies every global into base with rawset, bypassing metamethods.
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    int base = lua_gettop(L);
    // Empty _G (collect the keys first: the table must not change during lua_next).
    lua_newtable(L);
    int keys = lua_gettop(L);
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_rawseti(L, keys, ++n);
    }
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, keys, i);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pop(L, 1);  // keys
    // The overlays' metatable: {__index = base}.
    lua_pushlightuserdata(L, &kOverlayMetaKey);
    lua_newtable(L);
    lua_pushvalue(L, base);
    lua_setfield(L, -2, "__index");
    // The metatable is kept in the registry under the address of kOverlayMetaKey, a key no script
    // can form.
    lua_rawset(L, LUA_REGISTRYINDEX);
    // _G's metatable, filled by freshGlobals.
    lua_newtable(L);
    // From here on, _G itself stays empty and every lookup goes through its metatable.
    lua_setmetatable(L, LUA_GLOBALSINDEX);
    // Drops base and restores the stack height from before the call. base stays reachable through
    // the registered metatable.
    lua_settop(L, base - 1);
}

// A new overlay for the next run.
void freshGlobals(lua_State* L) {
    // Before sealing this changes nothing. Otherwise _G's metatable is now on the stack.
    if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) return;  // not sealed
    lua_newtable(L);
    lua_pushlightuserdata(L, &kOverlayMetaKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
    // The same overlay becomes both __index and __newindex of _G, so reads find this run's values
    // first and writes land in the overlay.
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "__index");
    lua_setfield(L, -2, "__newindex");
    // Pops _G's metatable. The previous overlay is no longer referenced from it.
    lua_pop(L, 1);
}

// Pushes the message handler and zuxlatorlua_xlator[function]; returns the handler index.
int pushCall(lua_State* L, const char* function) {
    // Each call begins with a new overlay, so globals written by the previous run are gone.
    freshGlobals(L);
    lua_getglobal(L, "zuxlatorlua_errHandler");
    // The handler is taken before the function is pushed, since lua_pcall needs it below the
    // function and its arguments.
    int handler = lua_gettop(L);
    lua_getglobal(L, "zuxlatorlua_xlator");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, function);
    else
        lua_pushnil(L);
    lua_remove(L, -2);
    return handler;
}

char* luaGetStaticDesc(XlatorInterface* self, int32_t code, uint32_t language, AllocateFn allocate,
                       void* ctx, Result* status) {
    lua_State* L = reinterpret_cast<LuaXlator*>(self)->L;
    int top = lua_gettop(L);
    int handler = pushCall(L, "getStaticDesc");
    lua_pushnumber(L, code);
    // The language is passed as two arguments: its low byte, then the next four bits.
    lua_pushnumber(L, language & 0xFF);
    lua_pushnumber(L, (language >> 8) & 0xF);
    int rc = lua_pcall(L, 3, 1, handler);
    char* out = nullptr;
    if (rc != 0) {
        luaFail(status, __LINE__, "failed to get static desc", L, rc);
    } else {
        size_t len = 0;
        // A result that is neither string nor number becomes an empty description; a number comes
        // out as its text.
        const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &len) : "";
        out = copyOut(text, len, allocate, ctx, status);
    }
    // Restores the stack height from entry, dropping the handler, the result or the error message.
    lua_settop(L, top);
    return out;
}

char* luaGetDynamicDesc(XlatorInterface* self, const char* errorContext, uint32_t language,
                        const char* format, AllocateFn allocate, void* ctx, Result* status) {
    lua_State* L = reinterpret_cast<LuaXlator*>(self)->L;
    int top = lua_gettop(L);
    int handler = pushCall(L, "getDynamicDesc");
    // A null context is passed as the empty object.
    lua_pushstring(L, errorContext ? errorContext : "{}");
    lua_pushnumber(L, language & 0xFF);
    lua_pushnumber(L, (language >> 8) & 0xF);
    lua_pushstring(L, format);
    int rc = lua_pcall(L, 4, 1, handler);
    char* out = nullptr;
    if (rc != 0) {
        luaFail(status, __LINE__, "failed to get dynamic desc", L, rc);
    } else if (lua_isnumber(L, -1)) {
        // A number is a status, not a description.
        status->fail(int32_t(lua_tointeger(L, -1)), "(int32_t)lua_tointeger(L, -1)", __FILE__,
                     __LINE__, nullptr, "");
    } else {
        size_t len = 0;
        const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &len) : "";
        out = copyOut(text, len, allocate, ctx, status);
    }
    lua_settop(L, top);
    return out;
}

}  // namespace

// Valid only for pointers returned by createLuaXlatorWith.
lua_State* stateOf(XlatorInterface* xlator) { return reinterpret_cast<LuaXlator*>(xlator)->L; }

XlatorInterface* createLuaXlatorWith(const char* name, const char* registrationInfo,
                                     const EmbeddedScript* scripts, size_t count, Result* status) {
    // calloc zeroes L and heap, so destroyLua can clean up after any failure below.
    auto* x = static_cast<LuaXlator*>(std::calloc(1, sizeof(LuaXlator)));
    if (!x) {
        ZUXLATOR_FAIL(
            *status, kErrMemoryFull, "zuxlatorlua_debug",
            json::ObjectWriter().str("debug", "failed to allocate Session memory").done());
        return nullptr;
    }
    // The first field is the interface's size, followed by the destroy callback and the two
    // description callbacks.
    x->base = {sizeof(XlatorInterface), destroyLua, luaGetStaticDesc, luaGetDynamicDesc};
    x->heap = new (std::nothrow) LuaHeap;
    // The heap is the allocator's user data, so every allocation of this state comes from it.
    x->L = x->heap ? lua_newstate(LuaHeap::allocate, x->heap) : nullptr;
    lua_State* L = x->L;
    // Installed before any other call on the state that could raise outside protection.
    if (L) lua_atpanic(L, luaPanic);
    if (!L) {
        ZUXLATOR_FAIL(*status, kErrMemoryFull, "zuxlatorlua_debug",
                      json::ObjectWriter().str("debug", "failed to create lua state").done());
        destroyLua(&x->base);
        return nullptr;
    }
    if (!openLibraries(L, status)) {
        destroyLua(&x->base);
        return nullptr;
    }

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    bool allRegistered = true;
    for (size_t i = 0; i < count; ++i)
        allRegistered = registerScript(L, scripts[i]) && allRegistered;
    lua_pop(L, 2);
    if (!allRegistered) {
        ZUXLATOR_FAIL(*status, kErrSoftwareFault, "zuxlatorlua_debug",
                      json::ObjectWriter()
                          .str("debug", "failed to add embedded modules to preload table")
                          .done());
        destroyLua(&x->base);
        return nullptr;
    }

    // debug.traceback is the message handler during setup, so setup errors carry a traceback.
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    int handler = lua_gettop(L);
    // require looks "zuxlatorlua" up through package.preload, where the embedded scripts were
    // placed above.
    lua_getglobal(L, "require");
    lua_pushstring(L, "zuxlatorlua");
    int rc = lua_pcall(L, 1, 0, handler);
    if (rc == 0) {
        lua_getglobal(L, "zuxlatorlua_setupEnv");
        lua_pushstring(L, name);
        lua_pushstring(L, registrationInfo);
        rc = lua_pcall(L, 2, 0, handler);
    }
    if (rc != 0) {
        luaFail(status, __LINE__, "lua setupEnv failed", L, rc,
                json::ObjectWriter().str("name", name).str("registrationInfo", registrationInfo));
        destroyLua(&x->base);
        return nullptr;
    }
    // Clears the handler and anything the setup left on the stack.
    lua_settop(L, 0);

    // Defined before sealing, so it lands in the shared base with every other global.
    lua_pushcfunction(L, unmapErrorCode);
    lua_setglobal(L, "zumxl_unmapErrorCode");
    // Sealing comes last. Globals set after it would land in an overlay and vanish at the next
    // call.
    sealGlobals(L);
    // Even code run on the state before the first translation, for example through stateOf, writes
    // to an overlay rather than to _G itself.
    freshGlobals(L);
    return &x->base;
}

}  // namespace zuxlator::lua

namespace zuxlator {

XlatorInterface* createLuaXlator(const char* name, const char* registrationInfo, Result* status) {
    size_t count = 0;
    // The embedded script table and its count come from embeddedScripts.
    const lua::EmbeddedScript* scripts = lua::embeddedScripts(count);
    return lua::createLuaXlatorWith(name, registrationInfo, scripts, count, status);
}

}  // namespace zuxlator
