/*
 * Runs an object's own transfer method through several back ends: a binary writer, a binary
 * reader, a type tree builder and a reference walker. CopyObjectData chains the writer and the
 * reader through a temporary buffer. BuildObjectTypeTree asks the shared TypeTreeCache before it
 * builds and stores complete results there, and RegisterManagedClassTypeTree adds trees of managed
 * classes to the same cache. What a key contains therefore decides which objects share a tree.
 */
#include "Runtime/Persistence/TransferUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"

namespace
{
    // Walks the graph of strong references by recursion: each newly found object is transferred
    // with this same functor, which is then called for the references inside it. The caller's set
    // is both the result and the list of visited objects. The ID handed in is returned on every
    // path, so the remapping transfer leaves the references as they were.
    class IDCollectorFunctor : public GenerateIDFunctor
    {
      public:
        explicit IDCollectorFunctor(std::set<int32_t>& ids) : m_IDs(ids) {}
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
        {
            if (!(metaFlags & kStrongPPtrMask) || instanceID == 0)
                return instanceID;
            // A reference whose object cannot be found is left out of the set.
            Object* object = DereferenceObjectByInstanceID(instanceID);
            if (object == nullptr)
                return instanceID;
            // The ID is inserted before the object is entered. In a cycle a, b, a the second
            // insertion of a fails and the recursion ends.
            if (m_IDs.insert(instanceID).second)
            {
                RemapPPtrTransfer transfer(0, false);
                transfer.SetGenerateIDFunctor(this);
                object->VirtualRedirectTransfer(transfer);
            }
            return instanceID;
        }

      private:
        std::set<int32_t>& m_IDs;
    };
} // namespace

void WriteObjectToVector(Object& object, std::vector<uint8_t>& out, uint32_t flags)
{
    out.clear();
    MemoryCacheWriter sink(out);
    BinaryStreamWrite writer;
    writer.Init(flags).InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    // Taken before the writer is completed: the number of bytes transferred, which the vector must
    // then match exactly.
    size_t position = writer.GetCachedWriter().GetPosition();
    if (!writer.GetCachedWriter().CompleteWriting() || position != out.size())
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromVector(Object& object, const std::vector<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    CachedReader& cache = reader.Init(flags, object.GetMemoryLabel());
    // The caller's bytes name no file: the one error below says what went wrong.
    cache.SetReportsDamage(false);
    cache.InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    // Checked after the transfer, so on an error the object may already hold the fields that could
    // be read. Bytes left over at the end are no error.
    if (cache.End() > bytes.size() || cache.IsOutOfBounds())
        ErrorString("Error while reading serialized data.");
}

bool BuildObjectTypeTree(Object* object, uint32_t flags, TypeTree& outTree)
{
    if (object == nullptr)
    {
        outTree = TypeTree();
        return false;
    }
    const Kolvi::Type* type = object->GetType();
    TypeTreeScriptService& scripts = TypeTreeScriptService::Get();
    bool scriptBacked = (type && type->IsManagedReferenceHolder()) || object->HasPerInstanceSerializationLayout();
    uint64_t key = TypeTreeCache::ClassKey(type ? type->GetPersistentTypeID() : -1, flags);
    // Without the script look-up every script-backed object would share its class's entry
    // whatever its script; such trees are then built every time.
    bool cacheable = !scriptBacked;
    ScriptingClassPtr scriptClass = nullptr;
    if (scriptBacked && scripts.ScriptClass(*object, scriptClass))
    {
        cacheable = true;
        // When the look-up succeeds with a null class, the key by native class and flags stays in
        // use.
        if (scriptClass != nullptr)
            key = TypeTreeCache::ScriptKey(key, TypeTreeCache::ClassHash(scriptClass));
    }
    if (cacheable)
    {
        CachedTypeTreeData cached = TypeTreeCache::Find(key);
        if (cached.state == 0)
        {
            outTree = TypeTree(cached.data);
            return true;
        }
    }
    TypeTree built(kMemTypeTree, true);
    TypeTreeBuilder builder(built, flags);
    builder.SetObjectRange(object, type ? type->GetSize() : 0);
    bool canProvide = true;
    // The tree is built and handed out even if the script cannot provide its layout, but it is not
    // cached: a later hit would return the partial tree with true.
    if (scriptBacked)
        canProvide = scripts.CanProvideLayout(*object);
    builder.BeginTransfer(CommonString(Base), type ? type->GetName() : "Object", object, kNoTransferFlags);
    object->VirtualRedirectTransfer(builder);
    builder.EndTransfer();
    outTree = built;
    if (!canProvide)
        return false;
    if (cacheable)
        TypeTreeCache::Insert(key, flags, built.GetSharedData());
    return true;
}

bool RegisterManagedClassTypeTree(ScriptingClassPtr klass, uint32_t flags, const TypeTree& tree)
{
    if (klass == nullptr)
        return false;
    // Built from the flags and the managed class without a native class ID, unlike the keys of
    // whole objects above.
    uint64_t key = TypeTreeCache::ScriptKey(TypeTreeCache::FlagsHash(flags), TypeTreeCache::ClassHash(klass));
    if (TypeTreeCache::Find(key).state == 0)
        return false;
    TypeTreeData* data = tree.GetSharedData();
    if (data != nullptr)
        return TypeTreeCache::Insert(key, flags, data);
    // A tree on its inline data cannot be shared: the cache keeps a separate copy.
    TypeTree copy(kMemTypeTree, true);
    copy.GetData().nodes = tree.GetData().nodes;
    copy.GetData().strings = tree.GetData().strings;
    copy.GetData().byteOffsets = tree.GetData().byteOffsets;
    copy.GetData().generationFlags = tree.GetData().generationFlags;
    return TypeTreeCache::Insert(key, flags, copy.GetSharedData());
}

void ClearTypeTreeCache()
{
    TypeTreeCache::Clear();
}

void CopyObjectData(Object& source, Object& destination)
{
    if (source.GetType() != destination.GetType())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    // An equal native type does not settle the layout here, so the trees are compared before any
    // byte is read into the destination.
    if (source.HasPerInstanceSerializationLayout())
    {
        TypeTree a, b;
        BuildObjectTypeTree(&source, kDontTransferOwnerReference, a);
        BuildObjectTypeTree(&destination, kDontTransferOwnerReference, b);
        if (!CompareTypeTrees(a.Root(), b.Root()))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    std::vector<uint8_t> buffer;
    // Both directions use the same flags; otherwise the reader would expect a field the writer
    // left out, and every field behind it would shift. The flag also keeps the destination's own
    // owner in place.
    WriteObjectToVector(source, buffer, kDontTransferOwnerReference);
    ReadObjectFromVector(destination, buffer, kDontTransferOwnerReference);
    // The repair runs before the wake, so AwakeFromLoad sees values that have already been
    // checked.
    destination.CheckConsistency();
    destination.AwakeFromLoad(kDefaultAwakeFromLoad);
}

void CollectObjectReferences(Object& object, std::set<int32_t>& out)
{
    IDCollectorFunctor functor(out);
    // Entering through the functor with the strong mask records the root like any other object.
    // IDs already in `out` count as visited and are not followed, so a full result needs an empty
    // set.
    functor.GenerateInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}
