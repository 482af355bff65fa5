#pragma once
// The serialized layout of one class: every field its transfer function visits, in
// visiting order, as a flat depth-first node array (a node's children follow it, one
// level deeper).
//
// A TypeTree either uses its own inline TypeTreeData or shares a separately allocated one
// with other trees (atomic reference count), so trees may be copied and destroyed on
// several threads at once. A tree is otherwise not locked: built or read by one thread,
// only read afterwards.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TypeTreeEntry
{
    int16_t m_Version = 1;
    uint8_t m_Level = 0;
    uint8_t m_TypeFlags = 0;      // bit 0: array (children "size" then "data")
    uint32_t m_TypeStrOffset = 0; // bit 31: offset into the common-string buffer
    uint32_t m_NameStrOffset = 0;
    int32_t m_ByteSize = -1;
    int32_t m_Index = -1;
    uint32_t m_MetaFlag = 0;
    uint8_t m_Extra[8] = {};

    bool IsArray() const { return (m_TypeFlags & 1) != 0; }
};
static_assert(sizeof(TypeTreeEntry) == 32, "TypeTreeEntry is stored as is in files");

inline constexpr uint32_t kCommonStringBit = 0x80000000u;
inline constexpr uint32_t kNoByteOffset = 0xFFFFFFFFu;

struct TypeTreeData
{
    explicit TypeTreeData(MemLabelId label);

    dynamic_array<TypeTreeEntry> nodes;
    dynamic_array<char> strings;
    dynamic_array<uint32_t> byteOffsets;
    int32_t generationFlags = 0;
    std::atomic<int32_t> refCount{1};
    MemLabelId label;

    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

class TypeTree;

// Cursor over one node of a tree; the null iterator has no data.
class TypeTreeIterator
{
  public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, const TypeTreeData* data, uint32_t index)
        : m_Tree(tree), m_Data(data), m_Index(index)
    {
    }

    bool IsNull() const { return m_Data == nullptr; }
    const TypeTreeEntry& GetNode() const { return m_Data->nodes[m_Index]; }
    uint32_t GetIndex() const { return m_Index; }
    const TypeTree* GetTree() const { return m_Tree; }

    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator LastSibling() const;
    int CountChildren() const;

    const char* Type() const;
    const char* Name() const;
    uint32_t GetByteOffset() const;

    bool operator==(const TypeTreeIterator& o) const { return m_Data == o.m_Data && m_Index == o.m_Index; }

  private:
    const TypeTree* m_Tree = nullptr;
    const TypeTreeData* m_Data = nullptr;
    uint32_t m_Index = 0;
};

class TypeTree
{
  public:
    explicit TypeTree(MemLabelId label = kMemTypeTree, bool separate = false);
    // Shares existing data (reference count + 1).
    explicit TypeTree(TypeTreeData* shared);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);
    ~TypeTree();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, m_Data, 0); }
    TypeTreeIterator At(uint32_t index) const { return TypeTreeIterator(this, m_Data, index); }

    // Appends a child of parentIndex (the builder adds children depth first, so appending
    // at the end keeps the order); returns its index.
    int AddChildNode(int parentIndex);
    void SetType(int nodeIndex, const char* text);
    void SetName(int nodeIndex, const char* text);
    const char* GetString(uint32_t offset) const;
    // Common strings give (buffer offset | bit 31); others are stored once in the tree.
    uint32_t GetOrAddString(const char* text);
    void SetByteOffset(int nodeIndex, uint32_t offset);
    uint32_t GetByteOffset(int nodeIndex) const;

    // Reads the stored form of the object-file format `version`: the flat blob for
    // versions 10 and 12 and later, the recursive form otherwise. Advances cursor. False
    // (the tree unchanged) on damaged input; a tree that reads is fully validated: every
    // string offset resolves inside its buffer, levels nest properly, arrays have their
    // "size" and "data" children.
    bool ReadTypeTree(const uint8_t*& cursor, const uint8_t* end, int version, bool swap);
    // Appends the stored form for `version` (the inverse of ReadTypeTree).
    void WriteTypeTree(std::vector<uint8_t>& out, int version, bool swap) const;

    TypeTreeData& GetData() { return *m_Data; }
    const TypeTreeData& GetData() const { return *m_Data; }
    // The shared data of a separate tree, or null when the tree uses its inline data.
    TypeTreeData* GetSharedData() const { return m_Data == &m_Inline ? nullptr : m_Data; }
    size_t NodeCount() const { return m_Data->nodes.size(); }
    bool IsValid() const;

  private:
    void ReleaseShared();

    TypeTreeData* m_Data;
    TypeTreeData m_Inline;
};

// Structural equality used to decide whether stored data can take the plain reader: byte
// sizes, versions, type and field names, the align bit (0x4000) and the children.
bool CompareTypeTrees(TypeTreeIterator a, TypeTreeIterator b);
