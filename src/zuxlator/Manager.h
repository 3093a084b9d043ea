#pragma once
// Translator manager: one Session per translation, holding the translators it
// uses; mxlate renders a status through them. Local (Lua) translators are kept per
// thread and reused by the next translation of that thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zuxlator/Result.h"
#include "zuxlator/Xlator.h"

namespace zuxlator {

class Session;

// Releases a translator of a session.
class DestroyXlator {
public:
    virtual ~DestroyXlator() = default;
    virtual void release(XlatorInterface* xlator) = 0;
};

class DestroyLocalXlator final : public DestroyXlator {
public:
    void release(XlatorInterface* xlator) override;
};

// Hands a translator of the thread's pool back for the next translation.
class ReturnPooledXlator final : public DestroyXlator {
public:
    void release(XlatorInterface* xlator) override;
};

class DestroyExportedXlator final : public DestroyXlator {
public:
    explicit DestroyExportedXlator(Session& session) : session_(session) {}
    void release(XlatorInterface* xlator) override;

private:
    Session& session_;
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The translator `name`: one already in use, else a local factory's, else
    // one from the external translator library (libzuxlator.so in the system
    // directory). Null with `status` set on failure.
    XlatorInterface* getXlator(const std::string& name, Result& status);

private:
    friend class DestroyExportedXlator;
    struct Entry {
        std::string name;
        XlatorInterface* xlator;
        DestroyXlator* release;
    };
    bool loadExternal(Result& status);

    void* library_ = nullptr;
    Result libraryStatus_;
    bool libraryTried_ = false;
    void* (*createSession_)(Result*) = nullptr;
    void (*destroySession_)(void*) = nullptr;
    XlatorInterface* (*createXlator_)(void*, const char*, Result*, int) = nullptr;
    void (*destroyXlator_)(void*, XlatorInterface*) = nullptr;
    void* externalSession_ = nullptr;
    DestroyLocalXlator destroyLocal_;
    ReturnPooledXlator returnPooled_;
    DestroyExportedXlator destroyExported_;
    std::vector<Entry> xlators_;
};

// Static description of `code` by translator `name` (UTF-8).
bool getStaticDesc(Session& session, int32_t code, const std::string& name, uint32_t language,
                   std::string& desc, Result& status);

// Dynamic description ("json1") of an error context by its translator.
bool getDynamicDesc(Session& session, const std::string& name, const std::string& errorContext,
                    uint32_t language, std::string& desc, Result& status);

namespace json1 {

// Strips leading/trailing CR and LF, indents each line by three spaces per
// depth level and appends an empty line.
class NestedFormatter {
public:
    virtual ~NestedFormatter() = default;
    virtual void format(const std::string& raw, int depth, std::string& out) const = 0;
};

class RawTextFormatter final : public NestedFormatter {
public:
    void format(const std::string& raw, int depth, std::string& out) const override;
};

// Renders the status `code` with `errorContext` (may be empty) into `out` (appended).
void translateErrStatusToRawText(Session& session, const NestedFormatter& formatter, int depth,
                                 int32_t code, const std::string& errorContext, uint32_t language,
                                 uint32_t flags, std::string& out, Result& status);

}  // namespace json1

// The translate call: flag bits 0 static, 1 dynamic, 2 debug, 3 nested errors,
// 30 convert to the language's code page. `text` is replaced.
void mxlate(Session& session, int32_t code, const std::string& errorContext, uint32_t language,
            uint32_t flags, const json1::NestedFormatter& formatter, std::string& text,
            Result& result);

// Convenience: a fresh session and the raw-text formatter.
void translate(int32_t code, const std::string& errorContext, uint32_t language, uint32_t flags,
               std::string& text, Result& result);

}  // namespace zuxlator
