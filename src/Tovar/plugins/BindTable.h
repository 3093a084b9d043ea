#pragma once
// Binds the entries of one function table by export name.

#include <cstddef>

#include "Tovar/plugins/PluginFactory.h"
#include "zudynlib/dynload.h"
#include "zuerr/Status.h"

namespace Tovar {

// Looks up every entry of table as prefix + base name. Entries the library
// does not export stay null and never stop the binding; status receives the
// first failed lookup (merging rule). Binds nothing when status already
// holds an error.
template <typename Table>
void bindTable(zudynlib::Handle library, Table& table, zuerr::Status& status, const char* prefix) {
    if (status.code() < 0) {
        return;
    }
    void** entries = table.entryAddresses();
    for (std::size_t i = 0; i < Table::kEntryCount; ++i) {
        char name[256];
        exportName(name, sizeof name, prefix ? prefix : "", Table::kEntryNames[i]);
        zuerr::Status lookup;
        entries[i] = zudynlib::getSymbol(library, name, lookup);
        if (lookup.code() != 0) {
            status.takeFrom(lookup);
        }
    }
}

}  // namespace Tovar
