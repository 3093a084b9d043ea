/*
 * Turns an error code and its JSON error context into display text by asking translators for
 * static and dynamic descriptions. A Session finds translators by name in three places, in order:
 * its own entries, then the built-in factories, then an external library loaded at most once per
 * session. Built-in instances are pooled per thread and marked idle, not destroyed, when the
 * session ends. translateErrStatusToRawText picks the translator from the context's "translator"
 * member and renders the static text plus the "dynamic" and "debug" item lists. It hands each
 * block to a NestedFormatter and recurses into "nested_error" one level deeper. mxlate retries
 * with fewer flags whenever a pass fails, then optionally converts the text to the language's code
 * page.
 */
#include "zuxlator/Manager.h"

#include <cstdlib>
#include <cstring>

#include "platform/DynLib.h"
#include "platform/PerThread.h"
#include "platform/SystemDirs.h"
#include "zuerr/Json.h"
#include "zuxlator/Flags.h"
#include "zuxlator/Json.h"
#include "zuxlator/Language.h"

namespace zuxlator {

using miivi::kMxlDebug;
using miivi::kMxlDynamic;
using miivi::kMxlNested;
using miivi::kMxlStatic;
using miivi::kMxlToCodePage;

// ---- translators of a session ------------------------------------------------------

void DestroyLocalXlator::release(XlatorInterface* xlator) {
    // Destroys the translator through its own destroy callback; a null translator or one without
    // the callback is left alone.
    if (xlator && xlator->destroy) xlator->destroy(xlator);
}

namespace {

// The local translators of a thread, made on first use and reused by its later
// translations: setting up a Lua state costs far more than a translation, and each run
// starts with fresh globals. A translator in use is busy; a nested translation on the
// same thread gets one of its own.
struct ThreadXlators {
    // One pooled translator; busy stays true from the moment a Session takes it until
    // ReturnPooledXlator::release marks it idle again.
    struct Slot {
        std::string name;
        XlatorInterface* xlator;
        bool busy;
    };
    std::vector<Slot> slots;
    ThreadXlators() = default;
    ThreadXlators(const ThreadXlators&) = delete;
    ThreadXlators& operator=(const ThreadXlators&) = delete;
    // Destroys every slot's translator whether busy or idle, because the pool owns all of them.
    ~ThreadXlators() {
        for (Slot& s : slots) DestroyLocalXlator().release(s.xlator);
    }
};

// Each thread gets its own pool, so slots are never shared across threads and need no locking.
ThreadXlators& threadXlators() { return platform::perThread<ThreadXlators>(); }

}  // namespace

// Searches only the calling thread's pool. The slot is freed only when the Session is destroyed on
// the thread that acquired it; otherwise it stays busy and later lookups create a new translator.
void ReturnPooledXlator::release(XlatorInterface* xlator) {
    for (ThreadXlators::Slot& s : threadXlators().slots)
        if (s.xlator == xlator) s.busy = false;
}

void DestroyExportedXlator::release(XlatorInterface* xlator) {
    // Skipped when the library's destroy function is absent, which is the case after a failed load
    // because loadExternal clears every pointer.
    if (session_.destroyXlator_) session_.destroyXlator_(session_.externalSession_, xlator);
}

// destroyExported_ keeps a reference to this session so its release can reach the library's
// functions and the external session handle.
Session::Session() : destroyExported_(*this) { xlators_.reserve(4); }

Session::~Session() {
    // Releases the entries before destroying the external session and closing the library, because
    // exported translators are destroyed through a function that lives in that library.
    for (Entry& e : xlators_) e.release->release(e.xlator);
    xlators_.clear();
    if (externalSession_ && destroySession_) destroySession_(externalSession_);
    platform::closeLibrary(library_);
}

bool Session::loadExternal(Result& status) {
    // Only the first call does any work; later calls replay the cached status, so a missing
    // library is reported on each call without retrying the load.
    if (libraryTried_) {
        status.merge(libraryStatus_);
        return library_ != nullptr;
    }
    libraryTried_ = true;
    std::string path =
        platform::systemDirectory() + "/" + platform::libraryFileName("zuxlator.dll");
    std::string error;
    const char* symbol = nullptr;
    library_ = platform::openLibrary(path, &error);
    if (library_) {
        // Records the first symbol that fails to resolve, but still looks up all four, so the
        // error names the earliest missing function.
        auto find = [&](const char* name) {
            void* p = platform::findSymbol(library_, name, &error);
            if (!p && !symbol) symbol = name;
            return p;
        };
        createSession_ =
            reinterpret_cast<decltype(createSession_)>(find("zuxlatormgr_createSession"));
        destroySession_ =
            reinterpret_cast<decltype(destroySession_)>(find("zuxlatormgr_destroySession"));
        createXlator_ = reinterpret_cast<decltype(createXlator_)>(find("zuxlatormgr_createXlator"));
        destroyXlator_ =
            reinterpret_cast<decltype(destroyXlator_)>(find("zuxlatormgr_destroyXlator"));
    }
    // Either failure builds the same report: a "zuxlator_debug" object with the path, the symbol
    // if any, and the loader error nested as raw JSON under "internal_error".
    if (!library_ || symbol) {
        std::string internal =
            json::ObjectWriter().str("api", "dlfcn").num("code", 0).str("string", error).done();
        json::ObjectWriter debug;
        debug
            .str("debug", library_ ? "failed to find translator library function"
                                   : "failed to load translator library")
            .str("path", path);
        if (symbol) debug.str("symbol", symbol);
        ZUXLATOR_FAIL(libraryStatus_, kErrInvalidParameter, "zuxlator_debug",
                      debug.raw("internal_error", internal).done());
    } else {
        externalSession_ = createSession_(&libraryStatus_);
        // A null session with no error from the library would otherwise look like success, so it
        // is turned into a resource-not-found error.
        if (!externalSession_ && !libraryStatus_.isError())
            ZUXLATOR_FAIL(
                libraryStatus_, kErrResourceNotFound, "zuxlator_debug",
                json::ObjectWriter().str("debug", "zuxlatormgr_createSession failed").done());
    }
    // Any error unloads the library and nulls every function pointer, so no later call (including
    // the destructor) reaches into a closed library.
    if (libraryStatus_.isError()) {
        platform::closeLibrary(library_);
        library_ = nullptr;
        createSession_ = nullptr;
        destroySession_ = nullptr;
        createXlator_ = nullptr;
        destroyXlator_ = nullptr;
        externalSession_ = nullptr;
    }
    status.merge(libraryStatus_);
    return library_ != nullptr;
}

XlatorInterface* Session::getXlator(const std::string& name, Result& status) {
    // A name is resolved once per session, so repeated lookups return the same instance and take
    // at most one pool slot.
    for (const Entry& e : xlators_)
        if (e.name == name) return e.xlator;

    size_t count = 0;
    const TranslatorFactoryEntry* factories = localTranslators(count);
    for (size_t i = 0; i < count; ++i) {
        if (name != factories[i].name) continue;
        ThreadXlators& pool = threadXlators();
        // Reuses an idle translator of the same name. When all of them are busy, for example
        // during a nested translation on this thread, a new one is created and the pool grows by
        // one slot.
        for (ThreadXlators::Slot& slot : pool.slots) {
            if (slot.busy || slot.name != name) continue;
            slot.busy = true;
            xlators_.push_back({name, slot.xlator, &returnPooled_});
            return slot.xlator;
        }
        Result created;
        XlatorInterface* x =
            factories[i].factory(factories[i].name, factories[i].registrationInfo, &created);
        // A translator returned together with an error is destroyed rather than pooled, and a null
        // result without an error still gets one, so callers can rely on status whenever nullptr
        // comes back.
        if (!x || created.isError()) {
            if (x) destroyLocal_.release(x);
            if (!created.isError())
                ZUXLATOR_FAIL(created, kErrResourceNotFound, "zuxlator_debug",
                              json::ObjectWriter()
                                  .str("debug", "translator factory failed")
                                  .str("xlatorName", name)
                                  .done());
            status.merge(created);
            return nullptr;
        }
        pool.slots.push_back({name, x, true});
        xlators_.push_back({name, x, &returnPooled_});
        return x;
    }

    // Names that no built-in factory claims go to the external library, which is loaded at this
    // point on first need.
    if (!loadExternal(status)) return nullptr;
    Result created;
    XlatorInterface* x = createXlator_(externalSession_, name.c_str(), &created, 0);
    if (!x || created.isError()) {
        if (!created.isError())
            ZUXLATOR_FAIL(created, kErrResourceNotFound, "zuxlator_debug",
                          json::ObjectWriter()
                              .str("debug", "missing translator key")
                              .str("xlatorName", name)
                              .done());
        status.merge(created);
        return nullptr;
    }
    xlators_.push_back({name, x, &destroyExported_});
    return x;
}

// Realloc-style allocator passed to translators. A size of 0 frees `old` and returns null, any
// other size grows or shrinks the block, and a failed realloc leaves `old` valid and records a
// memory-full error.
void* heapAllocate(void* old, size_t size, void*, Result* status) {
    if (size == 0) {
        std::free(old);
        return nullptr;
    }
    void* p = std::realloc(old, size);
    if (!p)
        ZUXLATOR_FAIL(*status, kErrMemoryFull, "zuxlator_debug",
                      json::ObjectWriter().str("debug", "realloc failed").done());
    return p;
}

namespace {

// Copies the translator's text and frees it, since it was allocated through heapAllocate; a null
// pointer yields "".
std::string takeText(char* text) {
    std::string s = text ? text : "";
    std::free(text);
    return s;
}

}  // namespace

bool getStaticDesc(Session& session, int32_t code, const std::string& name, uint32_t language,
                   std::string& desc, Result& status) {
    XlatorInterface* x = session.getXlator(name, status);
    if (!x) return false;
    if (!x->getStaticDesc) {
        ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                      json::ObjectWriter()
                          .str("debug", "xlator doesn't support getStaticDesc")
                          .str("xlatorName", name)
                          .done());
        return false;
    }
    // The returned text belongs to the caller and is freed by takeText; a null return is treated
    // as "no description", with status holding whatever the translator recorded.
    char* text = x->getStaticDesc(x, code, language, heapAllocate, nullptr, &status);
    if (!text) return false;
    desc = takeText(text);
    return true;
}

bool getDynamicDesc(Session& session, const std::string& name, const std::string& errorContext,
                    uint32_t language, std::string& desc, Result& status) {
    XlatorInterface* x = session.getXlator(name, status);
    if (!x) return false;
    if (!x->getDynamicDesc) {
        ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                      json::ObjectWriter()
                          .str("debug", "xlator doesn't support getDynamicDesc")
                          .str("xlatorName", name)
                          .done());
        return false;
    }
    // Requests the "json1" format, whose object layout renderItems parses.
    char* text = x->getDynamicDesc(x, errorContext.c_str(), language, "json1", heapAllocate,
                                   nullptr, &status);
    if (!text) return false;
    desc = takeText(text);
    return true;
}

// ---- rendering ------------------------------------------------------------------------

namespace json1 {

namespace {

// Trims only line breaks at both ends, not spaces: "\r\n  abc\n" becomes "  abc".
void stripCrLf(std::string& s) {
    size_t b = 0;
    while (b < s.size() && (s[b] == '\r' || s[b] == '\n')) ++b;
    size_t e = s.size();
    while (e > b && (s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    s = s.substr(b, e - b);
}

// Always returns false so a caller can write `return invalid(...)`. The line argument lets the
// reported position be the caller's line rather than this one.
bool invalid(Result& status, int line, const char* key, const char* message) {
    status.fail(kErrInvalidParameter, errorConstantOf(kErrInvalidParameter), __FILE__, line,
                "zuxlator_debug", json::ObjectWriter().str(key, message).done());
    return false;
}

// The descriptions and contexts are read in place with the error model's reader; the
// positions below point at a value (after any whitespace) inside a text it validated.

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An empty Lua table encodes as {}; it stands for an empty array here.
bool isEmptyObject(const char* v) {
    if (*v != '{') return false;
    ++v;
    while (isBlank(*v)) ++v;
    return *v == '}';
}

// Matches on the four-byte prefix only; in validated JSON a value starting "null" is the literal
// null.
bool isNull(const char* v) { return std::strncmp(v, "null", 4) == 0; }

const char* skipBlank(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

// Readers for a text the error model's reader has validated (endOf): values are skipped
// by their brackets and quotes alone, and every member is visited once.

// p on a string's opening quote; the position after its closing quote.
const char* skipCheckedString(const char* p) {
    for (++p;; p += 2) {  // past an escape's backslash and the byte after it
        p = zuerr::plainRunEnd(p);
        if (*p == '"') return p + 1;
    }
}

// The end of the value at v.
const char* skipChecked(const char* v) {
    // Brackets inside strings are stepped over whole, so `["]"]` ends after its real closing
    // bracket. A scalar runs until the next delimiter or blank.
    if (*v == '"') return skipCheckedString(v);
    if (*v == '{' || *v == '[') {
        int depth = 0;
        for (;;) {
            const char c = *v;
            if (c == '"') {
                v = skipCheckedString(v);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return v + 1;
            ++v;
        }
    }
    while (*v != ',' && *v != '}' && *v != ']' && *v != '\0' && !isBlank(*v)) ++v;
    return v;
}

// Whether the member name at p (on its quote) is `name` once unescaped.
bool nameIs(const char* p, const char* name) {
    // Fast path: compares raw bytes until a quote or backslash. A name ending exactly at the
    // closing quote matches; any other stop except a backslash is a mismatch. Only escaped names
    // pay for a full unescape.
    const char* q = p + 1;
    const char* n = name;
    while (*q != '"' && *q != '\\' && *n != '\0' && *q == *n) ++q, ++n;
    if (*q == '"') return *n == '\0';
    if (*q != '\\') return false;
    std::string unescaped;
    return zuerr::readString(p, unescaped) && unescaped == name;
}

// Calls visit(name position, value position) for each member of the object at obj, in
// order, until it returns false.
template <typename Visit>
void forEachMember(const char* obj, Visit visit) {
    // Assumes validated text: after each member it stops at the first byte that is not a comma,
    // which for a valid object is the closing brace.
    const char* p = skipBlank(obj + 1);
    while (*p == '"') {
        const char* name = p;
        p = skipBlank(skipBlank(skipCheckedString(p)) + 1);  // past ':'
        if (!visit(name, p)) return;
        p = skipBlank(skipChecked(p));
        if (*p != ',') return;
        p = skipBlank(p + 1);
    }
}

// The value of the first member `name` of the object at obj, or null.
const char* memberOf(const char* obj, const char* name) {
    const char* found = nullptr;
    // Stops at the first match, so with duplicate names the earliest one wins. The result points
    // into the original text rather than a copy.
    forEachMember(obj, [&](const char* n, const char* v) {
        if (nameIs(n, name)) found = v;
        return found == nullptr;
    });
    return found;
}

// Calls visit(element position) for each element of the array at arr until it returns
// false.
template <typename Visit>
void forEachElement(const char* arr, Visit visit) {
    const char* p = skipBlank(arr + 1);
    while (*p != ']') {
        if (!visit(p)) return;
        p = skipBlank(skipChecked(p));
        if (*p == ',') p = skipBlank(p + 1);
    }
}

// Appends the string at v (on its quote), unescaped.
void appendStringAt(const char* v, std::string& out) {
    // Without escapes the bytes between the quotes are copied directly. Otherwise the string is
    // unescaped, and nothing is appended if that fails.
    const char* q = zuerr::plainRunEnd(v + 1);
    if (*q == '"') {
        out.append(v + 1, size_t(q - v - 1));
        return;
    }
    std::string text;
    if (zuerr::readString(v, text)) out += text;
}

// The string at v, or "" when v is absent or not a string.
std::string stringAt(const char* v) {
    std::string text;
    if (v != nullptr && *v == '"') appendStringAt(v, text);
    return text;
}

// Renders the items array at `items` (a member value of a validated description).
bool renderItems(const char* items, std::string& out, Result& status) {
    // A missing list or an empty Lua table renders nothing and counts as success.
    if (!items || isEmptyObject(items)) return true;
    if (*items != '[')
        return invalid(status, __LINE__, "debug",
                       "json1 dynamic object invalid. each array item must be an object");
    bool ok = true;
    forEachElement(items, [&](const char* item) {
        if (*item != '{') {
            ok = invalid(status, __LINE__, "debug",
                         "json1 dynamic object invalid. each array item must be an object");
            return false;
        }
        const char *type = nullptr, *key = nullptr, *value = nullptr;
        // Keeps the first "type", "key" and "value" of each item; later duplicates are ignored.
        forEachMember(item, [&](const char* n, const char* v) {
            if (!type && nameIs(n, "type"))
                type = v;
            else if (!key && nameIs(n, "key"))
                key = v;
            else if (!value && nameIs(n, "value"))
                value = v;
            return true;
        });
        // Every item except an "elaboration" starts a new line, so elaborations continue the
        // previous line.
        const bool elaboration = type != nullptr && *type == '"' && stringAt(type) == "elaboration";
        if (!elaboration) out += "\n";
        if (key != nullptr && *key == '"') {
            const size_t at = out.size();
            appendStringAt(key, out);
            // The separator is added only when the key added text, so an empty key gives no stray
            // ": ".
            if (out.size() != at) out += ": ";
        }
        // An item without a value, or with null or {}, still shows its key (if any) and is not an
        // error.
        if (!value || isNull(value) || isEmptyObject(value)) return true;
        if (*value == '"') {
            appendStringAt(value, out);
        } else if (*value == '[') {
            bool first = true;
            // Array values are joined with ", ": {"key":"path","value":["a","b"]} renders as
            // "\npath: a, b". Any non-string element stops rendering with an error.
            forEachElement(value, [&](const char* e) {
                if (*e != '"') {
                    ok = invalid(status, __LINE__, "debug",
                                 "json1 dynamic object invalid. value can only be string");
                    return false;
                }
                if (!first) out += ", ";
                first = false;
                appendStringAt(e, out);
                return true;
            });
            return ok;
        } else {
            ok = invalid(status, __LINE__, "debug",
                         "json1 dynamic object invalid. something's wrong with value item");
            return false;
        }
        return true;
    });
    return ok;
}

}  // namespace

void RawTextFormatter::format(const std::string& raw, int depth, std::string& out) const {
    std::string text = raw;
    stripCrLf(text);
    // Three spaces per level, and a negative depth counts as 0: depth 2 gives a six-space margin.
    std::string indent(size_t(depth > 0 ? depth : 0) * 3, ' ');
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        out += indent;  // blank lines too, so a nested block keeps its margin
        // The copied range includes the '\n', so "a\nb" at depth 1 becomes "   a\n   b"; the loop
        // ends after the last line, which has no newline.
        out.append(text, start, nl == std::string::npos ? std::string::npos : nl - start + 1);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // Each block ends with a blank line; the outermost call trims the final one.
    out += "\n\n";
}

void translateErrStatusToRawText(Session& session, const NestedFormatter& formatter, int depth,
                                 int32_t code, const std::string& errorContext, uint32_t language,
                                 uint32_t flags, std::string& out, Result& status) {
    // The context is read in place: only nested errors need it as a tree.
    const char* contextText = errorContext.c_str();
    const char* open = contextText;
    while (*open == ' ' || *open == '\t' || *open == '\r' || *open == '\n') ++open;
    // The context is used only if its first non-blank byte is '{' and zuerr::endOf accepts the
    // text. Otherwise the default translator is used and the nested errors are not read.
    const bool haveContext =
        !errorContext.empty() && *open == '{' && zuerr::endOf(contextText) != nullptr;
    std::string name = kDefaultXlatorName;
    if (haveContext) {
        std::string translator = stringAt(memberOf(open, "translator"));
        if (!translator.empty()) name = translator;
    }

    std::string staticDesc, dynamicDesc;
    bool haveStatic = false, haveDynamic = false;
    if (flags & kMxlStatic)
        haveStatic = getStaticDesc(session, code, name, language, staticDesc, status);
    // The default translator is never asked for a dynamic description, so an error without a
    // "translator" member shows only static text.
    if ((flags & (kMxlDynamic | kMxlDebug)) && name != kDefaultXlatorName)
        haveDynamic = getDynamicDesc(session, name, haveContext ? errorContext : "{}", language,
                                     dynamicDesc, status);

    std::string raw;
    if ((flags & kMxlStatic) && haveStatic) raw += staticDesc + "\n";
    if (haveDynamic && (flags & (kMxlDynamic | kMxlDebug))) {
        // One object, read to its end (an array or trailing text is not a description).
        const char* d = dynamicDesc.c_str();
        while (isBlank(*d)) ++d;
        // The text is read through c_str(), so an embedded NUL would hide whatever follows it from
        // the check. Such text is rejected instead.
        if (*d != '{' || zuerr::endOf(d) == nullptr ||
            dynamicDesc.find('\0') != std::string::npos) {
            invalid(status, __LINE__, "debug", "json1 dynamic object invalid");
        } else {
            // The newline after the dynamic items is added only when they rendered successfully.
            if ((flags & kMxlDynamic) && renderItems(memberOf(d, "dynamic"), raw, status))
                raw += "\n";
            if (flags & kMxlDebug) renderItems(memberOf(d, "debug"), raw, status);
        }
    }
    formatter.format(raw, depth, out);

    const char* nested =
        (flags & kMxlNested) && haveContext ? memberOf(open, "nested_error") : nullptr;
    if (nested != nullptr) {
        // Nested errors: everything but the debug items, unless the outer error shows them.
        uint32_t nestedFlags = kMxlStatic | kMxlDynamic | kMxlNested | (flags & kMxlDebug);
        auto renderNested = [&](const char* n) {
            int32_t nestedCode = int32_t(json::integerAt(memberOf(n, "code")));
            // The nested object's own text becomes its context for the recursive call, which
            // indents it one level deeper and reads its own "translator".
            const char* end = skipChecked(n);
            translateErrStatusToRawText(session, formatter, depth + 1, nestedCode,
                                        std::string(n, size_t(end - n)), language, nestedFlags, out,
                                        status);
        };
        if (*nested == '{') {
            renderNested(nested);
        } else if (*nested == '[') {
            // Each array element is rendered in order, and a non-object element stops the
            // remaining ones.
            forEachElement(nested, [&](const char* n) {
                if (*n != '{') {
                    invalid(status, __LINE__, "translateErrStatusToFormattedText",
                            "nested_error contains invalid json type on one of the element");
                    return false;
                }
                renderNested(n);
                return true;
            });
        } else {
            invalid(status, __LINE__, "translateErrStatusToFormattedText",
                    "nested_error contains invalid json type");
        }
    }
    // Only the outermost call trims, removing the trailing blank line of the last block while
    // keeping the separators between blocks.
    if (depth == 0) stripCrLf(out);
}

}  // namespace json1

void mxlate(Session& session, int32_t code, const std::string& errorContext, uint32_t language,
            uint32_t flags, const json1::NestedFormatter& formatter, std::string& text,
            Result& result) {
    text.clear();
    // Code 0 produces empty text. An error already in result also leaves text empty and is not
    // overwritten.
    if (code == 0 || result.isError()) return;

    std::string raw;
    json1::translateErrStatusToRawText(session, formatter, 0, code, errorContext, language, flags,
                                       raw, result);
    // First fallback: drop the nested errors, which removes any failure coming from a nested
    // context.
    if (result.isError() && (flags & kMxlNested)) {
        result.clear();
        raw.clear();
        json1::translateErrStatusToRawText(session, formatter, 0, code, errorContext, language,
                                           flags & ~uint32_t(kMxlNested), raw, result);
    }
    // Second fallback: static text only, from the translator named in the context.
    if (result.isError() && (flags & kMxlStatic)) {
        result.clear();
        raw.clear();
        json1::translateErrStatusToRawText(session, formatter, 0, code, errorContext, language,
                                           kMxlStatic, raw, result);
    }
    if (result.isError() && (flags & kMxlStatic)) {
        result.clear();
        raw.clear();
        // Last fallback: a context without a "translator" member, so the default translator
        // supplies the static text.
        std::string bare = json::ObjectWriter()
                               .str("error_constant", "statusin.code")
                               .str("file", __FILE__)
                               .num("line", __LINE__)
                               .str("component", "Tovar")
                               .done();
        json1::translateErrStatusToRawText(session, formatter, 0, code, bare, language, kMxlStatic,
                                           raw, result);
    }

    if (flags & kMxlToCodePage) {
        std::string converted;
        // When conversion fails, text stays empty from the clear above, and only the error context
        // is shown below.
        if (utf8ToMbs(language, raw, converted, result)) text = converted;
    } else {
        text = raw;
    }
    // Any remaining error is shown after the translation, separated by a blank line.
    if (result.isError()) {
        if (!text.empty()) text += "\n\n";
        text += result.context;
    }
}

void translate(int32_t code, const std::string& errorContext, uint32_t language, uint32_t flags,
               std::string& text, Result& result) {
    // A one-shot session: when it ends, pooled translators return to this thread's pool and
    // exported ones are destroyed.
    Session session;
    json1::RawTextFormatter formatter;
    mxlate(session, code, errorContext, language, flags, formatter, text, result);
}

}  // namespace zuxlator
