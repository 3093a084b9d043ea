// Slot layout and forwarding of the generated function tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Tovar/dvlgen/PluginTables.h"

namespace {

// Logical virtual slot of a member function: slot 0 is the destructor (which
// takes two vtable entries in the Itanium C++ ABI), then declaration order.
template <typename C, typename F>
std::ptrdiff_t slotOf(F C::*member) {
    // Rep copies the Itanium layout of a pointer to member function. For a virtual function, ptr
    // holds the vtable byte offset plus 1, and adj holds the this-adjustment, which is not used
    // here.
    struct Rep {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    };
    static_assert(sizeof(member) == sizeof(Rep), "Itanium member pointer");
    Rep rep;
    std::memcpy(&rep, &member, sizeof rep);
    // A non-virtual member pointer holds a function address, which is even, so a clear low bit
    // means the function is not virtual.
    if ((rep.ptr & 1) == 0) {
        return -1;  // not virtual
    }
    // Worked example with 8-byte pointers: vtable offset 24 gives ptr 25, and (25 - 1) / 8 = entry
    // 3. Subtracting the destructor's second entry gives logical slot 2. This holds only while the
    // destructor is the first virtual declared.
    return static_cast<std::ptrdiff_t>((rep.ptr - 1) / sizeof(void*)) - 1;
}

// One row per table entry. It holds the logical slots of the entry's isSupported_ and call
// functions, and the name the table itself stores at that index.
struct Slot {
    std::string table;
    int index;
    std::string name;
    std::ptrdiff_t isSupported;
    std::ptrdiff_t call;
    const char* declaredName;
};

// The entries header expands TOVAR_PLUGIN_ENTRY once per entry, so the vector lists every entry of
// every table in header order. Void entries use the same expansion.
std::vector<Slot> allSlots() {
    std::vector<Slot> slots;
#define TOVAR_PLUGIN_ENTRY(table, index, Name, params, args)                              \
    slots.push_back({#table, index, #Name, slotOf(&table##Interface::isSupported_##Name), \
                     slotOf(&table##Interface::Name), table::kEntryNames[index]});
#define TOVAR_PLUGIN_ENTRY_VOID TOVAR_PLUGIN_ENTRY
#include "Tovar/dvlgen/TovarPluginEntries.h"
    return slots;
}

// The destructor takes slot 0, so entry k of a table owns slots 2k+1 (isSupported_) and 2k+2 (the
// call). For example, index 47 gives slots 95 and 96. counts[s.table]++ also requires each table's
// indexes to run 0, 1, 2… without gaps or repeats.
TEST(PluginTables, EveryEntryHasSlots2kPlus1And2kPlus2) {
    std::map<std::string, int> counts;
    for (const Slot& s : allSlots()) {
        SCOPED_TRACE(s.table + "::" + s.name);
        EXPECT_EQ(s.isSupported, 2 * s.index + 1);
        EXPECT_EQ(s.call, 2 * s.index + 2);
        EXPECT_EQ(s.name, s.declaredName);
        EXPECT_EQ(s.index, counts[s.table]++);
    }
    // These per-table totals must be updated whenever the entries header gains or loses an entry.
    const std::map<std::string, int> expected = {
        {"TovarWrapper", 151},  {"TovarPrivateWrapper", 16},     {"TovarObsoleteWrapper", 17},
        {"TovarFDWrapper", 11}, {"TovarInternalIviWrapper", 11}, {"setFDRTTLSWrapper", 1}};
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(TovarWrapper::kEntryCount, 151u);
    EXPECT_EQ(setFDRTTLSWrapper::kEntryCount, 1u);
}

TEST(PluginTables, KnownSlotsAndPluginAccessors) {
    EXPECT_EQ(slotOf(&TovarWrapperInterface::isSupported_ConfigureSampleRate), 95);
    EXPECT_EQ(slotOf(&TovarWrapperInterface::ConfigureSampleRate), 96);
    // Slot 302 is 2·150+2, so ResetAttribute is index 150, the last of the 151 main entries.
    EXPECT_EQ(slotOf(&TovarWrapperInterface::ResetAttribute), 302);
    EXPECT_EQ(slotOf(&TovarPrivateWrapperInterface::SetCloseFunctionPointer), 32);
    EXPECT_EQ(slotOf(&TovarFDWrapperInterface::WriteNamedWaveformComplexF64), 22);
    // The Plugin getters sit in the five slots right after the destructor, in declaration order.
    EXPECT_EQ(slotOf(&Plugin::getTovarWrapper), 1);
    EXPECT_EQ(slotOf(&Plugin::getPrivateWrapper), 2);
    EXPECT_EQ(slotOf(&Plugin::getObsoleteWrapper), 3);
    EXPECT_EQ(slotOf(&Plugin::getFDWrapper), 4);
    EXPECT_EQ(slotOf(&Plugin::getInternalIviWrapper), 5);
}

// This namespace-scope object starts zeroed, and the fakes below fill it so the test can compare
// what arrived. Only fakeSetTLS counts calls.
struct Received {
    ViSession vi;
    std::string channel;
    ViInt32 size;
    ViReal64* coefficients;
    ViInt32* read;
    ViInt64 value64;
    ViBoolean flag;
    ViUInt32 index;
    int calls;
} received;

extern "C" ViStatus fakeGetFIR(ViSession vi, ViConstString channelName, ViInt32 arraySize,
                               ViReal64 coefficients[], ViInt32* numberOfCoefficientsRead) {
    received.vi = vi;
    received.channel = channelName;
    received.size = arraySize;
    received.coefficients = coefficients;
    received.read = numberOfCoefficientsRead;
    *numberOfCoefficientsRead = 2;
    return 0x3FFA0001;  // a warning passes through unchanged
}

extern "C" ViStatus fakeSetInt64(ViSession vi, ViConstString, ViAttr, ViInt64 value) {
    received.vi = vi;
    received.value64 = value;
    // A negative error code is also returned as is, to show errors pass through like warnings.
    return -1074118638;
}

extern "C" ViStatus fakeConfigureSampleClockOutputEnabled(ViSession vi, ViBoolean enabled) {
    received.vi = vi;
    received.flag = enabled;
    return 0;
}

extern "C" void fakeSetTLS(ViUInt32 index) {
    received.index = index;
    ++received.calls;
}

TEST(PluginTables, CallsForwardArgumentsAndResultUnchanged) {
    TovarWrapper main;
    TovarInternalIviWrapper internal;
    setFDRTTLSWrapper tls;
    // Index 119 is GetFIRFilterCoefficients and index 132 is SetAttributeViInt64 in the main
    // table. Entries that are not assigned stay unsupported, as the reset and GetAttributeViInt64
    // checks below show.
    main.entryAddresses()[119] = reinterpret_cast<void*>(&fakeGetFIR);
    main.entryAddresses()[132] = reinterpret_cast<void*>(&fakeSetInt64);
    internal.entryAddresses()[0] = reinterpret_cast<void*>(&fakeConfigureSampleClockOutputEnabled);
    tls.entryAddresses()[0] = reinterpret_cast<void*>(&fakeSetTLS);

    TovarWrapperInterface& m = main;
    EXPECT_TRUE(m.isSupported_GetFIRFilterCoefficients());
    EXPECT_TRUE(m.isSupported_SetAttributeViInt64());
    EXPECT_FALSE(m.isSupported_reset());
    EXPECT_FALSE(m.isSupported_GetAttributeViInt64());

    ViReal64 coefficients[4] = {};
    ViInt32 read = 0;
    EXPECT_EQ(m.GetFIRFilterCoefficients(0x80000001u, "ch1", 4, coefficients, &read), 0x3FFA0001);
    EXPECT_EQ(received.vi, 0x80000001u);
    EXPECT_EQ(received.channel, "ch1");
    EXPECT_EQ(received.size, 4);
    EXPECT_EQ(received.coefficients, coefficients);
    EXPECT_EQ(received.read, &read);
    EXPECT_EQ(read, 2);

    // The value is negative and needs more than 32 bits, so a narrowing or sign change on the way
    // through would show.
    EXPECT_EQ(m.SetAttributeViInt64(7, "", 1150409, INT64_C(-81985529216486896)), -1074118638);
    EXPECT_EQ(received.value64, INT64_C(-81985529216486896));

    TovarInternalIviWrapperInterface& i = internal;
    // 0xFFFF is a nonzero ViBoolean other than VI_TRUE. It must arrive as 0xFFFF, not be turned
    // into 1.
    EXPECT_EQ(i.ConfigureSampleClockOutputEnabled(9, 0xFFFF), 0);
    EXPECT_EQ(received.flag, 0xFFFF);

    setFDRTTLSWrapperInterface& t = tls;
    ASSERT_TRUE(t.isSupported_SetFDRTTLSIndex());
    t.SetFDRTTLSIndex(0xFFFFFFFFu);
    EXPECT_EQ(received.index, 0xFFFFFFFFu);
    EXPECT_EQ(received.calls, 1);
}

// A Plugin double built with the protected constructor has no entry at all.
class EmptyPlugin : public Plugin {
public:
    // A public default constructor lets the test reach Plugin's protected one.
    EmptyPlugin() = default;
};

// Each getter still returns a table object that can be dereferenced, and that object reports every
// entry as unsupported.
TEST(PluginTables, DefaultBuiltPluginSupportsNothing) {
    EmptyPlugin plugin;
    EXPECT_FALSE(plugin.getTovarWrapper()->isSupported_init());
    EXPECT_FALSE(plugin.getPrivateWrapper()->isSupported_SetCloseFunctionPointer());
    EXPECT_FALSE(plugin.getFDWrapper()->isSupported_GetError());
    EXPECT_FALSE(plugin.getInternalIviWrapper()->isSupported_DisableAllSparseMarkers());
    EXPECT_FALSE(plugin.getObsoleteWrapper()->isSupported_CalAdjustCalADC());
}

}  // namespace
