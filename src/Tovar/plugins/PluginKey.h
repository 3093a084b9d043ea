#pragma once
// Key of a back-end plug-in library.

#include <cstdint>

namespace Tovar {

enum class PluginKey : int32_t {
    kMainPlugin = 0,    // libTovarPAL.so, exports Tovar_ / FD_Tovar_
    kHarborPlugin = 1,  // libzu7314TovarPlugin.so, exports TovarHarbor_ / FD_TovarHarbor_
};

}  // namespace Tovar
