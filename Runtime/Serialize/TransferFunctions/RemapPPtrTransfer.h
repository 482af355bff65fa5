#pragma once
// Visits every object reference of an object through a GenerateIDFunctor, optionally
// storing the new IDs back. Every other field is skipped.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <vector>

class GenerateIDFunctor
{
  public:
    virtual ~GenerateIDFunctor() = default;
    virtual int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) = 0;
};

// Hears every managed object met through the managed references of a script's fields.
class ManagedObjectVisitor
{
  public:
    virtual ~ManagedObjectVisitor() = default;
    virtual void VisitManagedObject(void* managedObject, TransferMetaFlags metaFlags) = 0;
};

class RemapPPtrTransfer : public TransferBase
{
  public:
    RemapPPtrTransfer(uint32_t flags, bool writeBack);

    bool IsRemapPPtrTransfer() const { return true; }
    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    void SetManagedObjectVisitor(ManagedObjectVisitor* visitor) { m_Visitor = visitor; }
    ManagedObjectVisitor* GetManagedObjectVisitor() const { return m_Visitor; }
    // False: the pass only looks (new IDs are dropped).
    bool IsWriteBack() const { return m_WriteBack; }
    TransferMetaFlags GetCurrentMetaFlags() const { return TransferMetaFlags(m_CachedMetaFlag); }

    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<T>::IsBasicType() && !SerializeStringLike<T>)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template <class T> void TransferBasicData(T&) {}
    template <class T> void TransferSTLStyleArray(T& data, TransferMetaFlags)
    {
        using Elem = typename T::value_type;
        if constexpr (!SerializeTraits<Elem>::IsBasicType())
            for (auto& element : data)
                Transfer(element, CommonString(data));
    }
    template <class T> void TransferSTLStyleMap(T& data, TransferMetaFlags)
    {
        // Keys are immutable in a map: only the mapped values are visited.
        for (auto& element : data)
            Transfer(element.second, CommonString(second));
    }
    void TransferTypelessDataSize(int32_t&, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessDataPayload(int32_t, const void*) {}

    void TransferPPtr(int32_t& instanceID);

  private:
    GenerateIDFunctor* m_Functor = nullptr;
    ManagedObjectVisitor* m_Visitor = nullptr;
    std::vector<uint32_t> m_MetaFlagStack;
    uint32_t m_CachedMetaFlag = 0;
    bool m_WriteBack;
};
