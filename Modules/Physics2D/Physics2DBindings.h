#pragma once
// The 2D physics module's internal calls: the scene ray casts scripts make and the setters
// on its components. Registered once by the module's registration. Main thread.
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

void RegisterPhysics2DBindings();

// The scene casts behind the internal calls. A handle that names no scene answers no hit;
// hit records are copied as they are into the managed arrays. A null array or list raises
// ArgumentNullException ("results") before anything is cast.
namespace PhysicsQuery2D
{
    // The nearest hit; zeros when nothing is hit.
    RaycastHit2D Raycast_Binding(int sceneHandle, const Vector2f& origin, const Vector2f& direction, float distance,
                                 const ContactFilter2D& filter);
    // At most the array's length, from its first element; the rest are left as they were.
    int RaycastArray_Binding(int sceneHandle, const Vector2f& origin, const Vector2f& direction, float distance,
                             const ContactFilter2D& filter, ScriptingArrayPtr results);
    // Every hit: the list's backing array is replaced by one of exactly the hit count when it
    // is shorter; its size becomes the count and its version moves on.
    int RaycastList_Binding(int sceneHandle, const Vector2f& origin, const Vector2f& direction, float distance,
                            const ContactFilter2D& filter, ScriptingObjectPtr results);
    int GetRayIntersectionArray_Binding(int sceneHandle, const Vector3f& origin, const Vector3f& direction,
                                        float distance, int32_t layerMask, ScriptingArrayPtr results);
    // A new managed array of every hit.
    ScriptingArrayPtr GetRayIntersectionAll_Binding(int sceneHandle, const Vector3f& origin, const Vector3f& direction,
                                                    float distance, int32_t layerMask);
    // A managed array of the hits, of the given element class; without one (the module's
    // assembly lacks it) raises ArgumentException and makes nothing.
    ScriptingArrayPtr NewHitArray(const HitList& hits, ScriptingClassPtr hitClass);
} // namespace PhysicsQuery2D
