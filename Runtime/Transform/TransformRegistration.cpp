// Registration of the transform module: the Transform and RectTransform
// classes, their messages and change systems, the two dispatchers, the
// transform-access-array hooks, and the object-model seams (hierarchy and
// clone hooks).

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/SceneManagerServices.h"
#include "Runtime/Core/Services/TransformServices.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformBindings.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
    // Handle of the has-changed system, or -1 while none is registered. InitializeTransformClass
    // registers only while it is negative, and CleanupTransformClass puts it back to -1 so that a
    // later initialization can register again.
    int32_t g_HasChangedSystem = -1;

    // Runs as the kDidAddComponent callback registered for Transform, which is why the receiver is
    // cast without a check. It reports the new component's type to both dispatchers under the
    // transform's current hierarchy and slot, so that interest in that type can be tied to the
    // slot.
    void TransformDidAddComponent(void* receiver, int32_t, MessageData& data)
    {
        Transform* transform = static_cast<Transform*>(receiver);
        Kolvi::Component* component = data.GetData<Kolvi::Component*>();
        TransformAccess access = transform->GetTransformAccess();
        // A transform without storage has no slot to record an interest on, so the message has no
        // effect then.
        if (access.hierarchy == nullptr || component == nullptr)
            return;
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            dispatch->AddTypeInterest(*access.hierarchy, access.index, component->GetType());
        if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
            dispatch->AddTypeInterest(*access.hierarchy, access.index, component->GetType());
    }

    // Counterpart of TransformDidAddComponent. The two dispatchers are told separately, and either
    // may be absent without keeping the other from hearing of the removal.
    void TransformDidRemoveComponent(void* receiver, int32_t, MessageData& data)
    {
        Transform* transform = static_cast<Transform*>(receiver);
        Kolvi::Component* component = data.GetData<Kolvi::Component*>();
        TransformAccess access = transform->GetTransformAccess();
        if (access.hierarchy == nullptr || component == nullptr)
            return;
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            dispatch->OnTypeRemoved(*access.hierarchy, access.index, component->GetType());
        if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
            dispatch->OnTypeRemoved(*access.hierarchy, access.index, component->GetType());
    }

    // Passed to the class registration as the Transform initialize callback. The messages are
    // hooked up in any case, but the has-changed system needs a live TransformChangeDispatch, so
    // RegisterTransformModule creates the dispatchers before it initializes the types.
    void InitializeTransformClass()
    {
        GetMessageHandler().RegisterMessageCallback(TypeOf<Transform>(), kDidAddComponent, &TransformDidAddComponent);
        GetMessageHandler().RegisterMessageCallback(TypeOf<Transform>(), kDidRemoveComponent,
                                                    &TransformDidRemoveComponent);
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        if (dispatch != nullptr && g_HasChangedSystem < 0)
        {
            g_HasChangedSystem = dispatch->RegisterSystemWithTypeInterest(
                "gHasChangedDeprecatedSystem", TypeOf<Transform>(),
                TransformChangeKindBit(kChangePosition) | TransformChangeKindBit(kChangeRotation) |
                    TransformChangeKindBit(kChangeScale));
            // The handle is a bit position: handle 3 gives the mask 0x8. Transform::GetHasChanged
            // and SetHasChanged fetch this mask from the dispatcher to find their bit in a slot's
            // changed mask. A negative handle is no valid shift count, hence the test.
            if (g_HasChangedSystem >= 0)
                dispatch->SetHasChangedSystemMask(uint64_t(1) << g_HasChangedSystem);
        }
    }

    void CleanupTransformClass()
    {
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            dispatch->UnregisterSystem(g_HasChangedSystem);
        g_HasChangedSystem = -1;
    }

    // --- Transform-access-array hooks ---
    // Elements of access arrays by the instance ID of their transform. Nothing
    // here adds entries; the access-array code registers its elements.
    struct AccessArrayElement
    {
        // Points at the access stored inside the array. The hooks write through it, so the array's
        // storage must stay in place for as long as the entry is in the map.
        TransformAccess* access;
        // Set to true whenever a hook rewrites the access, which lets the owner of the array
        // notice the change. Nothing here resets it.
        bool* arrayDirty;
    };
    // A multimap because one transform can sit in several access arrays, or several times in one.
    // The key is the instance ID, which stays the same when the transform moves to another
    // hierarchy or slot.
    std::unordered_multimap<int32_t, AccessArrayElement>& AccessArrayElements()
    {
        static std::unordered_multimap<int32_t, AccessArrayElement> s_Elements;
        return s_Elements;
    }
    // Instance IDs of transforms whose hierarchy storage was released while the transform itself
    // was not reported as destroyed. AccessArrayDropped fills it; a repeated release of the same
    // ID leaves a single entry.
    std::unordered_set<int32_t>& ReleasedTransforms()
    {
        static std::unordered_set<int32_t> s_Released;
        return s_Released;
    }
    // Handles of the three hierarchy-change systems, -1 until registered. The first one also
    // serves as the guard against registering all three twice.
    int32_t g_AccessArrayChangeSystem = -1;
    int32_t g_AccessArrayDestroySystem = -1;
    int32_t g_AccessArrayClearSystem = -1;

    // Called for kHierarchyReindexed with the accesses after the change. It finds the transform
    // through its new slot and copies the new hierarchy and index into the registered elements. A
    // transform held by two arrays gets both elements rewritten and both dirty flags set.
    void AccessArrayReindexed(const TransformAccess* accesses, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Transform* t = accesses[i].hierarchy->transforms[accesses[i].index];
            if (t == nullptr)
                continue;
            auto range = AccessArrayElements().equal_range(t->GetInstanceID());
            for (auto it = range.first; it != range.second; ++it)
            {
                *it->second.access = accesses[i];
                *it->second.arrayDirty = true;
            }
        }
    }

    // Shared by the destroy and release hooks. It reads the transforms through the accesses, so
    // the hierarchy's arrays must still be intact when it runs. Elements are reset to a default
    // access, so no array keeps pointing at a slot that is going away.
    void AccessArrayDropped(const TransformAccess* accesses, size_t count, bool released)
    {
        // Collects the interest bits of the registered systems. Handles 2, 5 and 6 would give 0x04
        // | 0x20 | 0x40 = 0x64. Handles still at -1 are skipped, since shifting by a negative
        // count is undefined.
        uint32_t clear = 0;
        for (int32_t system : {g_AccessArrayChangeSystem, g_AccessArrayDestroySystem, g_AccessArrayClearSystem})
            if (system >= 0)
                clear |= 1u << system;
        for (size_t i = 0; i < count; ++i)
        {
            Transform* t = accesses[i].hierarchy->transforms[accesses[i].index];
            if (t == nullptr)
                continue;
            int32_t id = t->GetInstanceID();
            auto range = AccessArrayElements().equal_range(id);
            for (auto it = range.first; it != range.second; ++it)
            {
                *it->second.access = TransformAccess();
                *it->second.arrayDirty = true;
            }
            // The slot gives up its interest in the access-array systems only; bits of other
            // systems stay as they are.
            accesses[i].hierarchy->hierarchyInterests[accesses[i].index] &= ~clear;
            // A released transform still exists, so its elements stay registered and its ID is
            // noted. A destroyed one loses its map entries, and this happens after the loop
            // because erasing the key invalidates the iterators of the range.
            if (released)
                ReleasedTransforms().insert(id);
            else
                AccessArrayElements().erase(id);
        }
    }

    void AccessArrayDestroyed(const TransformAccess* accesses, size_t count)
    {
        AccessArrayDropped(accesses, count, false);
    }

    void AccessArrayReleased(const TransformAccess* accesses, size_t count)
    {
        AccessArrayDropped(accesses, count, true);
    }

    // Reached from the start-up node and directly from RegisterTransformModule. The second call
    // finds a handle of 0 or more and leaves the systems alone; without a dispatcher it registers
    // nothing, so CreateDispatchers has to run first.
    void RegisterAccessArraySystems(void*)
    {
        TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get();
        if (dispatch == nullptr || g_AccessArrayChangeSystem >= 0)
            return;
        g_AccessArrayChangeSystem =
            dispatch->RegisterSystem("kTransformAccessArrayChangeHandle", kHierarchyReindexed, &AccessArrayReindexed);
        g_AccessArrayDestroySystem =
            dispatch->RegisterSystem("kTransformAccessArrayDestroyHandle", kHierarchyDestroyed, &AccessArrayDestroyed);
        g_AccessArrayClearSystem =
            dispatch->RegisterSystem("kTransformAccessArrayClearHandle", kHierarchyReleased, &AccessArrayReleased);
    }

    void UnregisterAccessArraySystems(void*)
    {
        if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
        {
            dispatch->UnregisterSystem(g_AccessArrayChangeSystem);
            dispatch->UnregisterSystem(g_AccessArrayDestroySystem);
            dispatch->UnregisterSystem(g_AccessArrayClearSystem);
        }
    }

    // May run twice, once from the start-up node and once from RegisterTransformModule, so it
    // relies on CreateInstance accepting a repeated call.
    void CreateDispatchers(void*)
    {
        TransformChangeDispatch::CreateInstance();
        TransformHierarchyChangeDispatch::CreateInstance();
    }

    void DestroyDispatchers(void*)
    {
        TransformChangeDispatch::DestroyInstance();
        TransformHierarchyChangeDispatch::DestroyInstance();
    }

    // The nodes are handed over by reference at registration, so they live at namespace scope and
    // not on the stack of RegisterTransformModule.
    RuntimeInitializeAndCleanupNode g_DispatcherNode;
    RuntimeInitializeAndCleanupNode g_AccessArrayNode;

    // --- Object-model hooks ---
    // By component class rather than the cached type indices, which a copy
    // that has not woken yet does not have.
    Transform* TransformOf(const GameObject& gameObject)
    {
        // A linear scan that returns the first component whose class is Transform or derives from
        // it. Empty component slots are skipped, and an object without a transform gives null,
        // which the callers below have to handle.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Kolvi::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom<Transform>())
                return static_cast<Transform*>(component);
        }
        return nullptr;
    }

    // Answers the object model's hierarchy questions in terms of game objects by going through
    // their transforms, so that the object model need not know the Transform class.
    class TransformHierarchyOfGameObjects : public GameObjectHierarchyService
    {
      public:
        GameObject* Parent(const GameObject& gameObject) override
        {
            Transform* t = TransformOf(gameObject);
            return t != nullptr && t->GetParent() != nullptr ? t->GetParent()->GetGameObjectPtr() : nullptr;
        }

        // Appends to the output without clearing it, and leaves out children that are null or have
        // no game object. The result is therefore a plain list of objects whose positions need not
        // match the sibling indices.
        void Children(const GameObject& gameObject, std::vector<GameObject*>& out) override
        {
            Transform* t = TransformOf(gameObject);
            if (t == nullptr)
                return;
            for (Transform* child : t->GetChildren())
                if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                    out.push_back(child->GetGameObjectPtr());
        }

        // Unlike Children, this keeps a null entry for a missing child, so position i in the
        // appended part matches child index i. With children A, null, B it appends three entries
        // where Children appends two.
        void ChildSlots(const GameObject& gameObject, std::vector<GameObject*>& out) override
        {
            Transform* t = TransformOf(gameObject);
            if (t == nullptr)
                return;
            for (Transform* child : t->GetChildren())
                out.push_back(child != nullptr ? child->GetGameObjectPtr() : nullptr);
        }

        uint64_t SceneHandle(const GameObject& gameObject) override
        {
            Transform* t = TransformOf(gameObject);
            KolviScene* scene = t != nullptr ? t->GetScene() : nullptr;
            // All bits set stands for having no scene, which covers both a missing transform and a
            // transform outside any scene.
            if (scene == nullptr)
                return ~uint64_t(0);
            return TransformSceneService::Get().SceneHandle(*scene);
        }

        void WillDestroyGameObject(GameObject& gameObject) override
        {
            Transform* t = TransformOf(gameObject);
            if (t == nullptr)
                return;
            // Root status is asked and the scene link undone while the transform is still in its
            // hierarchy; the removal comes last.
            if (t->IsRootInScene())
                t->UnlinkFromSceneRoots();
            t->RemoveFromHierarchyForDestroy();
        }
    };
    TransformHierarchyOfGameObjects s_HierarchyOfGameObjects;

    // Repairs the links of freshly copied transforms. If B with child C is cloned from below A,
    // copy B' may still name A as its parent, and A is not among the copies, so B' becomes a root.
    // C' keeps B' because B' was copied too.
    void BuildClonedTransformHierarchy(const std::vector<Object*>& originals, const std::vector<Object*>& copies)
    {
        std::unordered_set<const Object*> copied(copies.begin(), copies.end());
        for (size_t i = 0; i < copies.size(); ++i)
        {
            Transform* copy = dynamic_kolvi_object_cast<Transform>(copies[i]);
            if (copy == nullptr)
                continue;
            dynamic_array<Transform*>& children = copy->GetChildrenInternal();
            for (size_t c = 0; c < children.size();)
            {
                // Erasing shifts the next child into position c, so the index advances only when
                // the child is kept. Surviving children keep their order.
                if (children[c] == nullptr || copied.count(children[c]) == 0)
                    children.erase(children.begin() + c);
                else
                    ++c;
            }
            if (copy->GetParent() != nullptr && copied.count(copy->GetParent()) == 0)
                copy->SetParentInternal(nullptr);
        }
        // A separate pass, so that storage is built only after every copy has had its child list
        // and parent pruned. Only parentless copies without storage start a rebuild.
        for (Object* object : copies)
        {
            Transform* copy = dynamic_kolvi_object_cast<Transform>(object);
            if (copy != nullptr && copy->GetParent() == nullptr && !copy->HasStorage())
                copy->RebuildTransformHierarchy();
        }
        (void)originals;
    }

    class TransformCloneHierarchy : public CloneHierarchyService
    {
      public:
        void BuildClonedHierarchy(const std::vector<Object*>& originals, const std::vector<Object*>& copies) override
        {
            BuildClonedTransformHierarchy(originals, copies);
        }

        // Places a cloned root below the requested parent, or at the root when the parent is null
        // or has no transform. Returns false when the clone has no transform; otherwise the result
        // is that of Transform::SetParent.
        bool SetParent(GameObject& clone, const GameObject& original, GameObject* parent,
                       bool worldPositionStays) override
        {
            Transform* t = TransformOf(clone);
            if (t == nullptr)
                return false;
            // The copied root holds the original's local values; an original below another
            // transform stands elsewhere in the world, and that is where the copy goes.
            Transform* source = TransformOf(original);
            if (worldPositionStays && source != nullptr && source->GetParent() != nullptr)
            {
                Vector3f position;
                Quaternionf rotation;
                source->GetPositionAndRotation(position, rotation);
                // Local scale equals world scale only on a root, so this relies on the clone
                // having no parent yet. An original of local scale 1 below a parent scaled 2 gives
                // the clone a scale of 2. SetParent then converts these world values for the new
                // parent.
                t->SetLocalScale(source->GetWorldScaleLossy());
                t->SetPositionAndRotation(position, rotation);
            }
            Transform* parentTransform = parent != nullptr ? TransformOf(*parent) : nullptr;
            return t->SetParent(parentTransform,
                                worldPositionStays ? Transform::kWorldPositionStays : Transform::kLocalPositionStays,
                                Transform::ParentChangeMessages::kSuppress);
        }

        // SetParent above suppresses the parent-change messages; this separate call is what tells
        // the parent that its children changed, with an empty payload.
        void ParentGotChild(GameObject& parent) override
        {
            MessageData none;
            parent.SendMessageAny(kTransformChildrenChanged, none);
        }

        void SetPositionAndRotation(GameObject& clone, const Vector3f& position, const Quaternionf& rotation) override
        {
            if (Transform* t = TransformOf(clone))
                t->SetPositionAndRotation(position, rotation);
        }
    };
    TransformCloneHierarchy s_CloneHierarchy;
} // namespace

// The registration carries InitializeTransformClass and CleanupTransformClass as callbacks, which
// ties the message callbacks and the has-changed system to the setup and teardown of the type.
DEFINE_OBJECT_FACTORY(Transform)
IMPLEMENT_REGISTER_CLASS_FULL(Transform, "Transform", "", "Core", kPersistentTypeID_Transform,
                              KOLVI_OBJECT_FACTORY_NAME(Transform), &InitializeTransformClass, nullptr,
                              &CleanupTransformClass, nullptr, 0)

void InstallTransformObjectModelHooks()
{
    // The services receive pointers to objects at namespace scope, so calling this again just
    // installs the same two objects.
    GameObjectHierarchyService::Set(&s_HierarchyOfGameObjects);
    CloneHierarchyService::Set(&s_CloneHierarchy);
}

// Can be called repeatedly: the static flag limits node, class and binding registration to the
// first call, while the steps after it run on every call and must tolerate that.
void RegisterTransformModule()
{
    RegisterObjectModelClasses();
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        // The dispatchers get order -2 and the access-array systems order 0, because the latter
        // can register only once a dispatcher exists.
        RegisterRuntimeInitializeAndCleanup(g_DispatcherNode, &CreateDispatchers, &DestroyDispatchers, -2);
        RegisterRuntimeInitializeAndCleanup(g_AccessArrayNode, &RegisterAccessArraySystems,
                                            &UnregisterAccessArraySystems, 0);
        RegisterClass_Transform();
        UI::RegisterClass_RectTransform();
        AddInternalCallRegistrar(&RegisterTransformBindings);
    }
    // Start-up normally runs the nodes; code that registers the module
    // directly (tools, tests) gets the same state.
    CreateDispatchers(nullptr);
    // The order of these calls matters. Both this step and InitializeTransformClass, run through
    // the type initialization, look up a dispatcher and skip their registration when it is null.
    RegisterAccessArraySystems(nullptr);
    TypeManager::InitializeAllTypes();
    InstallTransformObjectModelHooks();
}
