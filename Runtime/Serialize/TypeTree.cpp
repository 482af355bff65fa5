#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
    // Where each string of one tree's own pool first appears, for the tree that last took a
    // string on this thread (trees are built one at a time, a string per node). The pool
    // stays the truth: the index answers only while the pool still begins with the bytes it
    // was made from, so a tree read, copied or freed since is simply indexed again, and an
    // answer is always the offset of the first entry equal to the text.
    struct StringPoolIndex
    {
        StringPoolIndex() = default;
        StringPoolIndex(const StringPoolIndex&) = delete;
        StringPoolIndex& operator=(const StringPoolIndex&) = delete;

        const TypeTreeData* data = nullptr;
        std::vector<char> covered;
        // The index holds offsets into `covered` (each the start of a terminated entry) and
        // finds them by the text there, so indexing a string copies nothing.
        struct Hash
        {
            using is_transparent = void;
            const std::vector<char>* text;
            size_t operator()(std::string_view view) const { return std::hash<std::string_view>{}(view); }
            size_t operator()(uint32_t offset) const { return (*this)(std::string_view(text->data() + offset)); }
        };
        struct Equal
        {
            using is_transparent = void;
            const std::vector<char>* text;
            std::string_view At(uint32_t offset) const { return std::string_view(text->data() + offset); }
            bool operator()(uint32_t a, uint32_t b) const { return At(a) == At(b); }
            bool operator()(std::string_view a, uint32_t b) const { return a == At(b); }
            bool operator()(uint32_t a, std::string_view b) const { return At(a) == b; }
        };
        std::unordered_set<uint32_t, Hash, Equal> firstOffset{0, Hash{&covered}, Equal{&covered}};

        void Reset(const TypeTreeData* owner)
        {
            data = owner;
            covered.clear();
            firstOffset.clear();
        }

        // Brings the index up to the pool's end; false when the pool ends inside an entry
        // (no terminator), where only a scan of the whole pool gives the old answer.
        bool CatchUp(const TypeTreeData* owner, const dynamic_array<char>& pool)
        {
            if (data != owner || covered.size() > pool.size() ||
                (!covered.empty() && std::memcmp(covered.data(), pool.data(), covered.size()) != 0))
                Reset(owner);
            const size_t first = covered.size();
            if (first < pool.size() && pool.back() != 0)
            {
                Reset(nullptr);
                return false;
            }
            covered.insert(covered.end(), pool.data() + first, pool.data() + pool.size());
            // An entry already indexed keeps its first offset.
            for (size_t i = first; i < covered.size(); i += std::strlen(covered.data() + i) + 1)
                firstOffset.insert(uint32_t(i));
            return true;
        }

        // Indexes an entry just added to the end of the pool (and of `covered`).
        void Add(uint32_t offset) { firstOffset.insert(offset); }
    };

    StringPoolIndex& ThreadStringPoolIndex()
    {
        thread_local StringPoolIndex index;
        return index;
    }

    // Nesting limit of the recursive stored form: 50 levels read, 51 do not.
    constexpr int kMaxRecursiveDepth = 50;
    constexpr uint32_t kMaxRecursiveChildren = 5000;

    uint16_t Swap16(uint16_t v)
    {
        return uint16_t((v >> 8) | (v << 8));
    }
    uint32_t Swap32(uint32_t v)
    {
        return __builtin_bswap32(v);
    }

    struct ByteInput
    {
        const uint8_t* cur;
        const uint8_t* end;
        bool swap;

        bool ReadU32(uint32_t& v)
        {
            if (end - cur < 4)
                return false;
            memcpy(&v, cur, 4);
            cur += 4;
            if (swap)
                v = Swap32(v);
            return true;
        }
        bool ReadString(const char*& s, size_t& length)
        {
            const void* nul = memchr(cur, 0, size_t(end - cur));
            if (nul == nullptr)
                return false;
            s = reinterpret_cast<const char*>(cur);
            length = size_t(static_cast<const uint8_t*>(nul) - cur);
            cur += length + 1;
            return true;
        }
    };

    void PutU32(std::vector<uint8_t>& out, uint32_t v, bool swap)
    {
        if (swap)
            v = Swap32(v);
        uint8_t b[4];
        memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }

    bool UsesFlatForm(int version)
    {
        return version == int(SerializedFileFormat::kFlatTypeTreesFirst) ||
               version >= int(SerializedFileFormat::kFlatTypeTrees);
    }

    void SwapEntry(TypeTreeEntry& e)
    {
        e.m_Version = int16_t(Swap16(uint16_t(e.m_Version)));
        e.m_TypeStrOffset = Swap32(e.m_TypeStrOffset);
        e.m_NameStrOffset = Swap32(e.m_NameStrOffset);
        e.m_ByteSize = int32_t(Swap32(uint32_t(e.m_ByteSize)));
        e.m_Index = int32_t(Swap32(uint32_t(e.m_Index)));
        e.m_MetaFlag = Swap32(e.m_MetaFlag);
    }
} // namespace

// --- TypeTreeData ---------------------------------------------------------------------

TypeTreeData::TypeTreeData(MemLabelId aLabel) : nodes(aLabel), strings(aLabel), byteOffsets(aLabel), label(aLabel)
{
    nodes.resize(1);
    nodes[0].m_ByteSize = -1;
    nodes[0].m_Index = -1;
}

void TypeTreeData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId ownLabel = label;
        this->~TypeTreeData();
        MemFree(this, ownLabel);
    }
}

// --- TypeTree -------------------------------------------------------------------------

TypeTree::TypeTree(MemLabelId label, bool separate) : m_Data(&m_Inline), m_Inline(label)
{
    if (separate)
        m_Data = KOLVI_NEW(TypeTreeData, label)(label);
}

TypeTree::TypeTree(TypeTreeData* shared) : m_Data(shared), m_Inline(shared->label)
{
    shared->Retain();
}

TypeTree::TypeTree(const TypeTree& other) : m_Data(&m_Inline), m_Inline(other.m_Data->label)
{
    *this = other;
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this == &other)
        return *this;
    if (other.m_Data == &other.m_Inline)
    {
        ReleaseShared();
        m_Inline.nodes = other.m_Inline.nodes;
        m_Inline.strings = other.m_Inline.strings;
        m_Inline.byteOffsets = other.m_Inline.byteOffsets;
        m_Inline.generationFlags = other.m_Inline.generationFlags;
    }
    else
    {
        other.m_Data->Retain();
        ReleaseShared();
        m_Data = other.m_Data;
    }
    return *this;
}

TypeTree::~TypeTree()
{
    ReleaseShared();
}

void TypeTree::ReleaseShared()
{
    if (m_Data != &m_Inline)
        m_Data->Release();
    m_Data = &m_Inline;
}

int TypeTree::AddChildNode(int parentIndex)
{
    TypeTreeEntry entry;
    entry.m_Level = uint8_t(m_Data->nodes[parentIndex].m_Level + 1);
    m_Data->nodes.push_back(entry);
    return int(m_Data->nodes.size() - 1);
}

void TypeTree::SetType(int nodeIndex, const char* text)
{
    m_Data->nodes[nodeIndex].m_TypeStrOffset = GetOrAddString(text);
}

void TypeTree::SetName(int nodeIndex, const char* text)
{
    m_Data->nodes[nodeIndex].m_NameStrOffset = GetOrAddString(text);
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & kCommonStringBit)
    {
        uint32_t o = offset & ~kCommonStringBit;
        return o < kCommonStringBufferSize ? kCommonStringBuffer + o : "";
    }
    const dynamic_array<char>& s = m_Data->strings;
    if (offset >= s.size() || memchr(s.data() + offset, 0, s.size() - offset) == nullptr)
        return "";
    return s.data() + offset;
}

uint32_t TypeTree::GetOrAddString(const char* text)
{
    if (const char* common = FindCommonString(text))
        return uint32_t(common - kCommonStringBuffer) | kCommonStringBit;
    dynamic_array<char>& s = m_Data->strings;
    StringPoolIndex& index = ThreadStringPoolIndex();
    const size_t textLength = strlen(text);
    if (index.CatchUp(m_Data, s))
    {
        auto found = index.firstOffset.find(std::string_view(text, textLength));
        if (found != index.firstOffset.end())
            return *found;
        const uint32_t offset = uint32_t(s.size());
        s.insert(s.end(), text, text + textLength + 1);
        index.covered.insert(index.covered.end(), text, text + textLength + 1);
        index.Add(offset);
        return offset;
    }
    size_t i = 0;
    while (i < s.size())
    {
        size_t length = strnlen(s.data() + i, s.size() - i);
        if (strcmp(s.data() + i, text) == 0)
            return uint32_t(i);
        i += length + 1;
    }
    uint32_t offset = uint32_t(s.size());
    s.insert(s.end(), text, text + textLength + 1);
    return offset;
}

void TypeTree::SetByteOffset(int nodeIndex, uint32_t offset)
{
    dynamic_array<uint32_t>& offsets = m_Data->byteOffsets;
    int32_t index = m_Data->nodes[nodeIndex].m_Index;
    if (index < 0)
        return;
    if (offsets.size() < size_t(index) + 1)
        offsets.resize(size_t(index) + 1, kNoByteOffset);
    offsets[size_t(index)] = offset;
}

uint32_t TypeTree::GetByteOffset(int nodeIndex) const
{
    int32_t index = m_Data->nodes[nodeIndex].m_Index;
    if (index < 0 || size_t(index) >= m_Data->byteOffsets.size())
        return kNoByteOffset;
    return m_Data->byteOffsets[size_t(index)];
}

bool TypeTree::IsValid() const
{
    const dynamic_array<TypeTreeEntry>& nodes = m_Data->nodes;
    const dynamic_array<char>& strings = m_Data->strings;
    if (nodes.empty() || nodes[0].m_Level != 0)
        return false;
    if (!strings.empty() && strings.back() != 0)
        return false;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const TypeTreeEntry& n = nodes[i];
        if (i > 0 && (n.m_Level == 0 || n.m_Level > nodes[i - 1].m_Level + 1))
            return false;
        for (uint32_t offset : {n.m_TypeStrOffset, n.m_NameStrOffset})
        {
            if (offset & kCommonStringBit)
            {
                if ((offset & ~kCommonStringBit) >= kCommonStringBufferSize)
                    return false;
            }
            else if (offset >= strings.size() && !(offset == 0 && strings.empty()))
                return false; // (an unnamed node of a tree without strings reads as "")
        }
        if (n.m_ByteSize < -1)
            return false;
        if (n.IsArray())
        {
            // An array must have its "size" and "data" children.
            TypeTreeIterator size = At(uint32_t(i)).Children();
            if (size.IsNull() || size.Next().IsNull())
                return false;
        }
    }
    return true;
}

// --- Reading and writing the stored forms ---------------------------------------------

namespace
{
    struct RecursiveReader
    {
        ByteInput in;
        int version;
        TypeTree& tree;
        dynamic_array<TypeTreeEntry> nodes;

        bool ReadNode(int level)
        {
            if (level >= kMaxRecursiveDepth)
            {
                ErrorString("Fatal error while reading file. Header is invalid!");
                return false;
            }
            const char* type;
            const char* name;
            size_t length;
            if (!in.ReadString(type, length) || !in.ReadString(name, length))
                return false;
            if (strcmp(type, "SInt32") == 0)
                type = CommonString(int);
            else if (strcmp(type, "UInt32") == 0)
                type = CommonString(unsigned_int);
            TypeTreeEntry entry;
            entry.m_Level = uint8_t(level);
            entry.m_TypeStrOffset = tree.GetOrAddString(type);
            entry.m_NameStrOffset = tree.GetOrAddString(name);
            uint32_t v;
            if (!in.ReadU32(v))
                return false;
            entry.m_ByteSize = int32_t(v);
            if (version == 2 && !in.ReadU32(v))
                return false;
            entry.m_Index = -1;
            if (version != 3)
            {
                if (!in.ReadU32(v))
                    return false;
                entry.m_Index = int32_t(v);
            }
            if (!in.ReadU32(v))
                return false;
            entry.m_TypeFlags = v != 0 ? 1 : 0;
            if (!in.ReadU32(v))
                return false;
            entry.m_Version = int16_t(v);
            if (version != 3)
            {
                if (!in.ReadU32(v))
                    return false;
                entry.m_MetaFlag = v;
            }
            uint32_t childCount;
            if (!in.ReadU32(childCount))
                return false;
            if (childCount > kMaxRecursiveChildren)
            {
                ErrorString("Fatal error while reading file. Header is invalid!");
                return false;
            }
            nodes.push_back(entry);
            for (uint32_t i = 0; i < childCount; ++i)
                if (!ReadNode(level + 1))
                    return false;
            return true;
        }
    };

    void WriteRecursive(const TypeTree& tree, TypeTreeIterator it, int version, bool swap, std::vector<uint8_t>& out)
    {
        const TypeTreeEntry& n = it.GetNode();
        const char* type = it.Type();
        const char* name = it.Name();
        out.insert(out.end(), type, type + strlen(type) + 1);
        out.insert(out.end(), name, name + strlen(name) + 1);
        PutU32(out, uint32_t(n.m_ByteSize), swap);
        if (version == 2)
            PutU32(out, 0, swap);
        if (version != 3)
            PutU32(out, uint32_t(n.m_Index), swap);
        PutU32(out, n.IsArray() ? 1 : 0, swap);
        PutU32(out, uint32_t(int32_t(n.m_Version)), swap);
        if (version != 3)
            PutU32(out, n.m_MetaFlag, swap);
        PutU32(out, uint32_t(it.CountChildren()), swap);
        for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
            WriteRecursive(tree, c, version, swap, out);
    }
} // namespace

bool TypeTree::ReadTypeTree(const uint8_t*& cursor, const uint8_t* end, int version, bool swap)
{
    if (cursor == nullptr || end < cursor)
        return false;
    if (UsesFlatForm(version))
    {
        ByteInput in{cursor, end, swap};
        uint32_t count;
        if (!in.ReadU32(count))
            return false;
        if (count == 0)
        {
            cursor = in.cur;
            return true;
        }
        uint32_t stringSize;
        if (!in.ReadU32(stringSize))
            return false;
        size_t nodeSize = version >= int(SerializedFileFormat::kTypeTreeNodeFlags) ? 32 : 24;
        size_t available = size_t(in.end - in.cur);
        if (uint64_t(count) * nodeSize + stringSize > available)
            return false;
        TypeTree candidate(m_Data->label);
        dynamic_array<TypeTreeEntry>& nodes = candidate.m_Data->nodes;
        nodes.resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            TypeTreeEntry& e = nodes[i];
            e = TypeTreeEntry();
            memcpy(&e, in.cur + size_t(i) * nodeSize, nodeSize);
            if (swap)
                SwapEntry(e);
            if (version < int(SerializedFileFormat::kTypeTreeNodeFlags))
                e.m_TypeFlags = e.m_TypeFlags != 0 ? 1 : 0;
        }
        in.cur += size_t(count) * nodeSize;
        candidate.m_Data->strings.assign(reinterpret_cast<const char*>(in.cur),
                                         reinterpret_cast<const char*>(in.cur) + stringSize);
        in.cur += stringSize;
        if (!candidate.IsValid())
            return false;
        m_Data->nodes.swap(candidate.m_Data->nodes);
        m_Data->strings.swap(candidate.m_Data->strings);
        m_Data->byteOffsets.clear();
        cursor = in.cur;
        return true;
    }

    TypeTree candidate(m_Data->label);
    candidate.m_Data->nodes.clear();
    RecursiveReader reader{ByteInput{cursor, end, swap}, version, candidate,
                           dynamic_array<TypeTreeEntry>(m_Data->label)};
    if (!reader.ReadNode(0))
        return false;
    candidate.m_Data->nodes.swap(reader.nodes);
    if (!candidate.IsValid())
        return false;
    m_Data->nodes.swap(candidate.m_Data->nodes);
    m_Data->strings.swap(candidate.m_Data->strings);
    m_Data->byteOffsets.clear();
    cursor = reader.in.cur;
    return true;
}

void TypeTree::WriteTypeTree(std::vector<uint8_t>& out, int version, bool swap) const
{
    if (!UsesFlatForm(version))
    {
        WriteRecursive(*this, Root(), version, swap, out);
        return;
    }
    const dynamic_array<TypeTreeEntry>& nodes = m_Data->nodes;
    PutU32(out, uint32_t(nodes.size()), swap);
    PutU32(out, uint32_t(m_Data->strings.size()), swap);
    size_t nodeSize = version >= int(SerializedFileFormat::kTypeTreeNodeFlags) ? 32 : 24;
    for (TypeTreeEntry e : nodes)
    {
        if (swap)
            SwapEntry(e);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&e);
        out.insert(out.end(), bytes, bytes + nodeSize);
    }
    out.insert(out.end(), m_Data->strings.begin(), m_Data->strings.end());
}

// --- Iterator ---------------------------------------------------------------------------

TypeTreeIterator TypeTreeIterator::Children() const
{
    if (m_Data == nullptr || m_Index + 1 >= m_Data->nodes.size())
        return TypeTreeIterator();
    if (m_Data->nodes[m_Index + 1].m_Level != m_Data->nodes[m_Index].m_Level + 1)
        return TypeTreeIterator();
    return TypeTreeIterator(m_Tree, m_Data, m_Index + 1);
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Data == nullptr)
        return TypeTreeIterator();
    uint8_t level = m_Data->nodes[m_Index].m_Level;
    for (size_t i = m_Index + 1; i < m_Data->nodes.size(); ++i)
    {
        uint8_t l = m_Data->nodes[i].m_Level;
        if (l == level)
            return TypeTreeIterator(m_Tree, m_Data, uint32_t(i));
        if (l < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Data == nullptr)
        return TypeTreeIterator();
    uint8_t level = m_Data->nodes[m_Index].m_Level;
    if (level == 0)
        return TypeTreeIterator();
    for (uint32_t i = m_Index; i-- > 0;)
        if (m_Data->nodes[i].m_Level == level - 1)
            return TypeTreeIterator(m_Tree, m_Data, i);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator n = it.Next(); !n.IsNull(); n = n.Next())
        it = n;
    return it;
}

int TypeTreeIterator::CountChildren() const
{
    int count = 0;
    for (TypeTreeIterator c = Children(); !c.IsNull(); c = c.Next())
        ++count;
    return count;
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(GetNode().m_TypeStrOffset);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(GetNode().m_NameStrOffset);
}

uint32_t TypeTreeIterator::GetByteOffset() const
{
    return m_Tree->GetByteOffset(int(m_Index));
}

namespace
{
    bool SameNode(const TypeTree& ta, const TypeTreeEntry& x, const TypeTree& tb, const TypeTreeEntry& y)
    {
        if (x.m_ByteSize != y.m_ByteSize || x.m_Version != y.m_Version)
            return false;
        if ((x.m_MetaFlag & 0x4000) != (y.m_MetaFlag & 0x4000))
            return false;
        return strcmp(ta.GetString(x.m_TypeStrOffset), tb.GetString(y.m_TypeStrOffset)) == 0 &&
               strcmp(ta.GetString(x.m_NameStrOffset), tb.GetString(y.m_NameStrOffset)) == 0;
    }

    // The node by node form: a node, then its children in order, each with its children.
    bool CompareTypeTreesByChildren(TypeTreeIterator a, TypeTreeIterator b)
    {
        if (!SameNode(*a.GetTree(), a.GetNode(), *b.GetTree(), b.GetNode()))
            return false;
        TypeTreeIterator ca = a.Children();
        TypeTreeIterator cb = b.Children();
        while (!ca.IsNull() && !cb.IsNull())
        {
            if (!CompareTypeTreesByChildren(ca, cb))
                return false;
            ca = ca.Next();
            cb = cb.Next();
        }
        return ca.IsNull() && cb.IsNull();
    }
} // namespace

// The trees are flat lists in depth-first order, so two subtrees whose levels never rise by
// more than one a node are alike exactly when they run node for node with the same levels
// below their roots: one pass, with no search for each node's next sibling. A level that
// rises by more (a stored tree can hold one; its node is nobody's child) hands the pair to
// the node by node form, which skips such nodes.
bool CompareTypeTrees(TypeTreeIterator a, TypeTreeIterator b)
{
    const TypeTree& ta = *a.GetTree();
    const TypeTree& tb = *b.GetTree();
    const dynamic_array<TypeTreeEntry>& na = ta.GetData().nodes;
    const dynamic_array<TypeTreeEntry>& nb = tb.GetData().nodes;
    size_t i = a.GetIndex(), j = b.GetIndex();
    const int rootA = na[i].m_Level, rootB = nb[j].m_Level;
    for (;;)
    {
        if (!SameNode(ta, na[i], tb, nb[j]))
            return false;
        ++i;
        ++j;
        const bool endA = i >= na.size() || na[i].m_Level <= rootA;
        const bool endB = j >= nb.size() || nb[j].m_Level <= rootB;
        if ((!endA && na[i].m_Level > na[i - 1].m_Level + 1) || (!endB && nb[j].m_Level > nb[j - 1].m_Level + 1))
            return CompareTypeTreesByChildren(a, b);
        if (endA || endB)
            return endA && endB;
        if (na[i].m_Level - rootA != nb[j].m_Level - rootB)
            return false;
    }
}
