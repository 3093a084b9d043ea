/*
 * Resolves a resource name and option string through the engine, then learns from a temporary
 * driver session whether it simulates and what its driver-setup text is. A wrapper over handle 0
 * asks the engine for the resolved resource, options and logical-name flag. The resource is kept
 * as is when every byte is 7-bit; otherwise it is converted to UTF-8 from the code page that
 * codePageOfLanguage picks. The temporary session, opened with the resolved options, is disposed
 * on both the normal and the throwing path.
 */
#include "miivi/OptionStringInformation.h"

#include <cstring>
#include <memory>

#include "miivi/IviWrapper.h"
#include "platform/CodePage.h"
#include "zuerr/Raise.h"

namespace miivi {

namespace {

const char kFile[] = "miivi/OptionStringInformation";
const int32_t kDriverSetupAttribute = 1050007;
const int32_t kErrorUndecodable = -52027;

// An empty string counts as 7-bit, so an empty resolved name is stored without conversion.
bool isSevenBit(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= 0x80) return false;
    return true;
}

}  // namespace

// Example: language 4 gives 949, while 0, 1, 2 and any value above 5 give 1252.
unsigned codePageOfLanguage(uint32_t language) {
    switch (language) {
        case 3:
            return platform::kCodePageJapanese;
        case 4:
            return platform::kCodePageKorean;
        case 5:
            return platform::kCodePageChineseSimplified;
        default:
            return platform::kCodePageWestern;
    }
}

OptionStringInformation::OptionStringInformation(const char* resourceName, const char* optionString,
                                                 uint32_t language,
                                                 IviWrapperFactoryInterface& factory,
                                                 const char* driverPrefix) {
    std::unique_ptr<IviWrapper> engine = factory.create(0);

    char options[256] = {};
    // Copies at most 255 bytes, so the zero-filled buffer stays NUL-terminated for a longer option
    // string.
    if (optionString != nullptr) std::strncpy(options, optionString, sizeof options - 1);
    char newResource[256] = {};
    char newOptions[256] = {};
    ViBoolean logical = 0;
    engine->Ivi_GetInfoFromResourceName(resourceName, options, newResource, newOptions, &logical,
                                        false);

    if (isSevenBit(newResource)) {
        resourceName_ = newResource;
    } else if (!platform::codePageToUtf8(codePageOfLanguage(language), newResource,
                                         resourceName_)) {
        int32_t err = kErrorUndecodable;
        zuerr::raise(err, "err", kFile, __LINE__);
    }
    optionString_ = newOptions;
    logicalName_ = logical == 1;

    ViSession temporary = 0;
    engine->Ivi_SpecificDriverNew(driverPrefix, newOptions, &temporary, false);
    std::unique_ptr<IviWrapper> session = factory.create(temporary);
    try {
        simulate_ = session->Ivi_Simulating() == 1;
        session->Ivi_GetAttributeViString("", kDriverSetupAttribute, 0, sizeof driverSetup_,
                                          driverSetup_, false);
    } catch (...) {
        session->Ivi_Dispose(true);
        throw;
    }
    session->Ivi_Dispose(true);
}

}  // namespace miivi
