/*
 * Keeps the controller hits that a script will want to hear of. The shape and controller callbacks
 * each pick out the other object and pass the shared hit data to Record, which drops hits without
 * a listener. Kept hits pile up in order of arrival until Clear is called.
 */
#include "Modules/Physics/ControllerHitReport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "platform/physics3d/Shape.h"

MessageIdentifier kControllerColliderHit("OnControllerColliderHit",
                                         MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                                    MessageIdentifier::kUseNotificationManager));
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider");

void ControllerHitReport::Record(const p3::PxControllerHit& hit, void* otherObject)
{
    if (hit.controller == nullptr)
        return;
    // The user data comes back as a bare pointer, so whoever makes a controller must store a
    // Kolvi::Component pointer there, or null, in which case the hit is dropped.
    auto* component = static_cast<Kolvi::Component*>(hit.controller->getUserData());
    GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr || !go->WillHandleMessage(kControllerColliderHit))
        return;
    m_Hits.push_back(HitRecord{otherObject,
                               Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z)),
                               Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z),
                               Vector3f(hit.dir.x, hit.dir.y, hit.dir.z), hit.length});
}

void ControllerHitReport::onShapeHit(const p3::PxControllerShapeHit& hit)
{
    // The other object may be null; the hit is still recorded.
    Record(hit, hit.shape != nullptr ? hit.shape->userData : nullptr);
}

void ControllerHitReport::onControllerHit(const p3::PxControllersHit& hit)
{
    Record(hit, hit.other != nullptr ? hit.other->getUserData() : nullptr);
}

// Obstacle hits are not recorded.
void ControllerHitReport::onObstacleHit(const p3::PxControllerObstacleHit&) {}

ControllerHitReport& ControllerHitReport::Get()
{
    static ControllerHitReport s_Report;
    return s_Report;
}
