/*
 * Checks that one Transfer template gives consistent results through the back ends: the plain
 * writer's bytes are read back by the plain and the tree-checked reader, described by the tree
 * builder, and references are walked by the remapper. In a round trip a value goes through
 * WriteBytes, GenerateTypeTree describes it where a tree is needed, and ReadBytes or SafeReadBytes
 * fills a second value for comparison. Other tests spell out bytes or tree nodes by hand, for
 * input such as an oversized count or a bool stored as 255. Converters and field renames go into
 * shared tables, so the tests that need them register them before reading, and nothing here
 * removes them afterwards.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
    // Holds a bare instance ID and hands it straight to the back end's TransferPPtr. It names no
    // fields of its own; names such as m_FileID in the tree come from the back end.
    struct TransferRef
    {
        int32_t id = 0;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(id); }
    };

    // Mixes fixed-size numbers, a bool that needs padding, strings, arrays, a map and a reference,
    // so a wrong length in one field shifts the ones after it and shows in the comparison. A field
    // added here also belongs in Transfer, MakeTransferSample, ExpectTransferEqual and the name
    // list of DescribesFieldsInTransferOrder.
    struct TransferSample
    {
        int32_t number = 0;
        float ratio = 0;
        bool flag = false;
        std::string name;
        std::vector<int32_t> values;
        std::vector<std::string> words;
        std::map<int32_t, std::string> table;
        TransferRef ref;

        DECLARE_SERIALIZE(TransferSample)
    };

    // The body sits in the .cpp that uses it, so the back ends instantiate it implicitly and
    // INSTANTIATE_TEMPLATE_TRANSFER is not needed.
    template <class TransferFunction> void TransferSample::Transfer(TransferFunction& transfer)
    {
        // Comes before the first field; the tree builder stores the number as the root node's
        // m_Version.
        transfer.SetVersion(2);
        TRANSFER(number);
        TRANSFER(ratio);
        TRANSFER(flag);
        // Pads up to the next multiple of four: number, ratio and flag end at 4 + 4 + 1 = 9, so
        // the count of name starts at 12.
        transfer.Align();
        TRANSFER(name);
        TRANSFER(values);
        TRANSFER(words);
        TRANSFER(table);
        TRANSFER(ref);
    }

    // The same class as stored by an older build: "number" was "count" (a UInt8), ratio
    // was an int, and a field that no longer exists sits between them.
    struct TransferOldSample
    {
        // Reading this into the current int takes both the rename lookup and a conversion. The
        // test stores 200, which a signed reading of the byte would turn into -56.
        uint8_t count = 0;
        std::vector<std::string> removed;
        int32_t ratio = 0;
        bool flag = false;
        std::string name;

        // Gives the type string TransferSample, not this struct's own name, so a tree made from it
        // passes for an older form of that class and the rename registered for TransferSample
        // applies.
        DECLARE_SERIALIZE(TransferSample)
    };

    template <class TransferFunction> void TransferOldSample::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Align();
        TRANSFER(removed);
        TRANSFER(ratio);
        TRANSFER(flag);
        transfer.Align();
        TRANSFER(name);
    }

    struct TransferBoolInt
    {
        bool b = true;
        int32_t i = 7;
        // Decides whether Transfer pads after b. It is not transferred itself, so it adds no
        // bytes.
        bool align = true;
        static const char* GetTypeString() { return "TransferBoolInt"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TRANSFER(b);
            if (align)
                transfer.Align();
            TRANSFER(i);
        }
    };

    struct TransferStr
    {
        std::string s;
        static const char* GetTypeString() { return "TransferStr"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(s); }
    };

    // Wraps a single value as a field named v, under the same type string for any T. Data
    // described for one T can therefore be read into a holder of another: the root types match and
    // the difference is met at v.
    template <class T> struct TransferHolder
    {
        T v{};
        static const char* GetTypeString() { return "TransferHolder"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(v); }
    };

    // The reference is not const because one Transfer member serves both reading and writing.
    template <class T> std::vector<uint8_t> WriteBytes(T& value, uint32_t flags = 0)
    {
        return StoredBytesOf(value, flags);
    }

    // Runs the plain reader over the whole vector and returns the position where it ended. Callers
    // compare that with bytes.size() to notice padding or counts that were read differently from
    // how they were written.
    template <class T> size_t ReadBytes(T& value, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        // Init hands back the cached reader, which still needs its source and range from InitRead
        // before the first field is read.
        reader.Init(flags).InitRead(source, 0, bytes.size());
        value.Transfer(reader);
        return reader.GetCachedReader().End();
    }

    // Reads bytes through the stored tree, which may describe another layout than T's. Fields the
    // tree does not hold keep the value they had on entry, so callers can preset them.
    template <class T>
    size_t SafeReadBytes(T& value, const TypeTree& stored, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        // The range is given twice: Init takes it for the reader's own position arithmetic,
        // InitRead for the cached reader that checks bounds. Both must describe the same bytes.
        reader.Init(stored.Root(), 0, bytes.size(), flags).InitRead(source, 0, bytes.size());
        // Opens the stored root, so that the fields requested by value.Transfer are looked up
        // among its children. No converter is passed, so the root must be named Base and have the
        // type T::GetTypeString(); trees made by hand have to follow this too.
        reader.BeginTransfer(CommonString(Base), T::GetTypeString(), nullptr, false);
        value.Transfer(reader);
        reader.EndTransfer();
        return reader.GetCachedReader().End();
    }

    // Gives each field a value other than its default, so one that is skipped on reading fails the
    // comparison. The words have 1, 5 and 0 characters, which covers padded strings as well as the
    // empty one.
    TransferSample MakeTransferSample()
    {
        TransferSample s;
        s.number = 42;
        s.ratio = 0.5f;
        s.flag = true;
        s.name = "hello";
        s.values = {1, 2, 3};
        s.words = {"a", "bcdef", ""};
        s.table = {{1, "one"}, {7, "seven"}};
        s.ref.id = 1234;
        return s;
    }

    void ExpectTransferEqual(const TransferSample& a, const TransferSample& b)
    {
        EXPECT_EQ(a.number, b.number);
        // Exact comparison works for the float: 0.5 has an exact binary form and the round trip
        // copies its bits.
        EXPECT_EQ(a.ratio, b.ratio);
        EXPECT_EQ(a.flag, b.flag);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.values, b.values);
        EXPECT_EQ(a.words, b.words);
        EXPECT_EQ(a.table, b.table);
        EXPECT_EQ(a.ref.id, b.ref.id);
    }
} // namespace

TEST(BinaryStreamTransfer, RoundTripRestoresEveryField)
{
    TransferSample original = MakeTransferSample();
    std::vector<uint8_t> bytes = WriteBytes(original);
    TransferSample copy;
    // The reader has to stop exactly at the last byte, which catches trailing padding that no
    // field value would reveal.
    EXPECT_EQ(ReadBytes(copy, bytes), bytes.size());
    ExpectTransferEqual(original, copy);
}

TEST(BinaryStreamTransfer, AlignAndStringLayout)
{
    TransferBoolInt aligned;
    // One byte for b, three of padding and four for i. Without Align the int follows directly at
    // offset 1, which gives the five bytes checked below.
    EXPECT_EQ(WriteBytes(aligned).size(), 8u);
    TransferBoolInt packed;
    packed.align = false;
    EXPECT_EQ(WriteBytes(packed).size(), 5u);

    TransferStr empty;
    // An empty string is just its four-byte count of zero; that already ends on a multiple of
    // four, so no padding follows.
    EXPECT_EQ(WriteBytes(empty), std::vector<uint8_t>(4, 0));
    TransferStr five;
    five.s = "abcde";
    // Four bytes of count and five characters end at 9, and three bytes of padding bring it to 12.
    // No terminator is stored.
    EXPECT_EQ(WriteBytes(five).size(), 4u + 5u + 3u);
}

TEST(BinaryStreamTransfer, ReferenceWithoutPersistentFlagKeepsInstanceID)
{
    TransferRef ref;
    ref.id = -12;
    std::vector<uint8_t> bytes = WriteBytes(ref);
    // Four bytes of file ID and eight of path ID. Under flags 0 the instance ID itself goes into
    // the first part and the other eight bytes are zero. The ASSERT stops the test before begin()
    // + 4 is used on a shorter vector.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), std::vector<uint8_t>(8, 0));
    TransferRef back;
    ReadBytes(back, bytes);
    EXPECT_EQ(back.id, -12);
}

TEST(BinaryStreamTransfer, LyingArrayCountReadsNothingAndFlagsTheData)
{
    // The first four bytes are a little-endian count of 0x7FFFFFFF, or 2147483647 elements, while
    // the four bytes behind it are enough for one int.
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
    TransferHolder<std::vector<int32_t>> values;
    // The reader is set up here and not through ReadBytes, because its out-of-bounds state has to
    // be queried after the transfer.
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    reader.Init(0).InitRead(source, 0, bytes.size());
    values.Transfer(reader);
    EXPECT_TRUE(values.v.empty());
    EXPECT_TRUE(reader.GetCachedReader().IsOutOfBounds());
}

TEST(TypeTreeBuilder, DescribesFieldsInTransferOrder)
{
    TransferSample s;
    TypeTree tree;
    GenerateTypeTree(s, tree, 0, "TransferSample");
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "TransferSample");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    // Strings and arrays take as many bytes as their content needs, so the struct has no fixed
    // size and gets -1 instead of a sum.
    EXPECT_EQ(root.GetNode().m_ByteSize, -1);

    std::vector<std::string> names;
    for (TypeTreeIterator c = root.Children(); !c.IsNull(); c = c.Next())
        names.push_back(c.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"number", "ratio", "flag", "name", "values", "words", "table", "ref"}));

    TypeTreeIterator flag = root.Children().Next().Next();
    EXPECT_EQ(flag.GetNode().m_ByteSize, 1);
    // Align marks the field transferred just before it. The root gets a different flag, which says
    // that something below it aligns.
    EXPECT_TRUE(flag.GetNode().m_MetaFlag & kAlignBytesFlag);
    EXPECT_TRUE(root.GetNode().m_MetaFlag & kAnyChildUsesAlignBytesFlag);

    TypeTreeIterator name = flag.Next();
    EXPECT_STREQ(name.Type(), "string");
    // A string is described as a node with an array below it, whose children are the count and one
    // char node standing for the elements.
    TypeTreeIterator array = name.Children();
    EXPECT_TRUE(array.GetNode().IsArray());
    EXPECT_EQ(array.GetNode().m_MetaFlag & 1, 1u);
    EXPECT_STREQ(array.Children().Name(), "size");
    EXPECT_STREQ(array.Children().Next().Type(), "char");

    TypeTreeIterator ref = root.Children().LastSibling();
    EXPECT_STREQ(ref.Children().Name(), "m_FileID");
    EXPECT_EQ(ref.Children().GetNode().m_MetaFlag, uint32_t(kPPtrFieldMetaFlags));
    EXPECT_EQ(ref.GetNode().m_ByteSize, 12);

    // Offsets inside the described object are recorded by node index.
    EXPECT_EQ(root.Children().GetByteOffset(), uint32_t(offsetof(TransferSample, number)));

    // A second build is identical.
    TypeTree again;
    GenerateTypeTree(s, again, 0, "TransferSample");
    EXPECT_TRUE(CompareTypeTrees(tree.Root(), again.Root()));
    // Equal nodes could still refer to pools filled in another order, so the raw string bytes are
    // compared as well.
    EXPECT_EQ(tree.GetData().strings, again.GetData().strings);
}

// A tree stores each of its own strings once and names it by its first entry, also when
// strings go to two trees in turn and when a tree's pool is replaced or copied between
// two additions (the case the thread's index of the last pool must notice).
namespace
{
    // One stored node as a literal row. Levels count from 0 at the root, and a node's children are
    // the following nodes exactly one level deeper, up to the next node at its own level or above.
    struct NodeSpec
    {
        int level;
        const char* type;
        const char* name;
        int32_t byteSize;
        int16_t version;
        uint32_t metaFlag;
    };

    // A tree of the given nodes in depth-first order, levels as given (a stored tree may
    // hold a node whose level rises by more than one).
    void MakeTree(TypeTree& tree, const std::vector<NodeSpec>& nodes)
    {
        for (size_t k = 0; k < nodes.size(); ++k)
        {
            // A new tree already has node 0, so the first row fills that one in; later rows are
            // appended under the root and then given their real level. The entry is looked up
            // after AddChildNode because adding a node can move the array.
            const int index = k == 0 ? 0 : tree.AddChildNode(0);
            TypeTreeEntry& entry = tree.GetData().nodes[size_t(index)];
            entry.m_Level = uint8_t(nodes[k].level);
            entry.m_ByteSize = nodes[k].byteSize;
            entry.m_Version = nodes[k].version;
            entry.m_MetaFlag = nodes[k].metaFlag;
            tree.SetType(index, nodes[k].type);
            tree.SetName(index, nodes[k].name);
        }
    }
} // namespace

// Two (sub)trees are alike when their nodes and shapes are: sizes, versions, the align
// flag, type and name strings, and children in order. A node whose level rises by more than
// one is nobody's child and is not looked at.
TEST(TypeTreeCompare, TreesAreAlikeByNodesAndShapeAndSkipNodesThatAreNobodysChild)
{
    // By index these are 0 Thing, 1 first, 2 inner, 3 x, 4 y and 5 last. The cases use these
    // numbers both in with() and as subtree roots, so a row inserted here shifts them.
    const std::vector<NodeSpec> base = {
        {0, "Thing", "Base", -1, 1, 0},  {1, "int", "first", 4, 1, 0}, {1, "Inner", "inner", 8, 2, 0},
        {2, "float", "x", 4, 1, 0x4000}, {2, "float", "y", 4, 1, 0},   {1, "bool", "last", 1, 1, 0},
    };
    const auto with = [&](size_t index, NodeSpec node)
    {
        std::vector<NodeSpec> nodes = base;
        nodes[index] = node;
        return nodes;
    };
    std::vector<NodeSpec> extraChild = base;
    extraChild.push_back({1, "bool", "more", 1, 1, 0});
    std::vector<NodeSpec> orphan = base;
    // Level 3 right after the level 1 node first: there is no level 2 node to be its parent. From
    // inner onward the indices in this tree are one higher than in base.
    orphan.insert(orphan.begin() + 2, NodeSpec{3, "int", "orphan", 4, 1, 0});
    std::vector<NodeSpec> orphanAtEnd = base;
    orphanAtEnd.push_back({3, "int", "orphan", 4, 1, 0});
    // The inner subtree with its levels lowered by one. It must compare as alike to node 2 of
    // base, so levels count relative to the two roots and not as stored.
    std::vector<NodeSpec> innerAsRoot = {
        {0, "Inner", "inner", 8, 2, 0}, {1, "float", "x", 4, 1, 0x4000}, {1, "float", "y", 4, 1, 0}};
    const struct
    {
        const char* label;
        std::vector<NodeSpec> other;
        // Start nodes of the comparison: rootA indexes the base tree, rootB the tree made from
        // other.
        uint32_t rootA, rootB;
        bool alike;
    } kCases[] = {
        {"the same tree", base, 0, 0, true},
        {"a leaf's name", with(4, {2, "float", "z", 4, 1, 0}), 0, 0, false},
        {"a leaf's type", with(1, {1, "SInt32", "first", 4, 1, 0}), 0, 0, false},
        {"a size", with(5, {1, "bool", "last", 4, 1, 0}), 0, 0, false},
        {"a version", with(2, {1, "Inner", "inner", 8, 3, 0}), 0, 0, false},
        {"the align flag", with(3, {2, "float", "x", 4, 1, 0}), 0, 0, false},
        {"another meta flag", with(4, {2, "float", "y", 4, 1, 0x1}), 0, 0, true},
        {"one more child at the end", extraChild, 0, 0, false},
        {"a child made a sibling", with(4, {1, "float", "y", 4, 1, 0}), 0, 0, false},
        {"a subtree against a tree of it alone", innerAsRoot, 2, 0, true},
        {"a subtree against a longer one", base, 2, 0, false},
        {"subtrees whose trees go on differently", with(5, {1, "int", "other", 4, 1, 0}), 2, 2, true},
        {"a node that is nobody's child", orphan, 0, 0, true},
        {"a node that is nobody's child, at the end", orphanAtEnd, 0, 0, true},
    };
    TypeTree a;
    MakeTree(a, base);
    for (const auto& c : kCases)
    {
        TypeTree b;
        MakeTree(b, c.other);
        EXPECT_EQ(c.alike, CompareTypeTrees(a.At(c.rootA), b.At(c.rootB))) << c.label;
        // The comparison has to be symmetric; the swapped call catches one that stops when the
        // first tree runs out and overlooks extra nodes in the second.
        EXPECT_EQ(c.alike, CompareTypeTrees(b.At(c.rootB), a.At(c.rootA))) << c.label << ", the other way";
    }
    std::vector<NodeSpec> orphanDiffers = orphan;
    // Changes the node after the orphan. A comparison that ended at the orphan instead of passing
    // over it would wrongly call these trees alike.
    orphanDiffers.back().name = "changed";
    TypeTree b;
    MakeTree(b, orphanDiffers);
    EXPECT_FALSE(CompareTypeTrees(a.Root(), b.Root())) << "a child after a node that is nobody's child";
}

TEST(TypeTreeStrings, EachStringIsFoundAtItsFirstEntryWhateverHappenedToThePool)
{
    // A plain search to check the tree's answers against: it walks the NUL-ended entries from
    // offset 0 and returns the offset of the first one equal to the text. Only whole entries
    // count, so "Field" is not found inside "alphaField", and neither is text at the end of the
    // pool without a NUL. 0xFFFFFFFF means not found.
    const auto firstEntry = [](const dynamic_array<char>& pool, const std::string& text)
    {
        size_t i = 0;
        while (i < pool.size())
        {
            size_t length = 0;
            while (i + length < pool.size() && pool[i + length] != 0)
                ++length;
            if (i + length < pool.size() && std::string(pool.data() + i, length) == text)
                return uint32_t(i);
            i += length + 1;
        }
        return uint32_t(0xFFFFFFFFu);
    };
    // Replaces the bytes without going through GetOrAddString, so an index kept for the old pool
    // no longer describes the new one.
    const auto setPool = [](TypeTree& tree, const std::string& bytes)
    { tree.GetData().strings.assign(bytes.data(), bytes.data() + bytes.size()); };
    TypeTree a, b;
    enum class Action
    {
        kAdd,
        kReplacePool,
        kCopyFromB,
    };
    struct Step
    {
        Action action;
        TypeTree* tree;
        // The string to add, or the whole new pool for kReplacePool.
        std::string text;
    };
    // Each step builds on the pools the earlier ones left. Replacement pools contain NUL bytes, so
    // their length is passed explicitly; otherwise std::string would stop at the first one. At the
    // end otherField is appended at 17, directly behind "unended", and the two form a single
    // entry. The second otherField is therefore not found and is appended again at 17 + 11 = 28.
    const Step steps[] = {
        {Action::kAdd, &a, "alphaField"},
        {Action::kAdd, &a, "betaField"},
        {Action::kAdd, &a, "alphaField"},
        {Action::kAdd, &a, "Field"},
        {Action::kAdd, &b, "betaField"},
        {Action::kAdd, &b, "gammaField"},
        {Action::kAdd, &a, "betaField"},
        {Action::kAdd, &a, "gammaField"},
        // The same size as before, other bytes.
        {Action::kReplacePool, &a, std::string("zetaFie\0betaField\0Field\0xy\0gammaField\0", 38)},
        {Action::kAdd, &a, "betaField"},
        {Action::kAdd, &a, "alphaField"},
        {Action::kAdd, &a, "xy"},
        {Action::kReplacePool, &a, std::string("dupField\0dupField\0", 18)},
        {Action::kAdd, &a, "dupField"},
        {Action::kCopyFromB, &a, ""},
        {Action::kAdd, &a, "gammaField"},
        {Action::kAdd, &a, "alphaField"},
        {Action::kAdd, &b, "alphaField"},
        // A pool ending inside an entry: the next string goes after it.
        {Action::kReplacePool, &a, std::string("someField\0unended", 17)},
        {Action::kAdd, &a, "someField"},
        {Action::kAdd, &a, "otherField"},
        {Action::kAdd, &a, "otherField"},
    };
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(::testing::Message() << "step " << index++ << " " << step.text);
        if (step.action == Action::kReplacePool)
        {
            setPool(*step.tree, step.text);
            continue;
        }
        if (step.action == Action::kCopyFromB)
        {
            *step.tree = b;
            continue;
        }
        // Copied before the call, because GetOrAddString can grow the pool and both the expected
        // offset and the size checks need the earlier state.
        const dynamic_array<char> before = step.tree->GetData().strings;
        const uint32_t expected = firstEntry(before, step.text);
        const uint32_t got = step.tree->GetOrAddString(step.text.c_str());
        // With this bit set, the value would not be an offset into the tree's own pool and the
        // checks below would not apply.
        ASSERT_EQ(got & kCommonStringBit, 0u) << "the test strings are not common ones";
        const dynamic_array<char>& after = step.tree->GetData().strings;
        if (expected != 0xFFFFFFFFu)
        {
            // A string already present leaves the pool alone and gives its first offset: dupField
            // is stored at 0 and at 9, and the answer is 0.
            EXPECT_EQ(got, expected);
            EXPECT_EQ(after.size(), before.size());
        }
        else
        {
            // A new string starts at the old end and takes its length plus one byte for the NUL.
            // After the copy from b the pool has 21 bytes, so alphaField goes to 21 and the pool
            // grows to 32.
            EXPECT_EQ(got, uint32_t(before.size()));
            ASSERT_EQ(after.size(), before.size() + step.text.size() + 1);
            EXPECT_EQ(std::string(after.data() + got), step.text);
        }
        EXPECT_STREQ(step.tree->GetString(got), step.text.c_str());
    }
}

TEST(TypeTreeBuilder, EmptyNodeAndAlignWithoutChildren)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    builder.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
    // Base has no field yet, so there is nothing to mark and its flags stay 0.
    builder.Align();
    EXPECT_EQ(tree.Root().GetNode().m_MetaFlag, 0u);
    builder.EndTransfer();
    // A node closed without any fields has the fixed size 0, as opposed to the -1 of variable
    // content.
    EXPECT_EQ(tree.Root().GetNode().m_ByteSize, 0);
}

namespace
{
    // A class whose transfer runs a hook between its fields, with aligned fields after it.
    struct InterruptedSample
    {
        int32_t first = 0;
        TransferSample inner;
        bool flag = false;
        std::vector<std::string> words;
        // Not transferred, so it adds no node: a sample with a hook must give the same tree as one
        // without.
        std::function<void()> hook;

        DECLARE_SERIALIZE(InterruptedSample)
    };

    template <class TransferFunction> void InterruptedSample::Transfer(TransferFunction& transfer)
    {
        TRANSFER(first);
        TRANSFER(inner);
        // Here the root is still open and inner has just been closed. If the hook upset the
        // builder's record of open nodes, flag could get the wrong parent or the Align below could
        // mark the wrong field.
        if (hook)
            hook();
        TRANSFER(flag);
        transfer.Align();
        TRANSFER(words);
        transfer.Align();
    }

    // Compares level, size, meta flags, index and name of each node. If the counts differ, the
    // ASSERT leaves this function before the loop can index past the shorter tree, and the calling
    // test goes on.
    void ExpectSameNodes(const TypeTree& expected, const TypeTree& actual, const char* label)
    {
        ASSERT_EQ(expected.NodeCount(), actual.NodeCount()) << label;
        for (size_t i = 0; i < expected.NodeCount(); ++i)
        {
            const TypeTreeEntry& e = expected.GetData().nodes[i];
            const TypeTreeEntry& a = actual.GetData().nodes[i];
            EXPECT_EQ(e.m_Level, a.m_Level) << label << " node " << i;
            EXPECT_EQ(e.m_ByteSize, a.m_ByteSize) << label << " node " << i;
            EXPECT_EQ(e.m_MetaFlag, a.m_MetaFlag) << label << " node " << i;
            EXPECT_EQ(e.m_Index, a.m_Index) << label << " node " << i;
            EXPECT_STREQ(expected.At(uint32_t(i)).Name(), actual.At(uint32_t(i)).Name()) << label << " node " << i;
        }
    }
} // namespace

// A builder finds a node's parent and last child from what it has begun on this thread; a
// builder run inside another's transfer, or left mid-way there, must leave the outer tree's
// sizes, aligned fields and alignment marks as a build on its own gives them.
TEST(TypeTreeBuilder, BuildersRunOrLeftInsideAnotherGiveTheTreeOfABuildAlone)
{
    InterruptedSample plain;
    TypeTree alone;
    GenerateTypeTree(plain, alone, 0, "InterruptedSample");
    // Steps over first and inner to reach flag. The reference tree must have the align mark
    // itself, or comparing other trees with it would say nothing about alignment.
    ASSERT_TRUE(alone.Root().Children().Next().Next().GetNode().m_MetaFlag & kAlignBytesFlag);

    // Declared outside the hooks, so the unfinished tree still exists while the outer build
    // carries on.
    TypeTree left;
    // The inner build is checked where it runs, against the same build alone.
    const auto innerBuild = [&]
    {
        TypeTree inner;
        GenerateTypeTree(plain, inner, 0, "InterruptedSample");
        ExpectSameNodes(alone, inner, "the inner build");
    };
    const struct
    {
        const char* label;
        std::function<void()> hook;
    } kCases[] = {
        {"a whole build inside", innerBuild},
        {"a build left after two nodes",
         [&]
         {
             // Two nodes are begun and neither is ended when this builder goes out of scope, just
             // before the outer build resumes.
             TypeTreeBuilder builder(left, 0);
             builder.BeginTransfer("Base", "Left", nullptr, kNoTransferFlags);
             builder.BeginTransfer("open", "int", nullptr, kNoTransferFlags);
         }},
        {"a build left, then a whole one",
         [&]
         {
             // Unlike in the case above, the unfinished builder is still alive, with Base open,
             // while the whole inner build runs.
             TypeTreeBuilder builder(left, 0);
             builder.BeginTransfer("Base", "Left", nullptr, kNoTransferFlags);
             innerBuild();
         }},
    };
    for (const auto& c : kCases)
    {
        InterruptedSample sample;
        sample.hook = c.hook;
        TypeTree tree;
        GenerateTypeTree(sample, tree, 0, "InterruptedSample");
        ExpectSameNodes(alone, tree, c.label);
    }
    // A builder after them all starts clean.
    TypeTree after;
    GenerateTypeTree(plain, after, 0, "InterruptedSample");
    ExpectSameNodes(alone, after, "a build afterwards");
}

TEST(SafeBinaryRead, MatchingLayoutReadsLikeThePlainReader)
{
    TransferSample original = MakeTransferSample();
    TypeTree tree;
    GenerateTypeTree(original, tree, 0, "TransferSample");
    std::vector<uint8_t> bytes = WriteBytes(original);
    TransferSample copy;
    EXPECT_EQ(SafeReadBytes(copy, tree, bytes), bytes.size());
    ExpectTransferEqual(original, copy);
}

TEST(SafeBinaryRead, OlderLayoutThroughRenameConverterAndSkip)
{
    SafeBinaryRead::RegisterDefaultConverters();
    // The entry is tied to the class's type string: a field stored as count in a TransferSample
    // answers a request for number.
    RegisterFieldRename("TransferSample", "count", "number");

    TransferOldSample old;
    old.count = 200;
    // Each of these strings takes eight bytes with its count and padding. After four bytes for the
    // padded count field and four for the array's count, ratio is stored at 4 + 4 + 24 = 32, a
    // position the reader finds only by walking the stored lengths.
    old.removed = {"x", "yy", "zzz"};
    old.ratio = 3;
    old.flag = true;
    old.name = "old";
    TypeTree tree;
    GenerateTypeTree(old, tree, 0, "TransferSample");
    std::vector<uint8_t> bytes = WriteBytes(old);

    TransferSample current;
    current.values = {9};
    SafeReadBytes(current, tree, bytes);
    EXPECT_EQ(current.number, 200);       // renamed, UInt8 -> int
    EXPECT_FLOAT_EQ(current.ratio, 3.0f); // int -> float
    EXPECT_TRUE(current.flag);
    EXPECT_EQ(current.name, "old");                     // found after skipping the removed array
    EXPECT_EQ(current.values, std::vector<int32_t>{9}); // not stored: unchanged
}

TEST(SafeBinaryRead, IntegerConversionsFollowTheTable)
{
    SafeBinaryRead::RegisterDefaultConverters();
    // One stored type with its little-endian bytes, and what they must read as into three
    // destination types.
    struct Case
    {
        const char* storedType;
        std::vector<uint8_t> bytes;
        int32_t asInt;
        int8_t asSInt8;
        bool asBool;
    };
    // Narrowing keeps the low byte: 200 is 0xC8, which as a signed byte is 200 - 256 = -56, and
    // 300 is 0x012C, whose low byte 0x2C is 44. For bool, any nonzero number is true.
    const Case cases[] = {
        {"UInt8", {200}, 200, -56, true},
        {"SInt16", {0xFF, 0xFF}, -1, -1, true},
        {"UInt16", {0xFF, 0xFF}, 65535, -1, true},
        {"int", {0x2C, 0x01, 0, 0}, 300, 44, true},
        {"bool", {0}, 0, 0, false},
        {"bool", {1}, 1, 1, true},
    };
    for (const Case& c : cases)
    {
        // Built by hand so that the stored type can vary freely: a root with a single field v. Its
        // byte size is filled in as well, because the reader works out positions from stored
        // sizes.
        TypeTree tree;
        tree.SetType(0, "TransferHolder");
        tree.SetName(0, "Base");
        int child = tree.AddChildNode(0);
        tree.SetType(child, c.storedType);
        tree.SetName(child, "v");
        tree.GetData().nodes[child].m_ByteSize = int32_t(c.bytes.size());

        TransferHolder<int32_t> i;
        // No row expects 5, so an integer field that was left unread shows up as a mismatch.
        i.v = 5;
        TransferHolder<int8_t> s8;
        s8.v = 5;
        TransferHolder<bool> b;
        SafeReadBytes(i, tree, c.bytes);
        SafeReadBytes(s8, tree, c.bytes);
        SafeReadBytes(b, tree, c.bytes);
        EXPECT_EQ(i.v, c.asInt) << c.storedType;
        EXPECT_EQ(s8.v, c.asSInt8) << c.storedType;
        EXPECT_EQ(b.v, c.asBool) << c.storedType;
    }
}

TEST(BinaryStreamTransfer, StoredBoolsReadAsByteNotZero)
{
    SafeBinaryRead::RegisterDefaultConverters();
    TransferHolder<bool> probe;
    TypeTree tree;
    GenerateTypeTree(probe, tree, 0, "TransferHolder");
    const struct
    {
        uint8_t byte;
        bool value;
    } cases[] = {{0, false}, {1, true}, {2, true}, {127, true}, {255, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.byte));
        const std::vector<uint8_t> bytes = {c.byte};
        TransferHolder<bool> plain, safe;
        // Both start from the opposite of the expected value, so a read that stores nothing fails.
        plain.v = !c.value;
        safe.v = !c.value;
        EXPECT_EQ(ReadBytes(plain, bytes), 1u);
        EXPECT_EQ(SafeReadBytes(safe, tree, bytes), 1u);
        // Compared as a byte: a bool holding another value than 0 or 1 fails here too.
        EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&plain.v), uint8_t(c.value));
        EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&safe.v), uint8_t(c.value));
    }
}

TEST(SafeBinaryRead, SwappedBytesAreReversed)
{
    TransferHolder<int32_t> value;
    TypeTree tree;
    GenerateTypeTree(value, tree, 0, "TransferHolder");
    SafeReadBytes(value, tree, {1, 2, 3, 4}, kSwapEndianess);
    // The first stored byte ends up as the highest one. Without the flag a little-endian machine
    // would read 0x04030201.
    EXPECT_EQ(uint32_t(value.v), 0x01020304u);
}

TEST(SafeBinaryRead, LyingStoredCountDoesNotAllocateOrReadOutside)
{
    TransferHolder<std::vector<std::string>> words;
    TypeTree tree;
    GenerateTypeTree(words, tree, 0, "TransferHolder");
    // A count of 2147483647 with four bytes behind it. A stored string needs at least its own
    // four-byte count, so no more than one could fit; resizing the vector to the stored count
    // would ask for over two billion strings.
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    SafeReadBytes(words, tree, bytes);
    EXPECT_TRUE(words.v.empty());
}

#include "Runtime/File/StreamedResource.h"

TEST(BinaryStreamTransfer, StreamedResourceLayoutAndTree)
{
    TransferHolder<StreamedResource> holder;
    holder.v.m_Source = "abc";
    // The eight bytes all differ, so a truncated value or swapped halves cannot compare as equal.
    holder.v.m_Offset = 0x1122334455667788ull;
    holder.v.m_Size = 9;
    std::vector<uint8_t> bytes = WriteBytes(holder);
    // Count, three characters, one byte of padding, then offset and size at eight bytes each: 24
    // in total.
    EXPECT_EQ(bytes.size(), 4u + 3u + 1u + 8u + 8u);
    TransferHolder<StreamedResource> back;
    ReadBytes(back, bytes);
    EXPECT_TRUE(back.v == holder.v);

    TypeTree tree;
    GenerateTypeTree(holder, tree, 0, "Holder");
    TypeTreeIterator resource = tree.Root().Children();
    EXPECT_STREQ(resource.Type(), "StreamedResource");
    EXPECT_STREQ(resource.Children().Type(), "string");
    EXPECT_STREQ(resource.Children().Next().Type(), "UInt64");
    EXPECT_EQ(resource.Children().Next().GetNode().m_ByteSize, 8);
}

#include "Runtime/BaseClasses/TypeManager.h"

TEST(SafeBinaryRead, StoredClassIDsConvertToTypeRecords)
{
    SafeBinaryRead::RegisterDefaultConverters();
    RegisterTypePointerConverters();
    // All bits set must read as no type, in 32 and in 16 bits alike. The last entry is 0x3039 in
    // little-endian order, which is 12345.
    const std::pair<const char*, std::vector<uint8_t>> stored[] = {
        {"unsigned int", {0xFF, 0xFF, 0xFF, 0xFF}}, {"UInt16", {0xFF, 0xFF}}, {"int", {0x39, 0x30, 0, 0}}};
    for (size_t i = 0; i < 3; ++i)
    {
        TypeTree tree;
        tree.SetType(0, "Holder");
        tree.SetName(0, "Base");
        int child = tree.AddChildNode(0);
        tree.SetType(child, stored[i].first);
        tree.SetName(child, "v");
        tree.GetData().nodes[child].m_ByteSize = int32_t(stored[i].second.size());
        MemoryCacheReader source(stored[i].second);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, stored[i].second.size(), 0).InitRead(source, 0, stored[i].second.size());
        reader.BeginTransfer("Base", "Holder", nullptr, false);
        // A marker that is not dereferenced. Since it is not null, the null expected in the first
        // two cases must have been written by the converter.
        const Kolvi::Type* type = reinterpret_cast<const Kolvi::Type*>(1);
        ConversionFunction converter = nullptr;
        // Takes by hand the steps of TransferWithTypeString. The converter reads from the field
        // that BeginTransfer opened, so it has to run before EndTransfer closes it.
        ASSERT_EQ(reader.BeginTransfer("v", "Type*", &converter, false), SafeBinaryRead::kNeedConversion);
        ASSERT_NE(converter, nullptr);
        converter(&type, reader);
        reader.EndTransfer();
        if (i < 2)
            EXPECT_EQ(type, nullptr) << stored[i].first;
        else
            EXPECT_EQ(type, GetOrCreateUnregisteredType(12345)); // no class has ID 12345
    }
}

#include "Runtime/Serialize/StreamingInfo.h"

namespace
{
    // The layout of a StreamingInfo stored under an older type name, with an extra field.
    struct OldStreamingInfo
    {
        uint32_t offset = 0;
        // Sits between offset and size and is stored as -1, so a reader going by position instead
        // of by name would take 0xFFFFFFFF for the size.
        int32_t unused = 0;
        uint32_t size = 0;
        core::string path;
        static const char* GetTypeString() { return "StreamedTexture"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TRANSFER(offset);
            TRANSFER(unused);
            TRANSFER(size);
            TRANSFER(path);
        }
    };
} // namespace

TEST(SafeBinaryRead, StreamingInfoIsReadWhateverTypeNameItWasStoredUnder)
{
    for (bool renamed : {false, true})
    {
        SCOPED_TRACE(renamed);
        TypeTree tree;
        std::vector<uint8_t> bytes;
        if (renamed)
        {
            TransferHolder<OldStreamingInfo> old;
            old.v.offset = 4096;
            old.v.unused = -1;
            old.v.size = 77;
            old.v.path = "archive:/res";
            GenerateTypeTree(old, tree, 0, "TransferHolder");
            bytes = WriteBytes(old);
        }
        else
        {
            TransferHolder<StreamingInfo> same;
            same.v.offset = 4096;
            same.v.size = 77;
            same.v.path = "archive:/res";
            GenerateTypeTree(same, tree, 0, "TransferHolder");
            bytes = WriteBytes(same);
        }
        TransferHolder<StreamingInfo> read;
        // In the renamed layout three four-byte numbers, the string's count and its 12 characters
        // make 28 bytes. The path ends on a multiple of four there, so no padding follows it.
        EXPECT_EQ(SafeReadBytes(read, tree, bytes), bytes.size());
        EXPECT_EQ(read.v.offset, 4096u);
        EXPECT_EQ(read.v.size, 77u);
        EXPECT_EQ(read.v.path, "archive:/res");
    }
}

namespace
{
    // A field marked as debug-only holding a child, then a plain field.
    struct DebugMarkedSample
    {
        TransferHolder<int32_t> debug;
        int32_t plain = 0;
        static const char* GetTypeString() { return "DebugMarkedSample"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The mask is given for the holder alone; its child v is transferred without flags,
            // which lets the test see what a child inherits.
            transfer.Transfer(debug, "debug", kDebugPropertyMask);
            TRANSFER(plain);
        }
    };
} // namespace

// Under kIgnoreDebugPropertiesForIndex a node marked debug-only, and every node that inherits
// the mark, is left unnumbered without using up a number; children inherit their parent's meta
// flags but not its "some descendant aligns" mark.
TEST(TypeTreeBuilder, DebugMarkedNodesAreUnnumberedOnlyUnderTheFlag)
{
    const struct
    {
        uint32_t flags;
        std::vector<int32_t> indices; // Base, debug, debug.v, plain
    } kCases[] = {
        {0, {0, 1, 2, 3}},
        {kIgnoreDebugPropertiesForIndex, {0, -1, -1, 1}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.flags);
        DebugMarkedSample sample;
        TypeTree tree;
        GenerateTypeTree(sample, tree, c.flags, "DebugMarkedSample");
        EXPECT_EQ(tree.GetData().generationFlags, int32_t(c.flags));
        ASSERT_EQ(tree.NodeCount(), 4u);
        std::vector<int32_t> indices;
        for (const TypeTreeEntry& node : tree.GetData().nodes)
            indices.push_back(node.m_Index);
        EXPECT_EQ(indices, c.indices);
        // Node 2 is debug.v, so its mask comes from the parent. Node 3 is plain, a sibling of
        // debug, and must not pick the mask up.
        EXPECT_EQ(tree.GetData().nodes[2].m_MetaFlag, uint32_t(kDebugPropertyMask));
        EXPECT_EQ(tree.GetData().nodes[3].m_MetaFlag, 0u);
    }

    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    builder.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
    builder.BeginTransfer("outer", "Outer", nullptr, kNoTransferFlags);
    builder.BeginTransfer("flag", "bool", nullptr, kNoTransferFlags);
    builder.EndTransfer();
    // Called after flag is closed and before the next field is begun, so it marks flag. The node
    // "after" then starts under a parent with an aligned field and must still have no flags.
    builder.Align();
    builder.BeginTransfer("after", "int", nullptr, kNoTransferFlags);
    builder.EndTransfer();
    builder.EndTransfer();
    builder.EndTransfer();
    EXPECT_TRUE(tree.GetData().nodes[1].m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    EXPECT_TRUE(tree.GetData().nodes[0].m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    EXPECT_EQ(tree.GetData().nodes[3].m_MetaFlag, 0u);
}

// Byte offsets come from the object's range; a field outside it but inside the secondary range
// (a script instance's memory) is recorded with the high bit set; any other field gets none.
TEST(TypeTreeBuilder, ByteOffsetsComeFromTheObjectOrTheSecondaryRange)
{
    // Elements are four bytes, so object[2] lies at 8 and script[3] at 12, the latter recorded
    // with 0x80000000 added. The variable elsewhere belongs to neither array.
    int32_t object[4] = {};
    int32_t script[4] = {};
    int32_t elsewhere = 0;
    const struct
    {
        const char* label;
        bool objectRange;
        bool secondaryRange;
        const int32_t* field;
        uint32_t offset; // what GetByteOffset gives; the tree's default when none is recorded
        bool recorded;
    } kCases[] = {
        {"inside the object", true, true, &object[2], 8, true},
        {"inside the script memory", true, true, &script[1], 4u | 0x80000000u, true},
        {"script memory without an object range", false, true, &script[3], 12u | 0x80000000u, true},
        {"outside both", true, true, &elsewhere, 0, false},
        {"inside the script memory with no secondary range", true, false, &script[1], 0, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.label);
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        // The ranges are set before the first node, since an offset is worked out from the field
        // address passed to BeginTransfer.
        if (c.objectRange)
            builder.SetObjectRange(object, sizeof(object));
        if (c.secondaryRange)
            builder.SetSecondaryRange(script, sizeof(script));
        builder.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
        builder.BeginTransfer("field", "int", c.field, kNoTransferFlags);
        builder.EndTransfer();
        builder.EndTransfer();
        // The same two nodes built with null addresses show what GetByteOffset gives when nothing
        // was recorded, so the test does not depend on a particular default.
        TypeTree untouched;
        TypeTreeBuilder plain(untouched, 0);
        plain.BeginTransfer("Base", "Thing", nullptr, kNoTransferFlags);
        plain.BeginTransfer("field", "int", nullptr, kNoTransferFlags);
        plain.EndTransfer();
        plain.EndTransfer();
        if (c.recorded)
            EXPECT_EQ(tree.GetByteOffset(1), c.offset);
        else
            EXPECT_EQ(tree.GetByteOffset(1), untouched.GetByteOffset(1));
    }
}

namespace
{
    // Notes the calls in order and answers with an ID 100 higher, so a reference that was written
    // back differs from an untouched one.
    struct RecordingFunctor : GenerateIDFunctor
    {
        std::vector<std::pair<int32_t, uint32_t>> seen;
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
        {
            seen.emplace_back(instanceID, uint32_t(metaFlags));
            return instanceID + 100;
        }
    };

    // A reference inside a strong holder, then a bare reference with flags of its own.
    struct NestedReferences
    {
        TransferHolder<TransferRef> held;
        TransferRef bare;
        int32_t number = 5;
        static const char* GetTypeString() { return "NestedReferences"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The reference is two levels down, and TransferHolder passes v without flags, so the
            // mask reaches it only if the remapper carries it through the nesting.
            transfer.Transfer(held, "held", kStrongPPtrMask);
            TRANSFER(number);
            transfer.Transfer(bare, "bare", kHideInEditorMask);
        }
    };
} // namespace

// The functor sees each reference with the meta flags of every enclosing field ORed together,
// the stack is back at its first entry between fields, and only write-back stores new IDs.
TEST(RemapPPtrTransfer, ReferencesCarryTheirEnclosingMetaFlags)
{
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        NestedReferences value;
        value.held.v.id = 7;
        // An ID of 0 is passed to the functor like any other and becomes 100 on write-back; it is
        // not filtered out beforehand.
        value.bare.id = 0;
        RecordingFunctor functor;
        RemapPPtrTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        value.Transfer(remap);
        EXPECT_EQ(functor.seen, (std::vector<std::pair<int32_t, uint32_t>>{{7, uint32_t(kStrongPPtrMask)},
                                                                           {0, uint32_t(kHideInEditorMask)}}));
        // What was added for held and bare has been taken off again, so flags of one field do not
        // leak into the next.
        EXPECT_EQ(uint32_t(remap.GetCurrentMetaFlags()), 0u);
        EXPECT_EQ(value.held.v.id, writeBack ? 107 : 7);
        EXPECT_EQ(value.bare.id, writeBack ? 100 : 0);
        EXPECT_EQ(value.number, 5);
    }
}
