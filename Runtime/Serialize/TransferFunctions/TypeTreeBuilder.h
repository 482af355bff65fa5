#pragma once
// Describes a type's layout as a TypeTree by running its transfer function. Begin/end
// pairs must nest strictly; after the root's end the current node is null again.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeBuilder : public TransferBase
{
  public:
    TypeTreeBuilder(TypeTree& tree, uint32_t flags);

    bool IsTypeTreeBuilder() const { return true; }

    // Where the described object lives, so that fields get byte offsets; the secondary
    // range is the memory of a script instance behind a script-backed object.
    void SetObjectRange(const void* start, size_t size)
    {
        m_ObjectStart = static_cast<const uint8_t*>(start);
        m_ObjectSize = size;
    }
    void SetSecondaryRange(const void* start, size_t size)
    {
        m_SecondaryStart = static_cast<const uint8_t*>(start);
        m_SecondarySize = size;
    }

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName,
                                TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        // The align bit is set on this node alone by Align(); passing it to BeginTransfer
        // would make every descendant inherit it.
        BeginTransfer(name, typeName, &data, TransferMetaFlags(metaFlags & ~kAlignBytesFlag));
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
        if (metaFlags & kAlignBytesFlag)
            Align();
    }

    template <class T> void TransferBasicData(T&) { m_Tree.GetData().nodes[m_Current].m_ByteSize = int32_t(sizeof(T)); }

    template <class T> void TransferSTLStyleArray(T& data, TransferMetaFlags metaFlags)
    {
        int32_t size = int32_t(data.size());
        BeginArrayTransfer(CommonString(Array), CommonString(Array), size, metaFlags);
        typename T::value_type element{};
        Transfer(element, CommonString(data));
        EndArrayTransfer();
    }
    template <class T> void TransferSTLStyleMap(T& data, TransferMetaFlags metaFlags)
    {
        int32_t size = int32_t(data.size());
        BeginArrayTransfer(CommonString(Array), CommonString(Array), size, metaFlags);
        typename SerializeElementType<T>::type element{};
        Transfer(element, CommonString(data));
        EndArrayTransfer();
    }

    // A raw byte array: "TypelessData" array of "UInt8", payload follows.
    void TransferTypelessDataSize(int32_t& size, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessDataPayload(int32_t, const void*) { m_TypelessPending = false; }

    void TransferPPtr(int32_t& instanceID);

    void SetVersion(int version);
    void Align();

    void BeginTransfer(const char* name, const char* typeName, const void* fieldAddress, TransferMetaFlags metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t& size, TransferMetaFlags metaFlags);
    void EndArrayTransfer();

    TypeTree& GetTree() { return m_Tree; }

  private:
    TypeTree& m_Tree;
    int m_Current = -1;
    int32_t m_NextIndex = 0;
    const uint8_t* m_ObjectStart = nullptr;
    size_t m_ObjectSize = 0;
    const uint8_t* m_SecondaryStart = nullptr;
    size_t m_SecondarySize = 0;
    bool m_TypelessPending = false;
};

// Builds the tree of a value whose root node is named "Base" with the given type name.
template <class T> void GenerateTypeTree(T& value, TypeTree& tree, uint32_t flags, const char* typeName)
{
    TypeTreeBuilder builder(tree, flags);
    builder.SetObjectRange(&value, sizeof(T));
    builder.BeginTransfer(CommonString(Base), typeName, &value, kNoTransferFlags);
    value.Transfer(builder);
    builder.EndTransfer();
}
