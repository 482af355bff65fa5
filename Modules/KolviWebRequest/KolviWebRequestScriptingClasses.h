#pragma once
// The web request module's table of managed classes and methods
// ("KolviEngine.KolviWebRequestModule.dll"): the handlers' managed ends, the class of the
// async operation a sent request hands to scripts, and the managed redirect resolution.
// Built on first use (the first request sent or redirect resolved with scripts loaded),
// then kept by the class-table passes; the download handler's methods and the operation
// class stay null without a word when missing. The module's four class proxies join the
// proxy registry at start-up. Main thread for the table; a redirect may read it from the
// job thread attached to the request's domain once it is built.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct ScriptingClassTableEntry;

struct KolviWebRequestScriptingClasses
{
    ScriptingMethodPtr certificateHandler_ValidateCertificateNative;
    ScriptingMethodPtr downloadHandler_ReceiveData;
    ScriptingMethodPtr downloadHandler_GetProgress;
    ScriptingMethodPtr downloadHandler_CompleteContent;
    ScriptingMethodPtr downloadHandler_ReceiveContentLengthHeader;
    ScriptingClassPtr kolviWebRequestAsyncOperation;
    ScriptingMethodPtr webRequestUtils_RedirectTo;
};

const KolviWebRequestScriptingClasses& GetKolviWebRequestScriptingClasses();
const ScriptingClassTableEntry* GetKolviWebRequestScriptingClassEntries(size_t* count);

namespace Scripting
{
    struct ModuleClassProxy;
    // The proxies in registry order; linked into the registry by the start-up node of order 0.
    ModuleClassProxy* GetKolviWebRequestManagedProxies(size_t* count);
    void RegisterKolviWebRequestManagedProxies();
} // namespace Scripting
