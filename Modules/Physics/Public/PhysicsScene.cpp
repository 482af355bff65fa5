/*
 * Turns what the physics kit reports during a step into script messages sent afterwards. The
 * callback receiver only fills three lists (trigger events, collisions, broken joints), and
 * ProcessSimulationEvents later empties them and sends the messages. Trigger pairs that last
 * longer than one step live in two tables, m_Stay for pairs that get a stay message on each
 * processing run and m_Quiet for the others. Messages can run code that changes these tables, so
 * pairs are flagged as removed first and erased by Purge once the messages are out. The tables
 * hold raw collider pointers, so a collider has to be forgotten before it goes away.
 */
#include "Modules/Physics/Public/PhysicsScene.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Joint.h"

#include <algorithm>

namespace
{
    Vector3f SceneVector(const p3::Vec3& v)
    {
        return Vector3f(v.x, v.y, v.z);
    }

    // Relies on the shape's user data being a Collider or null; any other pointer stored there
    // would be miscast.
    Collider* ColliderOfShape(const p3::Shape* shape)
    {
        return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
    }

    // Dynamic and kinematic actors give their Rigidbody. A static actor gives null, so its user
    // data is never read as a Rigidbody and ReceiverOf falls back to the collider's own object.
    Rigidbody* BodyOfShape(const p3::Shape* shape)
    {
        const p3::Actor* actor = shape != nullptr ? shape->actor() : nullptr;
        return actor != nullptr && actor->kind() != p3::ActorKind::Static ? static_cast<Rigidbody*>(actor->userData)
                                                                          : nullptr;
    }

    Vector3f VelocityOfShape(const p3::Shape* shape)
    {
        const p3::Actor* actor = shape != nullptr ? shape->actor() : nullptr;
        return actor != nullptr && actor->kind() != p3::ActorKind::Static ? SceneVector(actor->getLinearVelocity())
                                                                          : Vector3f(0, 0, 0);
    }

    // A collider still in the world: it has its shape and no destruction is pending for it
    // or its game object (a script may have asked for one in an earlier message).
    bool ColliderTakesMessages(const Collider* collider)
    {
        // A side without a collider counts as able to take part, so a collision with such a shape
        // can still be told to the other side. The trigger path rejects null before asking.
        if (collider == nullptr)
            return true;
        if (collider->GetShape() == nullptr || GameObjectUtility::IsDestroyPending(*collider))
            return false;
        const GameObject* go = collider->GetGameObjectPtr();
        return go != nullptr && !GameObjectUtility::IsDestroyPending(*go);
    }

    // The body's object comes before the collider's own: for a collider on a child object of a
    // body, the message goes to the body's object and not to the child. Null comes back only if
    // neither has an object.
    GameObject* ReceiverOf(Rigidbody* body, Collider* collider)
    {
        if (body != nullptr && body->GetGameObjectPtr() != nullptr)
            return body->GetGameObjectPtr();
        return collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    }

    // One handled message of the three is enough, since wantsContact gives a single yes or no for
    // the pair and cannot ask for enter, stay or exit apart.
    bool AnswersCollisions(const GameObject* go)
    {
        return go != nullptr && (go->WillHandleMessage(kCollisionEnter) || go->WillHandleMessage(kCollisionStay) ||
                                 go->WillHandleMessage(kCollisionExit));
    }

    void SendPhysicsMessage(GameObject* go, const MessageIdentifier& message, MessageData& data)
    {
        if (go != nullptr && go->IsActive())
            go->SendMessageAny(message, data);
    }

    // Tells up to four objects about one pair, each receiving the collider of the opposite side.
    // With the trigger on child C of body B and a plain collider on D that has no body, the order
    // is C, D, B. The comparisons of objects keep one that plays two parts, such as a body on the
    // trigger's own object, from being told twice for the same side.
    void SendTriggerMessage(Collider& trigger, Collider& other, const MessageIdentifier& message)
    {
        MessageData withOther(static_cast<Object*>(&other), TypeOf<Collider>());
        MessageData withTrigger(static_cast<Object*>(&trigger), TypeOf<Collider>());
        GameObject* triggerGO = trigger.GetGameObjectPtr();
        GameObject* otherGO = other.GetGameObjectPtr();
        // A script may destroy or disable either collider in any of these messages: from then
        // on no receiver is told of the pair, so none is handed a doomed collider.
        const auto bothTakeMessages = [&] { return ColliderTakesMessages(&trigger) && ColliderTakesMessages(&other); };
        SendPhysicsMessage(triggerGO, message, withOther);
        if (!bothTakeMessages())
            return;
        GameObject* otherReceiver = ReceiverOf(other.GetRigidbody(), &other);
        SendPhysicsMessage(otherReceiver, message, withTrigger);
        // Another trigger's own object is told as well when its body sits elsewhere; a plain
        // collider on a body is reported through the body's object alone.
        if (otherReceiver != otherGO && other.GetIsTrigger() && bothTakeMessages())
            SendPhysicsMessage(otherGO, message, withTrigger);
        if (!bothTakeMessages())
            return;
        GameObject* triggerBodyGO =
            trigger.GetRigidbody() != nullptr ? trigger.GetRigidbody()->GetGameObjectPtr() : nullptr;
        if (triggerBodyGO != nullptr && triggerBodyGO != triggerGO)
            SendPhysicsMessage(triggerBodyGO, message, withOther);
    }

    bool AnyReceivesTriggerStay(const Collider& trigger, const Collider& other)
    {
        const auto receives = [](const Collider& collider)
        {
            const GameObject* own = collider.GetGameObjectPtr();
            // Without a body this repeats the collider's own object, so the second test below adds
            // nothing in that case.
            const GameObject* body =
                collider.GetRigidbody() != nullptr ? collider.GetRigidbody()->GetGameObjectPtr() : own;
            return (own != nullptr && own->WillHandleMessage(kTriggerStay)) ||
                   (body != nullptr && body->WillHandleMessage(kTriggerStay));
        };
        return receives(trigger) || receives(other);
    }

    // Immediate destruction is forbidden while messages run; the previous restrictions
    // come back however the processing ends.
    class ScopedPhysicsRestriction
    {
      public:
        // Adds one bit to the current mask and keeps the old mask. In nested scopes the inner one
        // saves a mask that already has the bit, so leaving it does not lift the outer
        // restriction.
        ScopedPhysicsRestriction()
            : m_Previous(
                  SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowImmediateDestruction))
        {
        }
        ~ScopedPhysicsRestriction() { SetObjectOperationRestrictions(m_Previous); }
        ScopedPhysicsRestriction(const ScopedPhysicsRestriction&) = delete;
        ScopedPhysicsRestriction& operator=(const ScopedPhysicsRestriction&) = delete;

      private:
        uint32_t m_Previous;
    };
} // namespace

class PhysicsScene::SimulationCallbackReceiver final : public p3::SimulationEventCallback
{
  public:
    explicit SimulationCallbackReceiver(PhysicsScene& scene) : m_Scene(scene) {}

    // Copies all that the messages need out of the kit's pairs, because the records are read only
    // later in ProcessSimulationEvents. Exactly one touch flag is set per record.
    void onContact(const std::vector<p3::ContactPair>& pairs) override
    {
        for (const p3::ContactPair& pair : pairs)
        {
            Collision record;
            record.flags = pair.event == p3::TouchEvent::Found      ? Collision::kTouchFound
                           : pair.event == p3::TouchEvent::Persists ? Collision::kTouchPersists
                                                                    : Collision::kTouchLost;
            record.rigidbodyA = BodyOfShape(pair.shapes[0]);
            record.rigidbodyB = BodyOfShape(pair.shapes[1]);
            record.colliderA = ColliderOfShape(pair.shapes[0]);
            record.colliderB = ColliderOfShape(pair.shapes[1]);
            // Velocity of the first shape minus that of the second, with static or missing actors
            // counting as zero: (3,0,0) against a static wall gives (3,0,0), and with the shapes
            // swapped (-3,0,0).
            record.relativeVelocity = VelocityOfShape(pair.shapes[0]) - VelocityOfShape(pair.shapes[1]);
            record.contacts.reserve(pair.points.size());
            for (const p3::ContactPoint& point : pair.points)
            {
                record.contacts.push_back(ContactEntry{record.colliderA, record.colliderB, SceneVector(point.position),
                                                       SceneVector(point.normal), point.separation});
                // The record's impulse is the sum over its points: (0,2,0) and (0,3,0) add
                // (0,5,0).
                record.impulse += SceneVector(point.impulse);
            }
            m_Scene.m_CollisionEvents.push_back(std::move(record));
        }
    }

    void onTrigger(const std::vector<p3::TriggerPair>& pairs) override
    {
        for (const p3::TriggerPair& pair : pairs)
            m_Scene.OnKitTrigger(pair);
    }

    // The joint's user data is the engine object that holds it; a joint of none, or of an
    // object already gone, is dropped.
    void onConstraintBreak(const std::vector<p3::Joint*>& joints) override
    {
        for (const p3::Joint* joint : joints)
        {
            const Object* owner = static_cast<const Object*>(joint->userData);
            // The instance ID is kept instead of the pointer, so ProcessBrokenJoints can look the
            // object up again and notice if it has gone in the meantime. Zero stands for no owner.
            const int32_t id = owner != nullptr ? owner->GetInstanceID() : 0;
            if (id == 0 || Object::IDToPointer(id) == nullptr)
                continue;
            Vector3f linear, torque;
            ReadJointForce(joint, linear, torque);
            // Only the size of the linear force is passed on, so (3,4,0) is reported as 5; the
            // torque is read because ReadJointForce fills both.
            m_Scene.m_BrokenJoints.push_back(BrokenJoint{id, Magnitude(linear)});
        }
    }

    // Collision messages reach scripts only, and a script's game object carries a bit for
    // each message it answers: a pair whose two receivers answer none is not reported.
    bool wantsContact(const p3::Shape& a, const p3::Shape& b) override
    {
        return AnswersCollisions(ReceiverOf(BodyOfShape(&a), ColliderOfShape(&a))) ||
               AnswersCollisions(ReceiverOf(BodyOfShape(&b), ColliderOfShape(&b)));
    }

  private:
    PhysicsScene& m_Scene;
};

PhysicsScene::PhysicsScene(int handle, std::function<p3::SceneDesc()> makeDesc)
    : m_Handle(handle), m_MakeDesc(std::move(makeDesc)), m_Receiver(std::make_unique<SimulationCallbackReceiver>(*this))
{
}

// The kit scene is made on first use, and the description function is called only then. The
// receiver is attached here, before a caller can get hold of the scene, so no step runs
// unreported.
p3::Scene& PhysicsScene::GetKitScene()
{
    if (m_Scene == nullptr)
    {
        m_Scene = std::make_unique<p3::Scene>(m_MakeDesc != nullptr ? m_MakeDesc() : p3::SceneDesc{});
        m_Scene->setSimulationEventCallback(m_Receiver.get());
    }
    return *m_Scene;
}

// Does not create the scene: one that was never needed counts as empty.
bool PhysicsScene::HasNoActors() const
{
    return m_Scene == nullptr ||
           (m_Scene->getNbActors(p3::ActorKind::Static) == 0 && m_Scene->getNbActors(p3::ActorKind::Dynamic) == 0 &&
            m_Scene->getNbActors(p3::ActorKind::Kinematic) == 0);
}

// A null joint leaves both results at the kit vector's default value.
void ReadJointForce(const p3::Joint* joint, Vector3f& linear, Vector3f& torque)
{
    p3::Vec3 kitLinear, kitTorque;
    if (joint != nullptr)
        joint->getConstraint()->getForce(kitLinear, kitTorque);
    linear = SceneVector(kitLinear);
    torque = SceneVector(kitTorque);
}

PhysicsScene::~PhysicsScene()
{
    // The receiver refers back to this object, so the kit scene is cut off from it before the
    // members are destroyed.
    if (m_Scene != nullptr)
        m_Scene->setSimulationEventCallback(nullptr);
}

// Removing first keeps a body in at most one depth list and counted once, so adding it again with
// another depth moves it. A depth outside the range goes to the nearest end: -3 lands in list 0.
void PhysicsScene::AddBody(Rigidbody& body, int depth)
{
    RemoveBody(body);
    m_Depths[std::clamp(depth, 0, kDepthLists - 1)].push_back(&body);
    ++m_BodyCount;
}

void PhysicsScene::RemoveBody(Rigidbody& body)
{
    for (std::vector<Rigidbody*>& list : m_Depths)
    {
        auto found = std::find(list.begin(), list.end(), &body);
        if (found != list.end())
        {
            list.erase(found);
            --m_BodyCount;
            // Stopping at the first match is enough because AddBody never leaves a body in two
            // lists. A body that is in none leaves the count unchanged.
            return;
        }
    }
}

bool PhysicsScene::HasBodies() const
{
    return m_BodyCount != 0;
}

// --- Reports ---

void PhysicsScene::OnKitTrigger(const p3::TriggerPair& pair)
{
    // Any event other than a loss is stored as a new touch.
    const uint32_t status = pair.event == p3::TouchEvent::Lost ? Collision::kTouchLost : Collision::kTouchFound;
    m_TriggerEvents.push_back(TriggerEvent{status, ColliderOfShape(pair.trigger), ColliderOfShape(pair.other)});
}

// Marks the pair instead of erasing it, so references and loops over the table stay valid while
// messages run. An unknown or already flagged pair changes nothing, and the caller's found pointer
// is then left untouched.
void PhysicsScene::FlagRemoved(PairTable& table, const PairKey& key, PairEntry** found)
{
    auto it = table.pairs.find(key);
    if (it == table.pairs.end() || it->second.removed)
        return;
    it->second.removed = true;
    table.removals.push_back(key);
    if (found != nullptr)
        *found = &it->second;
}

void PhysicsScene::ProcessTriggerEvent(const TriggerEvent& event)
{
    if (event.trigger == nullptr || event.other == nullptr || !ColliderTakesMessages(event.trigger) ||
        !ColliderTakesMessages(event.other))
        return;
    // The order matters: trigger shape first, other shape second. The stay loop compares both
    // halves with the colliders' current shapes.
    const PairKey key(event.trigger->GetShape(), event.other->GetShape());
    if (event.status == Collision::kTouchLost)
    {
        // Both tables are flagged because MovePairsToStay copies a pair and leaves the original in
        // m_Quiet.
        FlagRemoved(m_Stay, key);
        FlagRemoved(m_Quiet, key);
        SendTriggerMessage(*event.trigger, *event.other, kTriggerExit);
        return;
    }
    // The table is chosen once, at enter. Pairs nobody wants stay messages for are kept out of the
    // loop that runs on every processing call.
    PairTable& table = AnyReceivesTriggerStay(*event.trigger, *event.other) ? m_Stay : m_Quiet;
    PairEntry& entry = table.pairs[key];
    // Overwriting the entry also clears a removed flag left by an exit earlier in the same run.
    entry = PairEntry{false, event.trigger, event.other};
    table.index[event.trigger].push_back(key);
    table.index[event.other].push_back(key);
    // Sent last, when the tables are complete, since a handler may change them; the entry
    // reference is not used after it.
    SendTriggerMessage(*event.trigger, *event.other, kTriggerEnter);
}

void PhysicsScene::ProcessSimulationEvents()
{
    {
        ScopedPhysicsRestriction restriction;
        // Messages may add events (a script moving a body runs no step), so the lists are
        // taken out first.
        std::vector<TriggerEvent> triggers;
        triggers.swap(m_TriggerEvents);
        for (const TriggerEvent& event : triggers)
            ProcessTriggerEvent(event);

        // Keys are copied because a handler may add pairs to m_Stay and so upset a loop over it.
        // Each key is looked up again before use, as an earlier message may have flagged it. A
        // pair that entered just above is already included, so it can get enter and stay in the
        // same run.
        std::vector<PairKey> stays;
        for (const auto& [key, entry] : m_Stay.pairs)
            if (!entry.removed)
                stays.push_back(key);
        for (const PairKey& key : stays)
        {
            auto it = m_Stay.pairs.find(key);
            if (it == m_Stay.pairs.end() || it->second.removed)
                continue;
            const PairEntry entry = it->second;
            // A collider may have been given a new shape since the pair was recorded. The key then
            // describes a touch that no longer holds, and the pair is flagged without a message.
            if (entry.trigger->GetShape() == key.first && entry.other->GetShape() == key.second &&
                ColliderTakesMessages(entry.trigger) && ColliderTakesMessages(entry.other))
                SendTriggerMessage(*entry.trigger, *entry.other, kTriggerStay);
            else
                FlagRemoved(m_Stay, key);
        }

        std::vector<Collision> collisions;
        collisions.swap(m_CollisionEvents);
        const Kolvi::Type* dataType = CollisionMessageDataType();
        for (Collision& record : collisions)
        {
            for (const auto& [flag, message] :
                 {std::pair<uint32_t, MessageIdentifier*>{Collision::kTouchFound, &kCollisionEnter},
                  {Collision::kTouchLost, &kCollisionExit},
                  {Collision::kTouchPersists, &kCollisionStay}})
            {
                if ((record.flags & flag) == 0)
                    continue;
                // Both receivers get the same record by pointer, and side tells each which half is
                // its own, so it must be set before each send.
                for (uint8_t side : {uint8_t(0), uint8_t(1)})
                {
                    // A collider that went in an earlier message is named by no later one.
                    if (!ColliderTakesMessages(record.colliderA) || !ColliderTakesMessages(record.colliderB))
                        break;
                    record.side = side;
                    MessageData data(static_cast<const Collision*>(&record), dataType);
                    SendPhysicsMessage(side == 0 ? ReceiverOf(record.rigidbodyA, record.colliderA)
                                                 : ReceiverOf(record.rigidbodyB, record.colliderB),
                                       *message, data);
                }
            }
        }
    }
    // Runs after the block so that the restriction taken there has ended, as this call destroys
    // components. The purges come last, when no loop or message here still depends on the flagged
    // entries.
    ProcessBrokenJoints();
    Purge(m_Stay);
    Purge(m_Quiet);
}

void PhysicsScene::ProcessBrokenJoints()
{
    if (m_BrokenJoints.empty())
        return;
    std::vector<BrokenJoint> broken;
    // Joints that break while these messages run go into the emptied member list and wait for the
    // next call.
    broken.swap(m_BrokenJoints);
    const auto componentOf = [](int32_t id)
    { return dynamic_kolvi_object_cast<Kolvi::Component>(Object::IDToPointer(id)); };
    {
        ScopedPhysicsRestriction restriction;
        for (const BrokenJoint& joint : broken)
        {
            Kolvi::Component* component = componentOf(joint.instanceID);
            GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
            // An inactive object gets no message, but its joint component is still destroyed in
            // the second loop.
            if (go == nullptr || !go->IsActive())
                continue;
            MessageData data(joint.force, kJointBreak.parameterType);
            go->SendMessageAny(kJointBreak, data);
        }
    }
    // A message may have destroyed an object already (deferred), which the utility honours.
    for (const BrokenJoint& joint : broken)
    {
        // The ID is resolved afresh, since the component found in the first loop may be gone after
        // the messages.
        Kolvi::Component* component = componentOf(joint.instanceID);
        if (component != nullptr && component->GetGameObjectPtr() != nullptr)
            GameObjectUtility::DestroyObjectIfAllowed(component);
    }
}

void PhysicsScene::Purge(PairTable& table)
{
    for (const PairKey& key : table.removals)
    {
        auto it = table.pairs.find(key);
        // The flag is tested again because a pair can come back. If it exits and enters in one
        // run, its key is in removals but ProcessTriggerEvent has reset the flag to false, so it
        // is kept. A key listed twice finds nothing the second time.
        if (it != table.pairs.end() && it->second.removed)
            table.pairs.erase(it);
    }
    table.removals.clear();
}

// Lets pairs that entered while no receiver handled the stay message start getting it, as the
// table is otherwise chosen only at enter. Calling it again is harmless: the entry is rewritten
// and the repeated index keys are skipped when the pair is forgotten.
void PhysicsScene::MovePairsToStay(Collider& collider)
{
    auto found = m_Quiet.index.find(&collider);
    if (found == m_Quiet.index.end())
        return;
    for (const PairKey& key : found->second)
    {
        auto it = m_Quiet.pairs.find(key);
        // Purge does not touch the index, so a key found here may name a pair that is already
        // gone.
        if (it == m_Quiet.pairs.end() || it->second.removed)
            continue;
        const PairEntry entry = it->second;
        m_Stay.pairs[key] = PairEntry{false, entry.trigger, entry.other};
        m_Stay.index[entry.trigger].push_back(key);
        m_Stay.index[entry.other].push_back(key);
    }
}

// Reaches colliders through the actor's shapes, so a body without an actor has nothing to move.
void PhysicsScene::MovePairsToStayForRigidbody(Rigidbody& body)
{
    if (const p3::Actor* actor = body.GetActor())
        for (const p3::Shape* shape : std::vector<p3::Shape*>(actor->getShapes()))
            if (Collider* collider = ColliderOfShape(shape))
                MovePairsToStay(*collider);
}

// Flags all pairs of the collider and drops its index list, without sending an exit message.
// Entries stay until the next Purge, but the stay loop tests the flag before it follows the
// collider pointers.
void PhysicsScene::ForgetPairsIn(PairTable& table, const Collider& collider)
{
    auto found = table.index.find(&collider);
    if (found == table.index.end())
        return;
    for (const PairKey& key : found->second)
    {
        PairEntry& entry = table.pairs[key];
        if (!entry.removed)
        {
            entry.removed = true;
            table.removals.push_back(key);
        }
    }
    table.index.erase(found);
}

// Both tables are cleared because a pair may be in each of them.
void PhysicsScene::ForgetPairs(Collider& collider)
{
    ForgetPairsIn(m_Quiet, collider);
    ForgetPairsIn(m_Stay, collider);
}

// Has to run while the actor still holds its shapes, since they are the only way from the body to
// its colliders here.
void PhysicsScene::ForgetPairsForRigidbody(Rigidbody& body)
{
    if (const p3::Actor* actor = body.GetActor())
        for (const p3::Shape* shape : actor->getShapes())
            if (Collider* collider = ColliderOfShape(shape))
                ForgetPairs(*collider);
}
