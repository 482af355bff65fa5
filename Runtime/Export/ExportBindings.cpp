/*
 * Collects the registrars of the export bindings for the scripting runtime's start, binding no
 * call itself, so a new registrar takes part in start-up through this list only once it is added
 * here.
 */
#include "Runtime/Export/ExportBindings.h"

#include "Runtime/GI/DynamicGIBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

// ExportBindingsStartup.cpp calls this during static initialisation, so the list behind
// AddInternalCallRegistrar has to be usable before main begins.
void RegisterExportBindings()
{
    AddInternalCallRegistrar(&RegisterDebugBindings);
    AddInternalCallRegistrar(&RegisterTimeBindings);
    AddInternalCallRegistrar(&RegisterPlayerPrefsBindings);
    AddInternalCallRegistrar(&RegisterInputBindings);
    AddInternalCallRegistrar(&RegisterValueWrapperBindings);
    AddInternalCallRegistrar(&RegisterMathBindings);
    AddInternalCallRegistrar(&RegisterMiscValueBindings);
    AddInternalCallRegistrar(&RegisterObjectBindings);
    AddInternalCallRegistrar(&RegisterApplicationBindings);
    AddInternalCallRegistrar(&RegisterGameObjectBindings);
    AddInternalCallRegistrar(&RegisterSceneManagerBindings);
    AddInternalCallRegistrar(&RegisterResourcesBindings);
    AddInternalCallRegistrar(&RegisterSystemInfoBindings);
    // The one registrar in this list that ExportBindings.h does not declare.
    AddInternalCallRegistrar(&RegisterDynamicGIBindings);
    AddInternalCallRegistrar(&RegisterAndroidJNIBindings);
}
