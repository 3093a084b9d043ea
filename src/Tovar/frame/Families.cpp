/*
 * Gives each family of entry points the file tag its errors carry, raises the not-supported error
 * with that tag, and hands out one process-wide language accessor per family. The accessors sit in
 * one static array indexed by the enum's value, and each starts from loadTimeLanguage(), which
 * returns 0 unless the weak default is replaced.
 */
#include "Tovar/frame/Families.h"

#include "Tovar/session/DVLSession.h"
#include "graphical/LoadTimeLanguage.h"
#include "miivi/LanguageAccessor.h"
#include "zuerr/Codes.h"
#include "zuerr/Raise.h"

namespace Tovar {

// Replaced by the graphical-environment glue when it is linked in.
__attribute__((weak)) uint32_t loadTimeLanguage() { return 0; }

}  // namespace Tovar

namespace dvlgen {
namespace {

using Def = DVLSessionAttributeStructDefinition;

miivi::LanguageAccessor* makeAccessors() {
    // A function-local static, built on the first call; every later call returns the same six
    // accessors, one per enumerator.
    static miivi::LanguageAccessor accessors[] = {
        {Def::kId, Def::kName, Tovar::loadTimeLanguage()},
        {Def::kId, Def::kName, Tovar::loadTimeLanguage()},
        {Def::kId, Def::kName, Tovar::loadTimeLanguage()},
        {Def::kId, Def::kName, Tovar::loadTimeLanguage()},
        {Def::kId, Def::kName, Tovar::loadTimeLanguage()},
        {Def::kId, Def::kName, Tovar::loadTimeLanguage()},
    };
    return accessors;
}

// Built during static initialisation, like every process-wide object.
miivi::LanguageAccessor* const g_accessors = makeAccessors();

}  // namespace

const char* familySourceFile(Family family) {
    switch (family) {
        case Family::Main:
            return "objects\\codegen\\Tovar\\dvlgen\\Tovar_gen";
        case Family::Private:
            return "objects\\codegen\\Tovar\\dvlgen\\TovarPrivate_gen";
        case Family::Obsolete:
            return "objects\\codegen\\Tovar\\dvlgen\\TovarObsolete_gen";
        case Family::FD:
            return "objects\\codegen\\Tovar\\dvlgen\\TovarFD_gen";
        case Family::InternalIvi:
            return "objects\\codegen\\Tovar\\dvlgen\\TovarInternalIvi_gen";
        case Family::HandCoded:
            break;
    }
    // HandCoded breaks out of the switch, so it gets the hand-written implementations' tag.
    return ".\\source\\Tovar\\TovarHandCodedImplementations";
}

void raiseNotSupported(Family family, int line) {
    zuerr::raise(zuerr::kIviErrorFunctionNotSupported,
                 ZUERR_STRINGIFY(ZUERR_IVI_ERROR_FUNCTION_NOT_SUPPORTED), familySourceFile(family),
                 line);
}

miivi::LanguageAccessor& languageAccessor(Family family) {
    // g_accessors is still null when another static initialiser gets here first; makeAccessors
    // then supplies the same array. For example, HandCoded (5) selects the last element.
    return (g_accessors ? g_accessors : makeAccessors())[static_cast<int>(family)];
}

}  // namespace dvlgen
