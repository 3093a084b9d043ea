/*
 * Finds the one configuration store device with a given resource name among the driver's store
 * components and reads its product identifier; it also reports which of a set of component names
 * are installed. Both go through the process-wide sysapicpp framework handle, whose failures
 * arrive as HResultException.
 */
#include "Tovar/systemAPIHelper/SystemAPIHelper.h"

#include "zu/dsc/Utf8.h"
#include "zuerr/Raise.h"
#include "zusysapi.h"

namespace Tovar {

namespace {

const char kFile[] = ".\\source\\Tovar\\systemAPIHelper\\SystemAPIHelper";

}  // namespace

SystemAPIHelper::SystemAPIHelper(const char* resourceName, const std::string& componentNames) {
    if (resourceName == nullptr)
        zuerr::raise(zuerr::kIviErrorNullPointer, ZUERR_STRINGIFY(ZUERR_IVI_ERROR_NULL_POINTER),
                     kFile, __LINE__);
    // The search path is the local system path followed by the component list, e.g.
    // "//localhost/taskio,tovar7314".
    std::string path = std::string(sysapicpp::kLocalSystemPath) + componentNames;
    sysapicpp::FrameworkHandle& store = sysapicpp::FrameworkHandle::instance();
    std::vector<sysapicpp::Item> found;
    {
        // The filter lives only inside this block and is released as soon as the search has run,
        // before its results are checked.
        std::unique_ptr<sysapicpp::Filter> filter = store.createFilter();
        filter->setString(kPropertyResourceName, resourceName);
        found = store.findHardware(path, kSearchModeFiltered, *filter);
    }
    // Exactly one device must match: none raises an invalid identifier naming the resource.
    if (found.empty())
        zuerr::raise(kErrorInvalidIdentifier, ZUERR_STRINGIFY(TOVAR_ERROR_INVALID_IDENTIFIER),
                     kFile, __LINE__, {},
                     {{{"type", "usage"},
                       {"usage", "kUsageTypeInvalidIdentifier"},
                       {"value", resourceName},
                       {"value_type", "string"}}});
    // Several matches raise as well, because a product id cannot be chosen among them.
    if (found.size() > 1)
        zuerr::raise(kErrorAmbiguousResourceName, "zumxl::kErrorAmbiguousResourceName", kFile,
                     __LINE__, {},
                     {{{"type", "usage"},
                       {"usage", "kUsageTypeRequestedDeviceName"},
                       {"value", resourceName},
                       {"value_type", "string"}}});
    // Moving in transfers the store item to item_, which releases it when the helper is destroyed.
    item_ = std::move(found.front());
}

uint32_t SystemAPIHelper::getProductId() { return item_.getU32(kPropertyProductId); }

SystemAPIHelperInterface* SystemAPIHelperFactory::create(const char* resourceName,
                                                         const std::string& componentNames) {
    // The caller owns the new helper; the constructor's errors propagate out of create.
    return new SystemAPIHelper(resourceName, componentNames);
}

SystemAPIHelperFactoryInterface& systemAPIHelperFactory() {
    static SystemAPIHelperFactory factory;
    return factory;
}

std::vector<bool> listInstalledComponents(const std::vector<std::string>& names) {
    // Every entry starts false, and a name with no matching component stays false.
    std::vector<bool> installed(names.size(), false);
    std::vector<sysapicpp::Item> components =
        sysapicpp::FrameworkHandle::instance().listComponents(sysapicpp::kLocalSystemPath);
    for (const sysapicpp::Item& component : components) {
        std::string name = component.getString(ZUSYS_PROP_COMPONENT_NAME);
        // Each component is compared with every name, so a component that matches several names
        // marks each of them.
        for (size_t i = 0; i < names.size(); ++i)
            if (zu::dsc::equalsNoCase(names[i], name)) installed[i] = true;
    }
    return installed;
}

}  // namespace Tovar
