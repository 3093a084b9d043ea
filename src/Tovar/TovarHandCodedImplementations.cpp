// Hand-written entry points: session open and close, external-calibration
// sessions and the open-session query. Open chooses the plug-in, lets it
// create the engine session and attaches the driver's session object to it;
// close detaches the object and lets the plug-in close the engine session.

#include "Tovar/frame/HandFrame.h"
#include "Tovar/systemAPIHelper/SystemAPIHelper.h"

namespace Tovar {

// A function-local static, built once on first use under C++ static-initialisation rules. Every
// open and the open-session query share it.
PluginResolver& pluginResolver() {
    static PluginResolver resolver(&systemAPIHelperFactory(), &handCodedLanguageAccessor());
    return resolver;
}

}  // namespace Tovar

using namespace Tovar::handwritten;

extern "C" {

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_init(ViRsrc resourceName, ViBoolean IDQuery,
                                          ViBoolean resetDevice, ViSession* newVi) {
    // Trace id 0, the same as FD_Tovar_init.
    HandFrame f(0, "Tovar_init");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, kOpenLabels, resourceName, &IDQuery, nullptr, resetDevice, nullptr, newVi);
    }
    f.run(0, [&] {
        // Language 0 and false, where the graphical opens pass the environment's language and
        // true. Nothing clears the error information beforehand here.
        return openCore(resourceName, "", 0, false, newVi, [&](Plugin& p) {
            TovarWrapperInterface* w = p.getTovarWrapper();
            // The throw is converted by the frame's run().
            if (!w->isSupported_init()) raiseNotSupported(__LINE__);
            return w->init(resourceName, IDQuery, resetDevice, newVi);
        });
    });
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery,
                                                     ViBoolean resetDevice,
                                                     ViConstString optionString, ViSession* newVi) {
    HandFrame f(1, "Tovar_InitWithOptions");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, kOpenLabels, resourceName, &IDQuery, nullptr, resetDevice, &optionString,
                      newVi);
    }
    f.run(0, [&] {
        // The options string reaches both openCore and the plug-in.
        return openCore(resourceName, optionString, 0, false, newVi, [&](Plugin& p) {
            TovarWrapperInterface* w = p.getTovarWrapper();
            if (!w->isSupported_InitWithOptions()) raiseNotSupported(__LINE__);
            return w->InitWithOptions(resourceName, IDQuery, resetDevice, optionString, newVi);
        });
    });
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_InitializeWithChannels(ViRsrc resourceName,
                                                            ViConstString channelName,
                                                            ViBoolean resetDevice,
                                                            ViConstString optionString,
                                                            ViSession* newVi) {
    HandFrame f(2, "Tovar_InitializeWithChannels");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, kOpenLabels, resourceName, nullptr, &channelName, resetDevice,
                      &optionString, newVi);
    }
    f.run(0, [&] {
        return openCore(resourceName, optionString, 0, false, newVi, [&](Plugin& p) {
            TovarWrapperInterface* w = p.getTovarWrapper();
            if (!w->isSupported_InitializeWithChannels()) raiseNotSupported(__LINE__);
            return w->InitializeWithChannels(resourceName, channelName, resetDevice, optionString,
                                             newVi);
        });
    });
    return f.finish(resourceName, newVi);
}

// closeCore takes the supported check apart from the close call itself.
TOVAR_EXPORT ViStatus _VI_FUNC Tovar_close(ViSession vi) {
    HandFrame f(3, "Tovar_close");
    if (f.traced()) {
        f.traceClosePlaceholders(vi);
        f.trace().param("vi", &vi, 4, 4, kCodeSession);
        f.trace().endParams();
    }
    // Runs against the session being closed, unlike the opens, which run against 0.
    f.run(vi, [&] {
        return closeCore(
            vi, [](Plugin& p) { return p.getTovarWrapper()->isSupported_close(); },
            [&](Plugin& p) { return p.getTovarWrapper()->close(vi); });
    });
    return f.finish();
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_InitExtCal(ViRsrc resourceName, ViConstString password,
                                                ViSession* newVi) {
    // Trace id 100. The password goes through paramSecret and is not traced as plain text.
    HandFrame f(100, "Tovar_InitExtCal");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        iotracetools::TraceCall& t = f.trace();
        t.paramText("resourceName", resourceName);
        t.paramSecret("password", password);
        t.endParams();
    }
    f.run(0, [&] {
        return openCore(resourceName, "", 0, false, newVi, [&](Plugin& p) {
            TovarWrapperInterface* w = p.getTovarWrapper();
            if (!w->isSupported_InitExtCal()) raiseNotSupported(__LINE__);
            return w->InitExtCal(resourceName, password, newVi);
        });
    });
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_CloseExtCal(ViSession vi, ViInt32 action) {
    // Trace id 104; action is traced as a 32-bit integer.
    HandFrame f(104, "Tovar_CloseExtCal");
    if (f.traced()) {
        f.traceClosePlaceholders(vi);
        f.trace().param("vi", &vi, 4, 4, kCodeSession);
        f.trace().param("action", &action, 4, 4, kCodeInt32);
        f.trace().endParams();
    }
    f.run(vi, [&] {
        return closeCore(
            vi, [](Plugin& p) { return p.getTovarWrapper()->isSupported_CloseExtCal(); },
            [&](Plugin& p) { return p.getTovarWrapper()->CloseExtCal(vi, action); });
    });
    return f.finish();
}

// No frame and no tracing. The plug-in is chosen straight from the resource name, with an empty
// options string and language 0, and reached through its private table.
TOVAR_EXPORT ViStatus _VI_FUNC Tovar_GetOpenSessionsInformation(ViRsrc resourceName,
                                                                ViInt32 bufferSize,
                                                                ViChar sessionInfo[],
                                                                ViInt32* actualSize) {
    // The status stays untouched unless an exception is caught.
    zuerr::Status status;
    ViStatus result = 0;
    try {
        uint32_t language = 0;
        Plugin* plugin = Tovar::pluginResolver().selectPlugin(resourceName, "", 0, language);
        TovarPrivateWrapperInterface* w = plugin->getPrivateWrapper();
        if (!w->isSupported_GetOpenSessionsInformation()) raiseNotSupported(__LINE__);
        result = w->GetOpenSessionsInformation(resourceName, bufferSize, sessionInfo, actualSize);
    } catch (const std::exception&) {
        // A failure is reported against handle 0 in the hand-coded language accessor's terms.
        miivi::IviWrapper engine0(0);
        Tovar::reportCurrentException(status, engine0, Tovar::handCodedLanguageAccessor());
    }
    // Merges a caught failure's code with the plug-in's result; without an exception, the
    // plug-in's result stands alone.
    return zuerr::mergeBoundary(status.code(), result);
}

}  // extern "C"
