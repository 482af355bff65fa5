#pragma once
// What scripts get of 2D physics: the collision object of a contact message, made relative
// to its receiving collider, and the module's internal calls. Main thread.
#include "Runtime/Math/Vector2.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <vector>

struct ContactRecord2D;

namespace Physics2DScripting
{
    // The managed ContactPoint2D, copied whole (56 bytes).
    struct ContactPoint2DRecord
    {
        Vector2f point{0.0f, 0.0f};
        Vector2f normal{0.0f, 0.0f};
        Vector2f relativeVelocity{0.0f, 0.0f};
        float separation = 0.0f;
        float normalImpulse = 0.0f;
        float tangentImpulse = 0.0f;
        int32_t collider = 0;
        int32_t otherCollider = 0;
        int32_t rigidbody = 0;
        int32_t otherRigidbody = 0;
        int32_t enabled = 0;
    };
    static_assert(sizeof(ContactPoint2DRecord) == 56, "the scripts' ContactPoint2D layout");

    // What a collision says to its receiving collider: "collider" is the other one, the
    // normal points from the other toward the receiver, relative velocities are the other
    // body's relative to the receiver's.
    struct Collision2DView
    {
        int32_t collider = 0;
        int32_t otherCollider = 0;
        int32_t rigidbody = 0;
        int32_t otherRigidbody = 0;
        Vector2f relativeVelocity{0.0f, 0.0f};
        bool enabled = true;
        std::vector<ContactPoint2DRecord> contacts;
    };
    Collision2DView ViewOf(const ContactRecord2D& snapshot);

    // The managed Collision2D of KolviEngine.Physics2DModule.dll; null without that class.
    // With the settings' "m_ReuseCollisionCallbacks" every message gets one shared object
    // whose shared contact array (at least 128 long) holds the message's contacts first;
    // otherwise a new object per message with an array of exactly its contacts.
    ScriptingObjectPtr GetCollision2DScriptingObject(const ContactRecord2D& snapshot);
    // Lets go of the shared object and array (before the managed domain unloads, and when
    // the module stops); the next shared message makes new ones.
    void ReleaseCachedScriptingObjects();
} // namespace Physics2DScripting
