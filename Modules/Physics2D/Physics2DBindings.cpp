/*
 * Lets managed scripts set up 2D physics components and cast rays into a 2D scene. A component
 * setter turns the managed wrapper into its native object first, raising if there is none, and
 * then forwards the converted value. A scene cast passes the scene handle to a function in
 * PhysicsQuery2D, which looks the scene up again on that call, gathers hits in native memory and
 * copies them as raw records into managed memory. That copy relies on RaycastHit2D having the same
 * layout on both sides. RegisterPhysics2DBindings ties the functions to their managed names and
 * must run before scripts call them.
 */
#include "Modules/Physics2D/Physics2DBindings.h"

#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // Read through a pointer that the managed caller passes, so the layout must match the managed
    // scene struct. Only the handle crosses over; no native scene pointer is held on the managed
    // side.
    struct ScriptingPhysicsScene2D
    {
        int32_t handle;
    };

    // Gives the address of element 0, from which the records lie next to each other. Both callers
    // check that there is at least one record to copy before they ask for it.
    RaycastHit2D* Physics2DHitsOf(ScriptingArrayPtr array)
    {
        return static_cast<RaycastHit2D*>(ScriptingArrayElementPtr(array, 0, int32_t(sizeof(RaycastHit2D))));
    }

    // The table's slot is quiet; a missing class is named in the log here, where a cast needs it.
    ScriptingClassPtr Physics2DHitClass()
    {
        // The cached class is preferred, and the lookup by name runs only when the slot is empty.
        // The result can still be null, which NewHitArray turns into an exception.
        ScriptingClassPtr klass = GetPhysics2DScriptingClasses().raycastHit2D;
        if (klass == nullptr)
            klass = LookupScriptingClassOrLogError("KolviEngine.Physics2DModule.dll", "KolviEngine", "RaycastHit2D");
        return klass;
    }

    // The hits into the first elements of a managed array; the count copied.
    int Physics2DCopyHits(const PhysicsQuery2D::HitList& hits, ScriptingArrayPtr results)
    {
        // The smaller of the two lengths wins, so the copy cannot run past the managed array: 5
        // hits into an array of 3 copy 3 and return 3, while 2 hits into the same array leave
        // element 2 untouched.
        const int count = std::min(int(hits.size()), int(ScriptingArrayLength(results)));
        if (count > 0)
            std::memcpy(Physics2DHitsOf(results), hits.data(), size_t(count) * sizeof(RaycastHit2D));
        return count;
    }

    // Resolves the wrapper a script calls on to the native component of type T. A null wrapper, a
    // wrapper with no native object behind it and an object of another type all end in the same
    // null reference exception. The final dereference relies on the raise not returning.
    template <class T> T& Physics2DSelf(ScriptingObjectPtr self)
    {
        T* object =
            self != nullptr ? dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(self)) : nullptr;
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // A managed Vector2 array as points; null is empty.
    std::vector<Vector2f> Physics2DPoints(ScriptingArrayPtr array)
    {
        // A count of zero or less gives an empty vector and skips the loop, so the cast to size_t
        // never sees a negative number.
        const int32_t count = ScriptingArrayLength(array);
        std::vector<Vector2f> points(size_t(count > 0 ? count : 0));
        for (int32_t i = 0; i < count; ++i)
            points[size_t(i)] = *static_cast<const Vector2f*>(ScriptingArrayElementPtr(array, i, sizeof(Vector2f)));
        return points;
    }

    // The vector comes by address, as the injected form of a managed call passes structs, and is
    // read before the setter runs.
    void Rigidbody2D_set_velocity_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        Physics2DSelf<Rigidbody2D>(self).SetVelocity(*value);
    }

    void Rigidbody2D_WakeUp(ScriptingObjectPtr self)
    {
        Physics2DSelf<Rigidbody2D>(self).WakeUp();
    }

    // The managed bool arrives as a 32-bit integer, and anything other than zero counts as true.
    void Collider2D_set_isTrigger(ScriptingObjectPtr self, int32_t value)
    {
        Physics2DSelf<Collider2D>(self).SetIsTrigger(value != 0);
    }

    // A null material is a valid argument and clears the collider's own material. A wrapper that
    // does not lead to a PhysicsMaterial2D ends up the same way, as an empty pointer and not as an
    // exception. Only a bad self raises.
    void Collider2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
    {
        Collider2D& collider = Physics2DSelf<Collider2D>(self);
        PhysicsMaterial2D* native =
            material != nullptr
                ? dynamic_kolvi_object_cast<PhysicsMaterial2D>(Scripting::GetEngineObjectFromWrapper(material))
                : nullptr;
        collider.SetMaterial(PPtr<PhysicsMaterial2D>(native));
    }

    // A null or empty array still reaches SetPoints, as a null pointer with a count of 0. This
    // differs from PolygonCollider2D_SetPath_Internal, which raises on null and skips the call on
    // empty.
    void EdgeCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr points)
    {
        EdgeCollider2D& edge = Physics2DSelf<EdgeCollider2D>(self);
        const std::vector<Vector2f> copy = Physics2DPoints(points);
        edge.SetPoints(copy.empty() ? nullptr : copy.data(), copy.size());
    }

    void EdgeCollider2D_set_edgeRadius(ScriptingObjectPtr self, float radius)
    {
        Physics2DSelf<EdgeCollider2D>(self).SetEdgeRadius(radius);
    }

    void PolygonCollider2D_set_pathCount(ScriptingObjectPtr self, int32_t count)
    {
        // Self is resolved before the count is checked, so a call on a missing collider raises the
        // null reference exception even when the count is negative too.
        PolygonCollider2D& polygon = Physics2DSelf<PolygonCollider2D>(self);
        // A negative count would become a huge unsigned resize.
        if (count < 0)
            Scripting::RaiseArgumentException("Path count cannot be negative.");
        polygon.SetPathCount(size_t(count));
    }

    void PolygonCollider2D_SetPath_Internal(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points)
    {
        PolygonCollider2D& polygon = Physics2DSelf<PolygonCollider2D>(self);
        if (points == nullptr)
            Scripting::RaiseArgumentNullException("points");
        // The points are copied out of the managed array first, and SetPath is given the native
        // copy, which lives until this function returns. An empty array changes nothing: the path
        // keeps the points it had.
        const std::vector<Vector2f> copy = Physics2DPoints(points);
        if (!copy.empty())
            polygon.SetPath(size_t(index), copy.data(), copy.size());
    }

    // --- Scene queries ---

    void PhysicsScene2D_Raycast_Internal_Injected(ScriptingPhysicsScene2D* scene, Vector2f* origin, Vector2f* direction,
                                                  float distance, ContactFilter2D* filter, RaycastHit2D* hit)
    {
        *hit = PhysicsQuery2D::Raycast_Binding(scene->handle, *origin, *direction, distance, *filter);
    }

    // The two Raycast forms that fill a caller's container differ in how they treat a small one:
    // this one is bounded by the array's length, while the list form below grows the backing array
    // to hold all hits.
    int32_t PhysicsScene2D_RaycastArray_Internal_Injected(ScriptingPhysicsScene2D* scene, Vector2f* origin,
                                                          Vector2f* direction, float distance, ContactFilter2D* filter,
                                                          ScriptingArrayPtr results)
    {
        return PhysicsQuery2D::RaycastArray_Binding(scene->handle, *origin, *direction, distance, *filter, results);
    }

    int32_t PhysicsScene2D_RaycastList_Internal_Injected(ScriptingPhysicsScene2D* scene, Vector2f* origin,
                                                         Vector2f* direction, float distance, ContactFilter2D* filter,
                                                         ScriptingObjectPtr results)
    {
        return PhysicsQuery2D::RaycastList_Binding(scene->handle, *origin, *direction, distance, *filter, results);
    }

    int32_t PhysicsScene2D_GetRayIntersectionArray_Internal_Injected(ScriptingPhysicsScene2D* scene, Vector3f* origin,
                                                                     Vector3f* direction, float distance,
                                                                     int32_t layerMask, ScriptingArrayPtr results)
    {
        return PhysicsQuery2D::GetRayIntersectionArray_Binding(scene->handle, *origin, *direction, distance, layerMask,
                                                               results);
    }

    // Needs no container from the caller, so the result is a fresh array on each call, with length
    // 0 when nothing was hit.
    ScriptingArrayPtr Physics2D_GetRayIntersectionAll_Internal_Injected(ScriptingPhysicsScene2D* scene,
                                                                        Vector3f* origin, Vector3f* direction,
                                                                        float distance, int32_t layerMask)
    {
        return PhysicsQuery2D::GetRayIntersectionAll_Binding(scene->handle, *origin, *direction, distance, layerMask);
    }

    // Returns the bool as 0 or 1 in 32 bits, the same convention the setters read. Without a
    // settings object the answer is 0.
    int32_t Physics2D_get_queriesHitTriggers()
    {
        const Physics2DSettings* settings = GetPhysics2DSettings();
        return settings != nullptr && settings->GetQueriesHitTriggers() ? 1 : 0;
    }
} // namespace

namespace PhysicsQuery2D
{
    RaycastHit2D Raycast_Binding(int sceneHandle, const Vector2f& origin, const Vector2f& direction, float distance,
                                 const ContactFilter2D& filter)
    {
        // The buffer is this single record, with a capacity of 1. The returned count is not
        // needed, because on a miss the record goes back as it was constructed.
        RaycastHit2D hit;
        Raycast(PhysicsManager2D::GetPhysicsScene(sceneHandle), origin, direction, filter, nullptr, false, &hit, 1,
                distance);
        return hit;
    }

    int RaycastArray_Binding(int sceneHandle, const Vector2f& origin, const Vector2f& direction, float distance,
                             const ContactFilter2D& filter, ScriptingArrayPtr results)
    {
        if (results == nullptr)
            Scripting::RaiseArgumentNullException("results");
        const int capacity = int(ScriptingArrayLength(results));
        // An array without elements answers 0 here, before any memory is taken or any ray is cast.
        if (capacity <= 0)
            return 0;
        // The cast writes into a native buffer as long as the managed array, left uninitialized
        // because only the part the cast fills is read. Shrinking it to the returned count keeps
        // unwritten records out of the copy. With an array of 8 and 3 hits the buffer goes from 8
        // to 3 records, and elements 0 to 2 are written.
        HitList hits(kMemTempAlloc);
        hits.resize_uninitialized(size_t(capacity));
        const int count = Raycast(PhysicsManager2D::GetPhysicsScene(sceneHandle), origin, direction, filter, nullptr,
                                  false, hits.data(), capacity, distance);
        hits.resize_uninitialized(size_t(count));
        return Physics2DCopyHits(hits, results);
    }

    int RaycastList_Binding(int sceneHandle, const Vector2f& origin, const Vector2f& direction, float distance,
                            const ContactFilter2D& filter, ScriptingObjectPtr results)
    {
        if (results == nullptr)
            Scripting::RaiseArgumentNullException("results");
        // The list is edited through its private fields, whose offsets are looked up from the
        // object's own class. The backing array and the size are required; the version field is
        // optional and is skipped further down when absent.
        ScriptingClassPtr listClass = ScriptingObjectGetClass(results);
        ScriptingFieldPtr itemsField = ScriptingClassGetListItemsField(listClass);
        ScriptingFieldPtr sizeField = ScriptingClassGetField(listClass, "_size");
        ScriptingFieldPtr versionField = ScriptingClassGetField(listClass, "_version");
        if (itemsField == nullptr || sizeField == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        uint8_t* list = static_cast<uint8_t*>(results);
        // This is the address of the field and not the array itself, so that a replacement array
        // can be stored in the list and later reads of *items see it.
        void** items = reinterpret_cast<void**>(list + ScriptingFieldGetOffset(itemsField));
        HitList hits(kMemTempAlloc);
        // Reserves for the length of the backing array, not for the list's current size. It is
        // only a starting capacity, since RaycastAll may return more hits than that.
        hits.reserve(size_t(std::max<int32_t>(0, ScriptingArrayLength(*items))));
        const int count = RaycastAll(PhysicsManager2D::GetPhysicsScene(sceneHandle), origin, direction, filter, nullptr,
                                     false, hits, distance);
        // With a backing array of 4 and 6 hits, a new array of 6 takes its place. With 2 hits the
        // array stays, the size becomes 2, and elements 2 and 3 keep their old contents. If the
        // hit class is missing, NewHitArray raises here, before the list's array, size or version
        // has changed.
        if (ScriptingArrayLength(*items) < count)
            ScriptingStoreRef(items, NewHitArray(hits, Physics2DHitClass()));
        // Reads *items again because the line above may have replaced it. A new array already
        // holds the hits, so copying them once more changes nothing there, but both cases then get
        // their count from one place.
        const int copied = Physics2DCopyHits(hits, static_cast<ScriptingArrayPtr>(*items));
        *reinterpret_cast<int32_t*>(list + ScriptingFieldGetOffset(sizeField)) = copied;
        // List enumerators compare this number with the one they started from, so raising it makes
        // a foreach that is still running over the list throw instead of reading replaced
        // elements.
        if (versionField != nullptr)
            ++*reinterpret_cast<int32_t*>(list + ScriptingFieldGetOffset(versionField));
        return copied;
    }

    int GetRayIntersectionArray_Binding(int sceneHandle, const Vector3f& origin, const Vector3f& direction,
                                        float distance, int32_t layerMask, ScriptingArrayPtr results)
    {
        if (results == nullptr)
            Scripting::RaiseArgumentNullException("results");
        // Unlike RaycastArray_Binding, this collects every hit first and then copies as many as
        // fit, so the array's length does not limit the cast. The mask conversion keeps the bits:
        // -1 becomes 0xFFFFFFFF, which selects all 32 layers.
        HitList hits(kMemTempAlloc);
        GetRayIntersectionAll(PhysicsManager2D::GetPhysicsScene(sceneHandle), origin, direction, uint32_t(layerMask),
                              nullptr, hits, distance);
        return Physics2DCopyHits(hits, results);
    }

    ScriptingArrayPtr GetRayIntersectionAll_Binding(int sceneHandle, const Vector3f& origin, const Vector3f& direction,
                                                    float distance, int32_t layerMask)
    {
        // The hit class is only asked for after the cast, so a missing class raises even when the
        // ray hit nothing.
        HitList hits(kMemTempAlloc);
        GetRayIntersectionAll(PhysicsManager2D::GetPhysicsScene(sceneHandle), origin, direction, uint32_t(layerMask),
                              nullptr, hits, distance);
        return NewHitArray(hits, Physics2DHitClass());
    }

    ScriptingArrayPtr NewHitArray(const HitList& hits, ScriptingClassPtr hitClass)
    {
        if (hitClass == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        // No hits give an array of length 0, not null. The copy is skipped in that case, as there
        // is no element 0 to point at.
        ScriptingArrayPtr array = ScriptingArrayNew(hitClass, int(sizeof(RaycastHit2D)), int64_t(hits.size()));
        if (array != nullptr && !hits.empty())
            std::memcpy(Physics2DHitsOf(array), hits.data(), hits.size() * sizeof(RaycastHit2D));
        return array;
    }
} // namespace PhysicsQuery2D

// Each string has to match the managed namespace, class and method name, and each function's
// parameters have to match what that managed method passes. When a managed signature changes, the
// function here must change with it.
void RegisterPhysics2DBindings()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Rigidbody2D::set_velocity_Injected", &Rigidbody2D_set_velocity_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody2D::WakeUp", &Rigidbody2D_WakeUp);
    RegisterInternalCall("KolviEngine.Collider2D::set_isTrigger", &Collider2D_set_isTrigger);
    RegisterInternalCall("KolviEngine.Collider2D::set_sharedMaterial", &Collider2D_set_sharedMaterial);
    RegisterInternalCall("KolviEngine.EdgeCollider2D::set_points", &EdgeCollider2D_set_points);
    RegisterInternalCall("KolviEngine.EdgeCollider2D::set_edgeRadius", &EdgeCollider2D_set_edgeRadius);
    RegisterInternalCall("KolviEngine.PolygonCollider2D::set_pathCount", &PolygonCollider2D_set_pathCount);
    RegisterInternalCall("KolviEngine.PolygonCollider2D::SetPath_Internal", &PolygonCollider2D_SetPath_Internal);
    RegisterInternalCall("KolviEngine.PhysicsScene2D::Raycast_Internal_Injected",
                         &PhysicsScene2D_Raycast_Internal_Injected);
    RegisterInternalCall("KolviEngine.PhysicsScene2D::RaycastArray_Internal_Injected",
                         &PhysicsScene2D_RaycastArray_Internal_Injected);
    RegisterInternalCall("KolviEngine.PhysicsScene2D::RaycastList_Internal_Injected",
                         &PhysicsScene2D_RaycastList_Internal_Injected);
    RegisterInternalCall("KolviEngine.PhysicsScene2D::GetRayIntersectionArray_Internal_Injected",
                         &PhysicsScene2D_GetRayIntersectionArray_Internal_Injected);
    // These last two belong to the managed Physics2D class, while the other casts are registered
    // on PhysicsScene2D.
    RegisterInternalCall("KolviEngine.Physics2D::get_queriesHitTriggers", &Physics2D_get_queriesHitTriggers);
    RegisterInternalCall("KolviEngine.Physics2D::GetRayIntersectionAll_Internal_Injected",
                         &Physics2D_GetRayIntersectionAll_Internal_Injected);
}
