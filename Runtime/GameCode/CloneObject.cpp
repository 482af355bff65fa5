/*
 * Copies objects in fixed phases: list the originals, produce one blank object for each, copy
 * their serialized state, remap IDs, link the hierarchy, then name, place and wake the copies. The
 * two lists run in parallel, so the copy of originals[i] is copies[i], and index 0 is the root.
 * IDs can be remapped only when the table holds each new ID and is sorted, so production is
 * finished before any state is copied. The public functions at the end differ just in the parent
 * and placement they hand to the shared implementation.
 */
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Core/Services/TransformServices.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <utility>

namespace
{

    // Sorted (old, new) instance-ID pairs: an ID found is replaced, any other
    // is returned unchanged.
    class RemapFunctorTempRemapTable : public GenerateIDFunctor
    {
      public:
        // Appends without ordering, so Sort has to run after the last Add and before the first
        // lookup.
        void Add(int32_t from, int32_t to) { m_Pairs.emplace_back(from, to); }
        void Sort() { std::sort(m_Pairs.begin(), m_Pairs.end()); }
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
        {
            // INT32_MIN is the smallest second value, so the search stops at the first pair whose
            // old ID is not below instanceID. With pairs (10, -4) and (20, -6), 10 stops at (10,
            // -4) and gives -4; 15 stops at (20, -6), the IDs differ, and 15 comes back.
            auto it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), std::make_pair(instanceID, INT32_MIN));
            return it != m_Pairs.end() && it->first == instanceID ? it->second : instanceID;
        }

      private:
        std::vector<std::pair<int32_t, int32_t>> m_Pairs;
    };

    // Walks depth first with its own stack instead of recursion, so a deep hierarchy does not use
    // up the call stack. A game object is followed by its components and then its descendants,
    // which puts the root at out[0] and parents before their children.
    void CloneCollectGameObjectHierarchy(GameObject& root, std::vector<Object*>& out)
    {
        std::vector<GameObject*> pending{&root};
        std::vector<GameObject*> children;
        while (!pending.empty())
        {
            GameObject* gameObject = pending.back();
            pending.pop_back();
            out.push_back(gameObject);
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                // Empty component slots are skipped, because the later phases dereference the
                // list's entries without a check.
                if (Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(i))
                    out.push_back(component);
            }
            children.clear();
            gameObject->GetChildren(children);
            // Pushed in reverse because the stack pops from the back: children A, B go in as B, A,
            // so A and its whole subtree are listed before B.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                pending.push_back(*it);
        }
    }

    // Copies the serialized state of `source` into `target` through memory.
    void CloneCopySerializedState(Object& source, Object& target)
    {
        BlockMemoryCacheWriter blocks(kMemTempAlloc);
        BinaryStreamWrite writer;
        CachedWriter& cachedWriter = writer.Init(0);
        cachedWriter.InitWrite(blocks);
        source.VirtualRedirectTransfer(writer);
        // Finishes the write before the blocks and the file length are taken from `blocks` for
        // reading.
        cachedWriter.CompleteWriting();

        MemoryCacherReadBlocks reader(blocks.GetBlocks(), blocks.GetBlockCount(), blocks.GetFileLength(),
                                      BlockMemoryCacheWriter::kCacheSize);
        BinaryStreamRead read;
        CachedReader& cachedReader = read.Init(0, target.GetMemoryLabel());
        cachedReader.InitRead(reader, 0, blocks.GetFileLength());
        // Reads back what `source` wrote, so both objects must have the same type; the caller
        // produces each copy from its source's type. References still name the originals until the
        // remap phase.
        target.VirtualRedirectTransfer(read);
        cachedReader.End();
    }

    // Returns the copy that stands for `original`, or null when a class cannot be produced.
    // Position and rotation are used only when both are given.
    Object* CloneObjectImpl(Object& original, GameObject* parent, bool worldPositionStays, const Vector3f* position,
                            const Quaternionf* rotation)
    {
        std::vector<Object*> originals;
        GameObject* rootGameObject = dynamic_kolvi_object_cast<GameObject>(&original);
        if (rootGameObject == nullptr)
        {
            // A component whose game object pointer is null leaves rootGameObject null and is then
            // copied alone.
            if (Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(&original))
                rootGameObject = component->GetGameObjectPtr();
        }
        if (rootGameObject != nullptr)
            CloneCollectGameObjectHierarchy(*rootGameObject, originals);
        else
            originals.push_back(&original);

        std::vector<Object*> copies;
        copies.reserve(originals.size());
        RemapFunctorTempRemapTable remap;
        for (Object* source : originals)
        {
            // Produced before any state is copied, so the table also covers references to objects
            // that come later in the list.
            Object* copy = Object::Produce(source->GetType(), 0, source->GetMemoryLabel());
            if (copy == nullptr)
            {
                ErrorStringFormat("Could not instantiate '%s': its class '%s' cannot be created.", original.GetName(),
                                  source->GetType()->GetName());
                // The copies made so far are still blank and have never been woken, so they are
                // deleted without cleanup.
                for (Object* made : copies)
                    Object::DeleteObjectNoCleanup(made);
                return nullptr;
            }
            copies.push_back(copy);
            remap.Add(source->GetInstanceID(), copy->GetInstanceID());
        }
        remap.Sort();

        for (size_t i = 0; i < originals.size(); ++i)
            CloneCopySerializedState(*originals[i], *copies[i]);
        for (Object* copy : copies)
        {
            // Runs after the state has been read, since reading puts the originals' IDs into the
            // copy.
            RemapPPtrTransfer remapTransfer(0, true);
            remapTransfer.SetGenerateIDFunctor(&remap);
            copy->VirtualRedirectTransfer(remapTransfer);
        }

        CloneHierarchyService::Get().BuildClonedHierarchy(originals, copies);

        Object* rootCopy = copies[0];
        // Index 0 is the game object even when a component was cloned, so cloning a component of
        // "Owner" gives a game object named "Owner(Clone)".
        core::string name = core::string(rootCopy->GetName()) + "(Clone)";
        rootCopy->SetName(name.c_str());

        GameObject* rootGameObjectCopy = dynamic_kolvi_object_cast<GameObject>(rootCopy);
        // Taken while `parent` is still valid; the pointer itself is not used after the wake-up.
        const int32_t parentID = parent != nullptr ? parent->GetInstanceID() : 0;
        bool parented = false;
        if (rootGameObjectCopy != nullptr)
        {
            if (parent != nullptr && parent->IsPersistent())
            {
                ErrorString("Cannot instantiate objects with a parent which is persistent. New object will be created "
                            "without a parent.");
            }
            else if (parent != nullptr)
                parented = CloneHierarchyService::Get().SetParent(*rootGameObjectCopy, *rootGameObject, parent,
                                                                  worldPositionStays);
            // Placed after parenting, since SetParent could otherwise move the copy away from the
            // requested pose.
            if (position != nullptr && rotation != nullptr)
                CloneHierarchyService::Get().SetPositionAndRotation(*rootGameObjectCopy, *position, *rotation);
        }

        // For a component, the copy of that component. Wake-up code may destroy it, so
        // it is looked up again by its ID afterwards.
        int32_t resultID = rootCopy->GetInstanceID();
        // Matches by pointer: if `original` is the second entry, the ID of copies[1] is returned.
        for (size_t i = 0; i < originals.size(); ++i)
        {
            if (originals[i] == &original)
                resultID = copies[i]->GetInstanceID();
        }

        // Game objects wake before their components (the queue's order), so
        // components see rebuilt component lists and activity.
        AwakeFromLoadQueue awakeQueue(kMemTempAlloc);
        // All copies are queued before any of them wakes, so wake-up code finds the others already
        // filled, remapped and linked.
        for (Object* copy : copies)
        {
            copy->SetHideFlags(0);
            awakeQueue.Add(*copy);
        }
        // Wake-up code may destroy objects, so from here on the code goes by IDs and no longer
        // touches the pointers in `copies`.
        awakeQueue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The parent hears of its new child once the child is awake (its wake-up may have
        // destroyed the parent, too).
        if (parented)
            if (GameObject* stillThere = dynamic_kolvi_object_cast<GameObject>(Object::IDToPointer(parentID)))
                CloneHierarchyService::Get().ParentGotChild(*stillThere);
        return Object::IDToPointer(resultID);
    }
} // namespace

KOLVI_SERVICE(CloneHierarchyService, NullCloneHierarchyService, Subsystem::kScenes)

Object* CloneObject(Object& original)
{
    // The `true` has no effect here, because worldPositionStays is used only when there is a
    // parent.
    return CloneObjectImpl(original, nullptr, true, nullptr, nullptr);
}

Object* CloneObject(Object& original, GameObject* parent, bool worldPositionStays)
{
    return CloneObjectImpl(original, parent, worldPositionStays, nullptr, nullptr);
}

Object* InstantiateObject(Object& original, GameObject* parent, const Vector3f& position, const Quaternionf& rotation)
{
    // Both addresses come from references, so a copied game object is always given this position
    // and rotation.
    return CloneObjectImpl(original, parent, true, &position, &rotation);
}
