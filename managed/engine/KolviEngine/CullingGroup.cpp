/*
 * Ties a managed object to an engine culling group, with nearly all the work done in the engine
 * through internal calls. The constructor stores the native address in m_Ptr, and the setters and
 * queries pass the managed object itself rather than that address. Results come back two ways:
 * IsVisible and GetDistance ask for one sphere, while SendEvents unpacks a block of change records
 * and hands them to the stored delegate one by one. Dispose ends the native group's life; Finalize
 * covers a group that was never disposed.
 */
#include "KolviEngine/CullingGroup.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Transform.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <cstring>

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::CullingGroupEvent, "KolviEngine.CoreModule.dll", "KolviEngine", "CullingGroupEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Index, xk::FA_Private)
    XK_FIELD(m_PrevState, xk::FA_Private)
    XK_FIELD(m_ThisState, xk::FA_Private)
    XK_METHOD(get_index, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isVisible, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_wasVisible, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hasBecomeVisible, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hasBecomeInvisible, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_currentDistance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_previousDistance, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CullingGroupStateChanged, "KolviEngine.CoreModule.dll", "", "StateChanged", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::CullingGroup)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CullingGroup, "KolviEngine.CoreModule.dll", "KolviEngine", "CullingGroup", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_OnStateChanged, xk::FA_Private)
    XK_FIELD(m_BoundingSpheres, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(get_onStateChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onStateChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_targetCamera, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_targetCamera, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetBoundingSpheres, xk::MA_Public)
    XK_METHOD(SetBoundingSphereCount, xk::MA_Public)
    XK_METHOD(SetBoundingDistances, xk::MA_Public)
    XK_METHOD_SIG(SetDistanceReferencePoint, void(KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD_SIG(SetDistanceReferencePoint, void(Ref<KolviEngine::Transform>), xk::MA_Public)
    XK_METHOD(IsVisible, xk::MA_Public)
    XK_METHOD(GetDistance, xk::MA_Public)
    XK_STATIC_METHOD_SIG(SendEvents, void(Ref<KolviEngine::CullingGroup>, void*, int32_t), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Init, "KolviEngine.CullingGroup::Init(System.Object)", void*(Ref<System::Object>))
    XK_INTERNAL_CALL(DisposeInternal, "KolviEngine.CullingGroup::DisposeInternal()", void(Ref<Self>))
    XK_INTERNAL_CALL(FinalizerFailure, "KolviEngine.CullingGroup::FinalizerFailure()", void(Ref<Self>))
    XK_INTERNAL_CALL(get_targetCamera, "KolviEngine.CullingGroup::get_targetCamera()", Ref<KolviEngine::Camera>(Ref<Self>))
    XK_INTERNAL_CALL(set_targetCamera, "KolviEngine.CullingGroup::set_targetCamera(KolviEngine.Camera)", void(Ref<Self>, Ref<KolviEngine::Camera>))
    XK_INTERNAL_CALL(SetBoundingSpheres, "KolviEngine.CullingGroup::SetBoundingSpheres(KolviEngine.BoundingSphere[])", void(Ref<Self>, Ref<xk::Array<KolviEngine::BoundingSphere>>))
    XK_INTERNAL_CALL(SetBoundingSphereCount, "KolviEngine.CullingGroup::SetBoundingSphereCount(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetBoundingDistances, "KolviEngine.CullingGroup::SetBoundingDistances(System.Single[])", void(Ref<Self>, Ref<xk::Array<float>>))
    XK_INTERNAL_CALL(SetDistanceReferencePoint_InternalVector3_Injected, "KolviEngine.CullingGroup::SetDistanceReferencePoint_InternalVector3_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(SetDistanceReferencePoint_InternalTransform, "KolviEngine.CullingGroup::SetDistanceReferencePoint_InternalTransform(KolviEngine.Transform)", void(Ref<Self>, Ref<KolviEngine::Transform>))
    XK_INTERNAL_CALL(IsVisible, "KolviEngine.CullingGroup::IsVisible(System.Int32)", int32_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetDistance, "KolviEngine.CullingGroup::GetDistance(System.Int32)", int32_t(Ref<Self>, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // Init receives the managed object and returns the native address. Should it throw, m_Ptr
    // keeps its null default, so Finalize later finds nothing to report.
    void CullingGroup::ctor()
    {
        m_Ptr = XK_CALL(Init)(this);
    }

    // A second call finds m_Ptr null and makes no engine call, so disposing twice is harmless. The
    // handler field is left as it was.
    void CullingGroup::Dispose()
    {
        // The internal call is given only the managed object, so m_Ptr must still hold the address
        // while it runs; clearing it first would hide the group from the engine.
        if (m_Ptr != nullptr)
            XK_CALL(DisposeInternal)(this);
        m_Ptr = nullptr;
        // Dropped only after the native group is gone, because until then the engine may still
        // read the spheres from this array.
        m_BoundingSpheres = nullptr;
    }

    Ref<Camera> CullingGroup::get_targetCamera()
    {
        return XK_CALL(get_targetCamera)(this);
    }

    void CullingGroup::set_targetCamera(Ref<Camera> value)
    {
        XK_CALL(set_targetCamera)(this, value);
    }

    // Null is accepted and also clears the reference held here.
    void CullingGroup::SetBoundingSpheres(Ref<xk::Array<BoundingSphere>> array)
    {
        XK_CALL(SetBoundingSpheres)(this, array);
        // Stored after the engine call, so if that throws, the field still refers to the array the
        // engine was using before.
        m_BoundingSpheres = array;
    }

    // Changes only the engine's count; m_BoundingSpheres keeps the whole array alive even when
    // fewer spheres are in use.
    void CullingGroup::SetBoundingSphereCount(int32_t count)
    {
        XK_CALL(SetBoundingSphereCount)(this, count);
    }

    // Unlike the spheres, the distances array is not stored in a field, so this object does not
    // keep it alive after the call.
    void CullingGroup::SetBoundingDistances(Ref<xk::Array<float>> distances)
    {
        XK_CALL(SetBoundingDistances)(this, distances);
    }

    void CullingGroup::SetDistanceReferencePoint(Vector3 point)
    {
        // The address is that of this method's own by-value copy, so it is valid only until the
        // call returns.
        XK_CALL(SetDistanceReferencePoint_InternalVector3_Injected)(this, &point);
    }

    void CullingGroup::SetDistanceReferencePoint(Ref<Transform> transform)
    {
        XK_CALL(SetDistanceReferencePoint_InternalTransform)(this, transform);
    }

    bool CullingGroup::IsVisible(int32_t index)
    {
        // The internal call reports its boolean as a 32-bit integer; any nonzero value counts as
        // visible.
        return XK_CALL(IsVisible)(this, index) != 0;
    }

    int32_t CullingGroup::GetDistance(int32_t index)
    {
        return XK_CALL(GetDistance)(this, index);
    }

    // Acts only on a group whose Dispose has not run, since Dispose leaves m_Ptr null.
    void CullingGroup::Finalize()
    {
        // The base finalizer has nothing to do here, also when the engine call throws.
        if (m_Ptr != nullptr)
            XK_CALL(FinalizerFailure)(this);
    }

    // The events block is raw memory laid out as CullingGroupEvent: a 4-byte index, the previous
    // state byte, the current state byte and 2 bytes of padding. For example, index 5 with states
    // 0x02 and 0x81 tells the handler that sphere 5 has become visible and moved from band 2 to
    // band 1.
    void CullingGroup::SendEvents(Ref<CullingGroup> cullingGroup, void* events, int32_t count)
    {
        // Raised by hand, because dereferencing null in C++ is undefined behaviour and not a
        // managed exception.
        if (!cullingGroup.raw())
            xk::Throw(xk::New<System::NullReferenceException>());
        // Without a handler the whole batch is dropped; nothing is queued for one that is set
        // later.
        if (!cullingGroup->m_OnStateChanged.raw() || count <= 0)
            return;
        const char* records = static_cast<const char*>(events);
        for (int32_t i = 0; i < count; ++i)
        {
            CullingGroupEvent record;
            // Copying the bytes avoids any demand on the alignment of the block. The index is
            // widened to size_t before the multiplication so that the offset is not computed in 32
            // bits; record 2 starts at byte 16.
            std::memcpy(&record, records + size_t(i) * sizeof(CullingGroupEvent), sizeof(record));
            // The field is read again for each record, so a handler that installs another one
            // during record 0 sees record 1 go to the replacement.
            cullingGroup->m_OnStateChanged->Invoke(record);
        }
    }
} // namespace KolviEngine
