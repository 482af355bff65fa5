#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <vector>

namespace
{
    // The nodes a builder of this thread has begun and not yet ended, each with its parent
    // and its last child so far, so ending a node or aligning after its last child needs no
    // search through the nodes before it (the tree is a flat list in depth-first order,
    // where a parent or a last child is otherwise found by scanning). Nodes are added only
    // here, so a frame is exact; it answers only for the builder and node it was made for,
    // and anything else (a builder of this thread left mid-way, say by an exception) takes
    // the scan, which stays the truth.
    struct OpenNode
    {
        const TypeTreeBuilder* builder;
        int node;
        int parent;
        int lastChild;
    };

    std::vector<OpenNode>& OpenNodes()
    {
        thread_local std::vector<OpenNode> open;
        return open;
    }

    OpenNode* OpenFrameOf(const TypeTreeBuilder* builder, int node)
    {
        std::vector<OpenNode>& open = OpenNodes();
        if (open.empty() || open.back().builder != builder || open.back().node != node)
            return nullptr;
        return &open.back();
    }
} // namespace

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, uint32_t flags) : m_Tree(tree)
{
    m_Flags = flags;
    tree.GetData().generationFlags = int32_t(flags);
}

void TypeTreeBuilder::BeginTransfer(const char* name, const char* typeName, const void* fieldAddress,
                                    TransferMetaFlags metaFlags)
{
    TypeTreeData& data = m_Tree.GetData();
    int node;
    uint32_t flags;
    if (m_Current < 0)
    {
        node = 0;
        flags = metaFlags;
    }
    else
    {
        node = m_Tree.AddChildNode(m_Current);
        flags = (uint32_t(metaFlags) | data.nodes[m_Current].m_MetaFlag) & ~uint32_t(kAnyChildUsesAlignBytesFlag);
        if (OpenNode* parent = OpenFrameOf(this, m_Current))
            parent->lastChild = node;
    }
    OpenNodes().push_back(OpenNode{this, node, m_Current, -1});
    data.nodes[node].m_MetaFlag = flags;
    m_Tree.SetType(node, typeName);
    m_Tree.SetName(node, name);
    data.nodes[node].m_ByteSize = 0;
    if ((m_Flags & kIgnoreDebugPropertiesForIndex) && (flags & kDebugPropertyMask))
        data.nodes[node].m_Index = -1;
    else
        data.nodes[node].m_Index = m_NextIndex++;

    if (fieldAddress != nullptr)
    {
        const uint8_t* address = static_cast<const uint8_t*>(fieldAddress);
        bool recorded = false;
        if (m_ObjectStart != nullptr && address >= m_ObjectStart && size_t(address - m_ObjectStart) < m_ObjectSize)
        {
            m_Tree.SetByteOffset(node, uint32_t(address - m_ObjectStart));
            recorded = true;
        }
        if (!recorded && m_SecondaryStart != nullptr && address >= m_SecondaryStart &&
            size_t(address - m_SecondaryStart) < m_SecondarySize)
            m_Tree.SetByteOffset(node, uint32_t(address - m_SecondaryStart) | 0x80000000u);
    }
    m_Current = node;
}

void TypeTreeBuilder::EndTransfer()
{
    TypeTreeData& data = m_Tree.GetData();
    int child = m_Current;
    int p;
    if (const OpenNode* frame = OpenFrameOf(this, child))
    {
        p = frame->parent;
        OpenNodes().pop_back();
    }
    else
    {
        TypeTreeIterator parent = m_Tree.At(uint32_t(child)).Parent();
        p = parent.IsNull() ? -1 : int(parent.GetIndex());
    }
    if (p < 0)
    {
        m_Current = -1;
        return;
    }
    TypeTreeEntry& c = data.nodes[child];
    TypeTreeEntry& pe = data.nodes[p];
    if (c.m_ByteSize == -1 || pe.m_ByteSize == -1)
        pe.m_ByteSize = -1;
    else
        pe.m_ByteSize += c.m_ByteSize;
    if (c.m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        pe.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
    m_Current = p;
}

void TypeTreeBuilder::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size,
                                         TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.GetData().nodes[m_Current].m_TypeFlags |= 1;
    BeginTransfer(CommonString(size), CommonString(int), &size, kNoTransferFlags);
    m_Tree.GetData().nodes[m_Current].m_ByteSize = 4;
    EndTransfer();
}

void TypeTreeBuilder::EndArrayTransfer()
{
    m_Tree.GetData().nodes[m_Current].m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeBuilder::SetVersion(int version)
{
    if (m_Current >= 0)
        m_Tree.GetData().nodes[m_Current].m_Version = int16_t(version);
}

void TypeTreeBuilder::Align()
{
    if (m_Current < 0)
        return;
    TypeTreeData& data = m_Tree.GetData();
    const OpenNode* frame = OpenFrameOf(this, m_Current);
    int last;
    if (frame != nullptr && frame->lastChild >= 0)
        last = frame->lastChild;
    else
    {
        TypeTreeIterator children = m_Tree.At(uint32_t(m_Current)).Children();
        if (children.IsNull())
            return;
        last = int(children.LastSibling().GetIndex());
    }
    data.nodes[size_t(last)].m_MetaFlag |= kAlignBytesFlag;
    data.nodes[m_Current].m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuilder::TransferTypelessDataSize(int32_t& size, const char* name, TransferMetaFlags metaFlags)
{
    BeginArrayTransfer(name, CommonString(TypelessData), size, metaFlags);
    BeginTransfer(CommonString(data), CommonString(UInt8), nullptr, kNoTransferFlags);
    m_Tree.GetData().nodes[m_Current].m_ByteSize = 1;
    EndTransfer();
    m_TypelessPending = true;
    EndArrayTransfer();
    Align();
}

void TypeTreeBuilder::TransferPPtr(int32_t&)
{
    BeginTransfer("m_FileID", CommonString(int), nullptr, TransferMetaFlags(kPPtrFieldMetaFlags));
    m_Tree.GetData().nodes[m_Current].m_ByteSize = 4;
    EndTransfer();
    BeginTransfer("m_PathID", CommonString(SInt64), nullptr, TransferMetaFlags(kPPtrFieldMetaFlags));
    m_Tree.GetData().nodes[m_Current].m_ByteSize = 8;
    EndTransfer();
}
