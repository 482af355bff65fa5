#include "Runtime/Misc/BuiltinResourceManagerBindings.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    ScriptingObjectPtr Resources_GetBuiltinResource(ScriptingObjectPtr systemType, ScriptingStringPtr path)
    {
        if (systemType == nullptr)
            Scripting::RaiseArgumentNullException("type");
        const core::string name = path != nullptr ? ScriptingStringToCoreString(path) : core::string();
        ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
        const Kolvi::Type* type = klass != nullptr ? Scripting::FindNativeTypeForManagedClass(klass) : nullptr;
        core::string error;
        Object* object = nullptr;
        // An empty path is refused whatever the type; a class without a native type finds nothing.
        if (name.empty() || type != nullptr)
            object = GetBuiltinResourceForScripting(type, name.c_str(), &error);
        if (!error.empty())
            Scripting::RaiseArgumentException("%s", error.c_str());
        if (object == nullptr || klass == nullptr)
            return nullptr;
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(object);
        if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            return nullptr;
        return wrapper;
    }
} // namespace

void RegisterBuiltinResourceBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Resources::GetBuiltinResource", &Resources_GetBuiltinResource);
}
