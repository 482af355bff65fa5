#include "Runtime/Transform/TransformBindings.h"

#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    Transform* TransformFromWrapper(ScriptingObjectPtr self)
    {
        Transform* transform = dynamic_kolvi_object_cast<Transform>(Scripting::GetEngineObjectFromWrapper(self));
        if (transform == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return transform;
    }

    Transform* OptionalTransformFromWrapper(ScriptingObjectPtr wrapper)
    {
        return wrapper != nullptr ? TransformFromWrapper(wrapper) : nullptr;
    }

    ScriptingObjectPtr Transform_GetChild(ScriptingObjectPtr self, int32_t index)
    {
        Transform* transform = TransformFromWrapper(self);
        if (index < 0 || index >= transform->GetChildrenCount())
            Scripting::RaiseManagedException(Scripting::CreateKolviException("Transform child out of bounds"));
        return Scripting::GetManagedWrapperForObject(&transform->GetChild(index));
    }

    void Transform_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, int32_t worldPositionStays)
    {
        Transform* transform = TransformFromWrapper(self);
        transform->SetParent(OptionalTransformFromWrapper(parent),
                             worldPositionStays != 0 ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
    }

    void Transform_SetSiblingIndex(ScriptingObjectPtr self, int32_t index)
    {
        TransformFromWrapper(self)->SetSiblingIndex(index, true);
    }

    void Transform_SetAsFirstSibling(ScriptingObjectPtr self)
    {
        TransformFromWrapper(self)->SetSiblingIndex(0, true);
    }
} // namespace

void RegisterTransformBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Transform::GetChild", &Transform_GetChild);
    Scripting::RegisterInternalCall("KolviEngine.Transform::SetParent", &Transform_SetParent);
    Scripting::RegisterInternalCall("KolviEngine.Transform::SetSiblingIndex", &Transform_SetSiblingIndex);
    Scripting::RegisterInternalCall("KolviEngine.Transform::SetAsFirstSibling", &Transform_SetAsFirstSibling);
}
