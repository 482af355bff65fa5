#include "Runtime/Serialize/TransferUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <mutex>
#include <unordered_map>

namespace
{
    struct TypeTreeCache
    {
        std::mutex mutex;
        std::unordered_map<uint64_t, TypeTreeData*> trees;
    };

    // Never destroyed: cached trees stay valid for threads still running at exit.
    TypeTreeCache& GetTypeTreeCache()
    {
        static TypeTreeCache* cache = new TypeTreeCache();
        return *cache;
    }

    class IDCollectorFunctor : public GenerateIDFunctor
    {
    public:
        explicit IDCollectorFunctor(std::set<int32_t>& ids) : m_IDs(ids) {}
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
        {
            if (!(metaFlags & kStrongPPtrMask) || instanceID == 0)
                return instanceID;
            Object* object = DereferenceObjectByInstanceID(instanceID);
            if (object == nullptr)
                return instanceID;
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
}

void WriteObjectToVector(Object& object, std::vector<uint8_t>& out, uint32_t flags)
{
    out.clear();
    MemoryCacheWriter sink(out);
    BinaryStreamWrite writer;
    writer.Init(flags).InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    size_t position = writer.GetCachedWriter().GetPosition();
    if (!writer.GetCachedWriter().CompleteWriting() || position != out.size())
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromVector(Object& object, const std::vector<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    CachedReader& cache = reader.Init(flags, object.GetMemoryLabel());
    cache.InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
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
    int32_t id = type ? type->GetPersistentTypeID() : -1;
    uint64_t key = (uint64_t(uint32_t(id)) << 32) | flags;
    bool cacheable = !object->HasPerInstanceSerializationLayout();
    TypeTreeCache& cache = GetTypeTreeCache();
    if (cacheable)
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto it = cache.trees.find(key);
        if (it != cache.trees.end())
        {
            outTree = TypeTree(it->second);
            return true;
        }
    }
    TypeTree built(kMemTypeTree, true);
    TypeTreeBuilder builder(built, flags);
    builder.SetObjectRange(object, type ? type->GetSize() : 0);
    builder.BeginTransfer(CommonString(Base), type ? type->GetName() : "Object", object, kNoTransferFlags);
    object->VirtualRedirectTransfer(builder);
    builder.EndTransfer();
    outTree = built;
    if (cacheable)
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        TypeTreeData* data = built.GetSharedData();
        if (data && cache.trees.emplace(key, data).second)
            data->Retain();
    }
    return true;
}

void ClearTypeTreeCache()
{
    TypeTreeCache& cache = GetTypeTreeCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto& pair : cache.trees)
        pair.second->Release();
    cache.trees.clear();
}

void CopyObjectData(Object& source, Object& destination)
{
    if (source.GetType() != destination.GetType())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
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
    WriteObjectToVector(source, buffer, kDontTransferOwnerReference);
    ReadObjectFromVector(destination, buffer, kDontTransferOwnerReference);
    destination.CheckConsistency();
    destination.AwakeFromLoad(kDefaultAwakeFromLoad);
}

void CollectObjectReferences(Object& object, std::set<int32_t>& out)
{
    IDCollectorFunctor functor(out);
    functor.GenerateInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}
