#include "Runtime/Transform/TransformBindings.h"
#include "Runtime/Core/Services/TransformServices.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    Transform& Self(ScriptingObjectPtr self)
    {
        Transform* transform = dynamic_kolvi_object_cast<Transform>(Scripting::GetEngineObjectFromWrapper(self));
        if (transform == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *transform;
    }

    UI::RectTransform& SelfRect(ScriptingObjectPtr self)
    {
        UI::RectTransform* rect =
            dynamic_kolvi_object_cast<UI::RectTransform>(Scripting::GetEngineObjectFromWrapper(self));
        if (rect == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *rect;
    }

    // Null for a null or destroyed wrapper.
    Transform* Optional(ScriptingObjectPtr wrapper)
    {
        return dynamic_kolvi_object_cast<Transform>(Scripting::GetEngineObjectFromWrapper(wrapper));
    }

    // ---- values ----

    void Transform_get_position(ScriptingObjectPtr self, Vector3f* ret)
    {
        *ret = Self(self).GetPosition();
    }
    void Transform_set_position(ScriptingObjectPtr self, const Vector3f* value)
    {
        Self(self).SetPosition(*value);
    }
    void Transform_get_localPosition(ScriptingObjectPtr self, Vector3f* ret)
    {
        *ret = Self(self).GetLocalPosition();
    }
    void Transform_set_localPosition(ScriptingObjectPtr self, const Vector3f* value)
    {
        Self(self).SetLocalPosition(*value);
    }
    void Transform_get_rotation(ScriptingObjectPtr self, Quaternionf* ret)
    {
        *ret = Self(self).GetRotation();
    }
    void Transform_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
    {
        Self(self).SetRotation(*value);
    }
    void Transform_get_localRotation(ScriptingObjectPtr self, Quaternionf* ret)
    {
        *ret = Self(self).GetLocalRotation();
    }
    void Transform_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value)
    {
        Self(self).SetLocalRotation(*value);
    }
    void Transform_get_localScale(ScriptingObjectPtr self, Vector3f* ret)
    {
        *ret = Self(self).GetLocalScale();
    }
    void Transform_set_localScale(ScriptingObjectPtr self, const Vector3f* value)
    {
        Self(self).SetLocalScale(*value);
    }
    void Transform_get_lossyScale(ScriptingObjectPtr self, Vector3f* ret)
    {
        *ret = Self(self).GetWorldScaleLossy();
    }
    void Transform_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* ret)
    {
        *ret = Self(self).GetWorldToLocalMatrix();
    }
    void Transform_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* ret)
    {
        *ret = Self(self).GetLocalToWorldMatrix();
    }

    // ---- space conversions and turns ----

    void Transform_TransformDirection(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* ret)
    {
        *ret = Self(self).TransformDirection(*direction);
    }
    void Transform_TransformPoint(ScriptingObjectPtr self, const Vector3f* point, Vector3f* ret)
    {
        *ret = Self(self).TransformPoint(*point);
    }
    void Transform_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* point, Vector3f* ret)
    {
        *ret = Self(self).InverseTransformPoint(*point);
    }
    // The angle is in radians (the managed caller converts).
    void Transform_RotateAroundInternal(ScriptingObjectPtr self, const Vector3f* axis, float angle)
    {
        Self(self).RotateAround(*axis, angle);
    }
    void Transform_Internal_LookAt(ScriptingObjectPtr self, const Vector3f* worldPosition, const Vector3f* worldUp)
    {
        Self(self).LookAt(*worldPosition, *worldUp);
    }

    // ---- the tree ----

    ScriptingObjectPtr Transform_GetParent(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapperForObject(Self(self).GetParent());
    }

    // A null or destroyed parent makes the transform a root; refusals are the engine's log
    // messages.
    void Transform_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, int32_t worldPositionStays)
    {
        Transform& transform = Self(self);
        transform.SetParent(Optional(parent),
                            worldPositionStays != 0 ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
    }

    int32_t Transform_get_childCount(ScriptingObjectPtr self)
    {
        return Self(self).GetChildrenCount();
    }

    ScriptingObjectPtr Transform_GetChild(ScriptingObjectPtr self, int32_t index)
    {
        Transform& transform = Self(self);
        if (index < 0 || index >= transform.GetChildrenCount())
            Scripting::RaiseManagedException(Scripting::CreateKolviException("Transform child out of bounds"));
        return Scripting::GetManagedWrapperForObject(&transform.GetChild(index));
    }

    void Transform_SetSiblingIndex(ScriptingObjectPtr self, int32_t index)
    {
        Self(self).SetSiblingIndex(index, true);
    }

    void Transform_SetAsFirstSibling(ScriptingObjectPtr self)
    {
        Self(self).SetSiblingIndex(0, true);
    }

    int32_t Transform_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
    {
        Transform& transform = Self(self);
        Transform* other = Optional(parent);
        if (other == nullptr)
            Scripting::RaiseArgumentNullException("parent");
        return transform.IsChildOf(*other) ? 1 : 0;
    }

    ScriptingObjectPtr Transform_FindRelativeTransformWithPath(ScriptingObjectPtr transform, ScriptingStringPtr path,
                                                               int32_t isActiveOnly)
    {
        Transform* found = nullptr;
        {
            Transform& start = Self(transform);
            Marshalling::StringMarshaller text(path);
            found = start.FindRelativeTransformWithPath(text.Get().c_str(), isActiveOnly != 0);
        }
        return Scripting::GetManagedWrapperForObject(found);
    }

    int32_t Transform_get_hasChanged(ScriptingObjectPtr self)
    {
        return Self(self).GetHasChanged() ? 1 : 0;
    }

    void Transform_set_hasChanged(ScriptingObjectPtr self, int32_t value)
    {
        Self(self).SetHasChanged(value != 0);
    }

    // ---- RectTransform ----

    void RectTransform_get_rect(ScriptingObjectPtr self, Rectf* ret)
    {
        *ret = SelfRect(self).GetRect();
    }
    void RectTransform_get_anchorMin(ScriptingObjectPtr self, Vector2f* ret)
    {
        *ret = SelfRect(self).GetAnchorMin();
    }
    void RectTransform_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value)
    {
        SelfRect(self).SetAnchorMin(*value);
    }
    void RectTransform_get_anchorMax(ScriptingObjectPtr self, Vector2f* ret)
    {
        *ret = SelfRect(self).GetAnchorMax();
    }
    void RectTransform_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value)
    {
        SelfRect(self).SetAnchorMax(*value);
    }
    void RectTransform_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* ret)
    {
        *ret = SelfRect(self).GetAnchoredPosition();
    }
    void RectTransform_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value)
    {
        SelfRect(self).SetAnchoredPosition(*value);
    }
    void RectTransform_get_sizeDelta(ScriptingObjectPtr self, Vector2f* ret)
    {
        *ret = SelfRect(self).GetSizeDelta();
    }
    void RectTransform_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value)
    {
        SelfRect(self).SetSizeDelta(*value);
    }
    void RectTransform_get_pivot(ScriptingObjectPtr self, Vector2f* ret)
    {
        *ret = SelfRect(self).GetPivot();
    }
    void RectTransform_set_pivot(ScriptingObjectPtr self, const Vector2f* value)
    {
        SelfRect(self).SetPivot(*value);
    }
    // After the engine loaded a rect transform: the managed handlers re-apply what they
    // drive (an exception is logged with the rect transform as context).
    void SendReapplyDrivenPropertiesToManaged(UI::RectTransform& rectTransform)
    {
        ScriptingMethodPtr method = GetCoreScriptingClasses().rectTransform_SendReapplyDrivenProperties;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddObject(Scripting::GetManagedWrapperForObject(&rectTransform));
        invocation.objectInstanceIDContextForException = rectTransform.GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    class ManagedDrivenPropertiesService : public RectTransformDrivenPropertiesService
    {
      public:
        void ReapplyDrivenProperties(UI::RectTransform& rectTransform) override
        {
            SendReapplyDrivenPropertiesToManaged(rectTransform);
        }
    };
} // namespace

void RegisterTransformBindings()
{
    static ManagedDrivenPropertiesService s_DrivenProperties;
    RectTransformDrivenPropertiesService::Set(&s_DrivenProperties);

    Scripting::RegisterInternalCall("KolviEngine.RectTransform::get_rect_Injected", &RectTransform_get_rect);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::get_anchorMin_Injected", &RectTransform_get_anchorMin);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::set_anchorMin_Injected", &RectTransform_set_anchorMin);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::get_anchorMax_Injected", &RectTransform_get_anchorMax);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::set_anchorMax_Injected", &RectTransform_set_anchorMax);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::get_anchoredPosition_Injected",
                                    &RectTransform_get_anchoredPosition);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::set_anchoredPosition_Injected",
                                    &RectTransform_set_anchoredPosition);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::get_sizeDelta_Injected", &RectTransform_get_sizeDelta);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::set_sizeDelta_Injected", &RectTransform_set_sizeDelta);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::get_pivot_Injected", &RectTransform_get_pivot);
    Scripting::RegisterInternalCall("KolviEngine.RectTransform::set_pivot_Injected", &RectTransform_set_pivot);

    Scripting::RegisterInternalCall("KolviEngine.Transform::get_position_Injected", &Transform_get_position);
    Scripting::RegisterInternalCall("KolviEngine.Transform::set_position_Injected", &Transform_set_position);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_localPosition_Injected", &Transform_get_localPosition);
    Scripting::RegisterInternalCall("KolviEngine.Transform::set_localPosition_Injected", &Transform_set_localPosition);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_rotation_Injected", &Transform_get_rotation);
    Scripting::RegisterInternalCall("KolviEngine.Transform::set_rotation_Injected", &Transform_set_rotation);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_localRotation_Injected", &Transform_get_localRotation);
    Scripting::RegisterInternalCall("KolviEngine.Transform::set_localRotation_Injected", &Transform_set_localRotation);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_localScale_Injected", &Transform_get_localScale);
    Scripting::RegisterInternalCall("KolviEngine.Transform::set_localScale_Injected", &Transform_set_localScale);
    Scripting::RegisterInternalCall("KolviEngine.Transform::GetParent", &Transform_GetParent);
    Scripting::RegisterInternalCall("KolviEngine.Transform::SetParent", &Transform_SetParent);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_worldToLocalMatrix_Injected",
                                    &Transform_get_worldToLocalMatrix);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_localToWorldMatrix_Injected",
                                    &Transform_get_localToWorldMatrix);
    Scripting::RegisterInternalCall("KolviEngine.Transform::RotateAroundInternal_Injected",
                                    &Transform_RotateAroundInternal);
    Scripting::RegisterInternalCall("KolviEngine.Transform::Internal_LookAt_Injected", &Transform_Internal_LookAt);
    Scripting::RegisterInternalCall("KolviEngine.Transform::TransformDirection_Injected",
                                    &Transform_TransformDirection);
    Scripting::RegisterInternalCall("KolviEngine.Transform::TransformPoint_Injected", &Transform_TransformPoint);
    Scripting::RegisterInternalCall("KolviEngine.Transform::InverseTransformPoint_Injected",
                                    &Transform_InverseTransformPoint);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_childCount", &Transform_get_childCount);
    Scripting::RegisterInternalCall("KolviEngine.Transform::SetAsFirstSibling", &Transform_SetAsFirstSibling);
    Scripting::RegisterInternalCall("KolviEngine.Transform::SetSiblingIndex", &Transform_SetSiblingIndex);
    Scripting::RegisterInternalCall("KolviEngine.Transform::FindRelativeTransformWithPath",
                                    &Transform_FindRelativeTransformWithPath);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_lossyScale_Injected", &Transform_get_lossyScale);
    Scripting::RegisterInternalCall("KolviEngine.Transform::IsChildOf", &Transform_IsChildOf);
    Scripting::RegisterInternalCall("KolviEngine.Transform::get_hasChanged", &Transform_get_hasChanged);
    Scripting::RegisterInternalCall("KolviEngine.Transform::set_hasChanged", &Transform_set_hasChanged);
    Scripting::RegisterInternalCall("KolviEngine.Transform::GetChild", &Transform_GetChild);
}
