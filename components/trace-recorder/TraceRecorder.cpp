// The trace recorder: implements the tracing service contract and writes one JSON
// line per traced call to the trace file.
#include <atomic>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZuSpyControl.h"
#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/Export.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "tracing/JsonText.h"
#include "tracing/ZuSpyApi.h"

#define ZUSPY_EXPORT extern "C" TOVAR_EXPORT

namespace {

using iotracetools::appendJsonString;

constexpr int kFormatVersion = 1;
constexpr uint64_t kMagic = 0x5a75537079526563ull;
// Bytes kept per element; longer data are cut and marked "truncated".
constexpr uint64_t kMaxElementBytes = 4096;
// How often the control file is looked at.
constexpr auto kControlPollInterval = std::chrono::milliseconds(200);

struct Element {
    std::string name;
    bool hasName = false;
    uint32_t code = 0;
    uint32_t elementSize = 0;
    uint64_t totalSize = 0;
    std::vector<uint8_t> bytes;
};

struct Record {
    uint64_t magic = kMagic;
    uint64_t seq = 0;
    int32_t traceId = 0;
    std::string function;
    int64_t startNs = 0;      // wall clock, since the epoch
    int64_t startMonoNs = 0;  // monotonic, for the duration
    int64_t durationNs = 0;
    long tid = 0;
    std::vector<Element> params;
    std::vector<Element> returns;
    bool hasStatus = false;
    int32_t status = 0;
    int32_t success = 0;
};

template <class Clock>
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

Record* recordOf(uint64_t cookie) {
    auto* r = reinterpret_cast<Record*>(static_cast<uintptr_t>(cookie));
    return r != nullptr && r->magic == kMagic ? r : nullptr;
}

Element copyElement(const void* data, uint32_t elementSize, uint64_t total, const char* name,
                    uint32_t code) {
    Element e;
    e.hasName = name != nullptr;
    if (name != nullptr) e.name = name;
    e.code = code;
    e.elementSize = elementSize;
    e.totalSize = total;
    if (data != nullptr && total > 0) {
        const auto* p = static_cast<const uint8_t*>(data);
        e.bytes.assign(p, p + (total < kMaxElementBytes ? total : kMaxElementBytes));
    }
    return e;
}

template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void appendNumber(std::string& out, double v) {
    if (std::isfinite(v)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        out += buf;
    } else {
        out += std::isnan(v) ? "\"nan\"" : v > 0 ? "\"inf\"" : "\"-inf\"";
    }
}

void appendInt(std::string& out, int64_t v) { out += std::to_string(v); }

// One value of `size` bytes; `real` for floating point.
bool appendScalar(std::string& out, const uint8_t* p, uint32_t size, bool real, bool isSigned) {
    switch (size) {
        case 1:
            appendInt(out, isSigned ? int64_t{load<int8_t>(p)} : int64_t{load<uint8_t>(p)});
            return true;
        case 2:
            appendInt(out, isSigned ? int64_t{load<int16_t>(p)} : int64_t{load<uint16_t>(p)});
            return true;
        case 4:
            if (real)
                appendNumber(out, load<float>(p));
            else
                appendInt(out, isSigned ? int64_t{load<int32_t>(p)} : int64_t{load<uint32_t>(p)});
            return true;
        case 8:
            if (real)
                appendNumber(out, load<double>(p));
            else
                out += std::to_string(load<int64_t>(p));
            return true;
        default:
            return false;
    }
}

bool isPointerCode(uint32_t code) {
    switch (code) {
        case 2:
        case 4:
        case 8:
        case 14:
        case 20:
        case 22:
        case 24:
        case 36:
        case 98:
            return true;
        default:
            return false;
    }
}

void appendHex(std::string& out, const std::vector<uint8_t>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    out += '"';
}

// "value" (scalar, text or pointer), "values" (array contents) or "hex".
void appendDecoded(std::string& out, const Element& e, bool contents) {
    const auto& b = e.bytes;
    const bool complete = b.size() == e.totalSize;
    const uint32_t code = e.code;
    if (code == iotracetools::kCodeText) {
        out += ",\"value\":";
        appendJsonString(out, reinterpret_cast<const char*>(b.data()), b.size());
        return;
    }
    if (isPointerCode(code) && !contents && e.totalSize == 8 && complete) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "\"0x%" PRIx64 "\"", load<uint64_t>(b.data()));
        out += ",\"value\":";
        out += buf;
        return;
    }
    if (!isPointerCode(code) && complete && e.totalSize == e.elementSize) {
        const bool real = code == iotracetools::kCodeReal64;
        const bool isSigned =
            code != iotracetools::kCodeCount16 && code != iotracetools::kCodeBoolean;
        std::string v;
        if (appendScalar(v, b.data(), e.elementSize, real, isSigned)) {
            out += ",\"value\":";
            out += v;
            return;
        }
    }
    if (contents && code != iotracetools::kCodePointer && e.elementSize > 0 &&
        b.size() % e.elementSize == 0) {
        const bool real = code == iotracetools::kCodeReal64Ptr;
        const bool isSigned = code != iotracetools::kCodeBooleanPtr;
        std::string v = "[";
        bool ok = true;
        for (size_t at = 0; ok && at < b.size(); at += e.elementSize) {
            if (at != 0) v += ',';
            ok = appendScalar(v, b.data() + at, e.elementSize, real, isSigned);
        }
        if (ok) {
            out += ",\"values\":";
            out += v;
            out += ']';
            return;
        }
    }
    out += ",\"hex\":";
    appendHex(out, b);
}

void appendElements(std::string& out, const std::vector<Element>& elements) {
    out += '[';
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        // The second of two elements with the same name and pointer code holds the
        // array contents.
        const bool contents = i > 0 && isPointerCode(e.code) && elements[i - 1].code == e.code &&
                              elements[i - 1].name == e.name && elements[i - 1].totalSize == 8;
        if (i != 0) out += ',';
        out += "{\"name\":";
        if (e.hasName)
            appendJsonString(out, e.name);
        else
            out += "null";
        out += ",\"type\":" + std::to_string(e.code);
        out += ",\"size\":" + std::to_string(e.elementSize);
        out += ",\"total\":" + std::to_string(e.totalSize);
        if (contents) out += ",\"contents\":true";
        appendDecoded(out, e, contents);
        if (e.bytes.size() < e.totalSize && !e.bytes.empty()) out += ",\"truncated\":true";
        out += '}';
    }
    out += ']';
}

std::string formatRecord(const Record& r, long pid) {
    std::string out;
    out.reserve(256);
    out += "{\"v\":" + std::to_string(kFormatVersion);
    out += ",\"seq\":" + std::to_string(r.seq);
    out += ",\"pid\":" + std::to_string(pid);
    out += ",\"tid\":" + std::to_string(r.tid);
    out += ",\"start_ns\":" + std::to_string(r.startNs);
    out += ",\"dur_ns\":" + std::to_string(r.durationNs);
    out += ",\"fn\":";
    appendJsonString(out, r.function);
    out += ",\"id\":" + std::to_string(r.traceId);
    out += ",\"params\":";
    appendElements(out, r.params);
    out += ",\"returns\":";
    appendElements(out, r.returns);
    if (r.hasStatus) {
        out += ",\"status\":" + std::to_string(r.status);
        out += r.success ? ",\"ok\":true" : ",\"ok\":false";
    } else {
        out += ",\"status\":null,\"ok\":null";
    }
    out += "}\n";
    return out;
}

// The notice written before the next record that reaches the file after records were
// dropped: {"v":1,"pid":P,"dropped":N}, with "cut":true when the write that failed left
// part of a line behind (the notice starts a new line after that fragment).
std::string dropNotice(uint64_t dropped, bool cut, long pid) {
    std::string out = cut ? "\n" : "";
    out += "{\"v\":" + std::to_string(kFormatVersion) + ",\"pid\":" + std::to_string(pid) +
           ",\"dropped\":" + std::to_string(dropped);
    if (cut) out += ",\"cut\":true";
    out += "}\n";
    return out;
}

class Recorder {
public:
    // Nothing happens while the library is being loaded: the environment, the trace
    // file and the control file are looked at on the first call into the recorder.
    Recorder() = default;
    ~Recorder() {
        if (poll_) {
            {
                std::lock_guard<std::mutex> lock(poll_->lock);
                poll_->stop = true;
            }
            poll_->wake.notify_all();
        }
        if (poller_.joinable()) poller_.join();
        std::lock_guard<std::mutex> lock(fileLock_);
        __atomic_store_n(&mode_, 0, __ATOMIC_SEQ_CST);
        closeFile();
    }

    // Reads TOVAR_TRACE_FILE and TOVAR_TRACE_CONTROL and starts the control-file poller,
    // once per process.
    void start() {
        std::call_once(started_, [this] {
            if (const auto path = platform::getPathEnv(platform::envnames::kTraceFile);
                path && setFile(path->c_str()) == 0)
                setEnabled(1);
            if (const auto control = platform::getPathEnv(platform::envnames::kTraceControl)) {
                controlPath_ = *control;
                pollControlFile();
                try {
                    poll_ = std::make_shared<PollState>();
                    poller_ = std::thread([this, state = poll_] { pollLoop(*state); });
                } catch (...) {
                    std::fprintf(stderr,
                                 "ZuSpyLog: cannot start watching control file %s; it is read "
                                 "only once\n",
                                 controlPath_.c_str());
                }
            }
        });
    }

    int32_t* modeWord() { return &mode_; }

    int32_t setFile(const char* path) {
        std::lock_guard<std::mutex> lock(fileLock_);
        closeFile();
        if (path == nullptr || path[0] == '\0') {
            __atomic_store_n(&mode_, 0, __ATOMIC_SEQ_CST);
            return 0;
        }
        std::string error;
        if (!file_.open(path, &error)) {
            __atomic_store_n(&mode_, 0, __ATOMIC_SEQ_CST);
            std::fprintf(stderr, "ZuSpyLog: cannot open trace file %s: %s\n", path, error.c_str());
            return -1;
        }
        filePath_ = path;
        return 0;
    }

    int32_t setEnabled(int32_t enabled) {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (enabled != 0 && !file_.isOpen()) return -1;
        __atomic_store_n(&mode_, enabled != 0 ? 1 : 0, __ATOMIC_SEQ_CST);
        return 0;
    }

    int32_t enabled() const { return __atomic_load_n(&mode_, __ATOMIC_SEQ_CST) != 0; }

    uint64_t nextSeq() { return seq_.fetch_add(1, std::memory_order_relaxed) + 1; }

    // One write per record so that concurrent writers never interleave lines. A record
    // that cannot be written is counted; the count reaches the file in a notice ahead of
    // the next record that can be written (or when the file is closed).
    void write(const std::string& line) {
        std::lock_guard<std::mutex> lock(fileLock_);
        if (!file_.isOpen()) return;
        std::string notice, withNotice;
        if (dropped_ > 0 || cut_) {
            notice = dropNotice(dropped_, cut_, pid());
            withNotice = notice + line;
        }
        const std::string& data = notice.empty() ? line : withNotice;
        size_t written = 0;
        std::string error;
        const bool ok = file_.write(data.data(), data.size(), &written, &error);
        if (!notice.empty() && written >= notice.size()) {
            dropped_ = 0;
            cut_ = false;
        }
        if (ok) return;
        ++dropped_;
        if (written > 0 && written != notice.size()) cut_ = true;
        if (!reported_) {
            reported_ = true;
            std::fprintf(stderr,
                         "ZuSpyLog: cannot write to trace file %s: %s; the trace is incomplete "
                         "(records are dropped and counted in the file once writing works "
                         "again)\n",
                         filePath_.c_str(), error.c_str());
        }
    }

    uint64_t dropped() {
        std::lock_guard<std::mutex> lock(fileLock_);
        return dropped_;
    }

private:
    // What the poller waits on. The thread holds a reference of its own: when a
    // Windows process exits, its other threads are ended before this library's
    // destructors run, and destroying a condition variable that an ended thread
    // was waiting on never returns there. The state of such a thread is never freed.
    struct PollState {
        std::mutex lock;
        std::condition_variable wake;
        bool stop = false;
    };

    static long pid() { return static_cast<long>(platform::processId()); }

    // Leaves the count of dropped records in the file when it can; under fileLock_.
    void closeFile() {
        if (file_.isOpen() && (dropped_ > 0 || cut_)) {
            const std::string notice = dropNotice(dropped_, cut_, pid());
            file_.write(notice.data(), notice.size());
        }
        file_.close();
        filePath_.clear();
        dropped_ = 0;
        cut_ = false;
        reported_ = false;
    }

    // The control file holds "on" or "off" (also "1"/"0"); it is read when its
    // modification time or size changes. Other contents are ignored. Only a regular
    // file is read, and opening it never blocks (a FIFO or device is refused), so
    // neither a caller nor the poller can hang on it.
    void pollControlFile() {
        platform::FileStamp stamp;
        if (!platform::fileStamp(controlPath_, stamp)) {
            lastStamp_ = {};
            return;
        }
        if (stamp == lastStamp_) return;
        lastStamp_ = stamp;
        std::string text, error;
        if (!platform::readRegularFile(controlPath_, 64, text, &error)) {
            if (error != controlError_)
                std::fprintf(stderr, "ZuSpyLog: ignoring control file %s: %s\n",
                             controlPath_.c_str(), error.c_str());
            controlError_ = error;
            return;
        }
        controlError_.clear();
        char word[8] = {};
        if (std::sscanf(text.c_str(), "%7s", word) != 1) return;
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::strcmp(word, "on") == 0 || std::strcmp(word, "1") == 0)
            setEnabled(1);
        else if (std::strcmp(word, "off") == 0 || std::strcmp(word, "0") == 0)
            setEnabled(0);
    }

    void pollLoop(PollState& state) {
        std::unique_lock<std::mutex> lock(state.lock);
        while (!state.wake.wait_for(lock, kControlPollInterval, [&state] { return state.stop; })) {
            lock.unlock();
            pollControlFile();
            lock.lock();
        }
    }

    int32_t mode_ = 0;
    std::once_flag started_;
    std::string controlPath_;
    std::string controlError_;  // the last complaint about the control file, said once
    platform::FileStamp lastStamp_;
    std::shared_ptr<PollState> poll_;
    std::thread poller_;
    std::mutex fileLock_;
    platform::AppendFile file_;
    std::string filePath_;
    uint64_t dropped_ = 0;   // records not written since the last notice
    bool cut_ = false;       // a failed write left part of a line in the file
    bool reported_ = false;  // the first failure was said on standard error
    std::atomic<uint64_t> seq_{0};
};

Recorder g_recorder;

}  // namespace

ZUSPY_EXPORT int32_t* ZuSpyModeLocation() {
    g_recorder.start();
    return g_recorder.modeWord();
}

ZUSPY_EXPORT uint64_t ZuSpyGetCookie(int32_t serviceId, int32_t traceId, int32_t flag,
                                     const char* functionName) {
    g_recorder.start();
    if (!g_recorder.enabled()) return 0;
    try {
        auto* r = new Record;
        r->seq = g_recorder.nextSeq();
        r->traceId = traceId;
        if (functionName != nullptr) r->function = functionName;
        r->tid = platform::threadId();
        r->startNs = nowNs<std::chrono::system_clock>();
        r->startMonoNs = nowNs<std::chrono::steady_clock>();
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r));
    } catch (...) {
        return 0;
    }
}

ZUSPY_EXPORT void ZuSpySetParamElementSize_generic(uint64_t cookie, int32_t index, const void* data,
                                                   uint32_t elementSize, uint64_t total,
                                                   const char* name, uint32_t code) {
    if (Record* r = recordOf(cookie)) {
        try {
            r->params.push_back(copyElement(data, elementSize, total, name, code));
        } catch (...) {
        }
    }
}

ZUSPY_EXPORT void ZuSpyEndParams(uint64_t cookie, int32_t count) {}

ZUSPY_EXPORT void ZuSpySetReturnElementSize_generic(uint64_t cookie, int32_t index,
                                                    const void* data, uint32_t elementSize,
                                                    uint64_t total, const char* name,
                                                    uint32_t code) {
    if (Record* r = recordOf(cookie)) {
        try {
            r->returns.push_back(copyElement(data, elementSize, total, name, code));
        } catch (...) {
        }
    }
}

ZUSPY_EXPORT void ZuSpySetFuncReturnElementSize_generic(uint64_t cookie, int32_t index,
                                                        const void* status, uint32_t elementSize,
                                                        uint64_t total, const char* name,
                                                        uint32_t code, int32_t success) {
    Record* r = recordOf(cookie);
    if (r == nullptr || status == nullptr) return;
    r->hasStatus = true;
    std::memcpy(&r->status, status, sizeof r->status);
    r->success = success;
}

ZUSPY_EXPORT void ZuSpyEndReturns(uint64_t* cookie, int32_t count) {
    Record* r = cookie != nullptr ? recordOf(*cookie) : nullptr;
    if (r == nullptr) return;
    r->durationNs = nowNs<std::chrono::steady_clock>() - r->startMonoNs;
    try {
        g_recorder.write(formatRecord(*r, static_cast<long>(platform::processId())));
    } catch (...) {
    }
}

ZUSPY_EXPORT void ZuSpyFreeCookie(uint64_t cookie) {
    if (Record* r = recordOf(cookie)) {
        r->magic = 0;
        delete r;
    }
}

ZUSPY_EXPORT int32_t ZuSpyControl_SetFile(const char* path) {
    g_recorder.start();
    return g_recorder.setFile(path);
}

ZUSPY_EXPORT int32_t ZuSpyControl_SetEnabled(int32_t enabled) {
    g_recorder.start();
    return g_recorder.setEnabled(enabled);
}

ZUSPY_EXPORT int32_t ZuSpyControl_IsEnabled() {
    g_recorder.start();
    return g_recorder.enabled();
}

ZUSPY_EXPORT uint64_t ZuSpyControl_DroppedRecords() {
    g_recorder.start();
    return g_recorder.dropped();
}
