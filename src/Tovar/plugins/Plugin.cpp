/*
 * Builds a Plugin by binding its six function tables from an already loaded library, each under
 * its own export prefix, and gathers what the bindings report into the caller's single status.
 */
#include "Tovar/dvlgen/PluginTables.h"

#include "Tovar/plugins/BindTable.h"
#include "zuerr/Status.h"

namespace {

// Binds one table with a status of its own and merges that into status.
template <typename Table>
void bindInto(void* library, Table& table, zuerr::Status& status, const char* prefix) {
    // Each table binds into a status of its own, and only a non-zero result is handed on, so a
    // table that binds cleanly leaves untouched whatever earlier tables put into status.
    zuerr::Status own;
    Tovar::bindTable(library, table, own, prefix);
    if (own.code() != 0) {
        status.takeFrom(own);
    }
}

}  // namespace

Plugin::Plugin(void* library, const char* mainPrefix, const char* privatePrefix,
               const char* obsoletePrefix, const char* fdPrefix, const char* internalIviPrefix,
               zuerr::Status& status) {
    bindInto(library, tovarWrapper_, status, mainPrefix);
    bindInto(library, tovarPrivateWrapper_, status, privatePrefix);
    bindInto(library, tovarObsoleteWrapper_, status, obsoletePrefix);
    bindInto(library, tovarFDWrapper_, status, fdPrefix);
    bindInto(library, tovarInternalIviWrapper_, status, internalIviPrefix);
    bindInto(library, setFDRTTLSWrapper_, status, "");
    // The index is set only when the library exports that entry; its value has all 32 bits set.
    if (setFDRTTLSWrapper_.isSupported_SetFDRTTLSIndex()) {
        setFDRTTLSWrapper_.SetFDRTTLSIndex(0xFFFFFFFFu);
    }
}
