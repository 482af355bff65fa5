#pragma once
// Collision: the native record of one touching pair in one step, both an entry of a physics
// scene's collision event list and the argument of the collision messages. Side A is the
// pair's first shape; `side` says which side a message is being delivered to (0 A, 1 B),
// and the script's Collision object is built as seen from that side (CreateManagedCollision).
//
// The cached script objects (one Collision, one ContactPoint array) serve every message
// while "m_ReuseCollisionCallbacks" is on; they live until ReleaseCachedManagedObjects.
//
// Threads: main thread.
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <vector>

class Collider;
class Rigidbody;
namespace Kolvi
{
    class Type;
}

struct ContactEntry
{
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f}; // from B towards A
    float separation = 0.0f;
};

struct Collision
{
    enum Flags : uint32_t
    {
        kTouchFound = 4,
        kTouchPersists = 8,
        kTouchLost = 16,
    };

    uint32_t flags = 0;
    uint8_t side = 0;
    Rigidbody* rigidbodyA = nullptr;
    Rigidbody* rigidbodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f impulse{0.0f, 0.0f, 0.0f};
    Vector3f relativeVelocity{0.0f, 0.0f, 0.0f}; // A's velocity minus B's
    std::vector<ContactEntry> contacts;
};

// The script messages of the physics scenes.
extern MessageIdentifier kTriggerEnter;
extern MessageIdentifier kTriggerStay;
extern MessageIdentifier kTriggerExit;
extern MessageIdentifier kCollisionEnter;
extern MessageIdentifier kCollisionStay;
extern MessageIdentifier kCollisionExit;
extern MessageIdentifier kJointBreak;

// A game object's supported-messages mask takes trigger stays: its quiet trigger pairs can
// start sending them.
bool MaskReceivesTriggerStay(uint32_t supportedMessages);

// The data type of the collision messages ("Collision"), registered on first use, and the
// converter of their argument installed for the script message dispatch.
const Kolvi::Type* CollisionMessageDataType();
void InstallCollisionMessageConverter();
void RemoveCollisionMessageConverter();

// The script Collision of `record` as seen from its side byte; null when the physics
// image's classes are missing.
ScriptingObjectPtr CreateManagedCollision(const Collision& record);
void ReleaseCachedManagedObjects();
