/*
 * Assembles stored trees byte by byte, or writes them with WriteTypeTree, and checks what
 * ReadTypeTree makes of them. The Put helpers append words and texts of the recursive form,
 * RootWithLeaves and NestedChain combine them into trees of a chosen width or depth, and ReadAll
 * reads the bytes back. Other tests work on trees built in memory and cover names, node links and
 * byte offsets. Header errors are counted in a global by a log callback, so a test zeroes the
 * counter before each read it judges by it.
 */
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CommonString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Stored trees come from files of every format the loader reads: the limits of the old
// recursive form, the flat forms' size checks and byte order, and how names are pooled.
namespace
{
    int s_TreeHeaderErrors = 0;
    void CountTreeHeaderErrors(const LogEntry& entry, LogType type, bool)
    {
        // Only this exact text counts, so other errors logged meanwhile do not disturb the tests.
        if (type == kLogTypeError &&
            std::strcmp(entry.message, "Fatal error while reading file. Header is invalid!") == 0)
            ++s_TreeHeaderErrors;
    }

    void PutTreeWord(std::vector<uint8_t>& out, uint32_t v, bool swap)
    {
        // The swap is relative to the machine's own order: on a little-endian one, 4 is stored as
        // 04 00 00 00 without it and 00 00 00 04 with it.
        if (swap)
            v = __builtin_bswap32(v);
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }

    void PutTreeText(std::vector<uint8_t>& out, const char* text)
    {
        // The + 1 copies the terminating zero, which is how the reader finds the end of the text.
        out.insert(out.end(), text, text + std::strlen(text) + 1);
    }

    // One node of the recursive form of format `version`, its children to follow.
    void PutRecursiveNode(std::vector<uint8_t>& out, int version, const char* type, const char* name, uint32_t children,
                          bool swap = false)
    {
        // The order of these calls is the format. After the two texts come seven words in version
        // 2, four in version 3 and six in the others.
        PutTreeText(out, type);
        PutTreeText(out, name);
        PutTreeWord(out, 4, swap); // byte size
        if (version == 2)
            PutTreeWord(out, 0xDEADBEEF, swap); // skipped
        if (version != 3)
            PutTreeWord(out, 7, swap); // index
        PutTreeWord(out, 0, swap);     // array flag
        PutTreeWord(out, 3, swap);     // version
        if (version != 3)
            PutTreeWord(out, 0x4000, swap); // meta flags
        PutTreeWord(out, children, swap);
    }

    std::vector<uint8_t> RootWithLeaves(uint32_t leaves)
    {
        std::vector<uint8_t> out;
        // Only the root declares children; the leaves that follow must match its count, as nothing
        // else marks where the tree ends.
        PutRecursiveNode(out, 9, "Base", "Base", leaves);
        for (uint32_t i = 0; i < leaves; ++i)
            PutRecursiveNode(out, 9, "int", "x", 0);
        return out;
    }

    // `levels` nodes, each the only child of the one before.
    std::vector<uint8_t> NestedChain(int levels)
    {
        std::vector<uint8_t> out;
        // The last node declares no child, which closes the chain: NestedChain(50) has 49 nodes
        // with one child and one with none.
        for (int i = 0; i < levels; ++i)
            PutRecursiveNode(out, 9, "Base", "n", i + 1 < levels ? 1 : 0);
        return out;
    }

    bool ReadAll(TypeTree& tree, const std::vector<uint8_t>& bytes, int version, bool swap = false)
    {
        const uint8_t* cursor = bytes.data();
        const bool read = tree.ReadTypeTree(cursor, bytes.data() + bytes.size(), version, swap);
        // The position is checked only after a successful read; a refused one makes no promise
        // here about the cursor.
        if (read)
        {
            EXPECT_EQ(cursor, bytes.data() + bytes.size()) << "the whole tree is consumed";
        }
        return read;
    }

    // A tree of a root and one child with the given name, its single string pooled.
    TypeTree TwoNodeTree(const char* childName)
    {
        // A new tree already has its root at index 0, so only the child is added.
        TypeTree tree;
        const int child = tree.AddChildNode(0);
        // Common names live outside the tree, which leaves childName as its only stored string:
        // "m_Speed" takes 8 bytes.
        tree.SetType(0, CommonString(Base));
        tree.SetName(0, CommonString(Base));
        tree.SetType(child, CommonString(int));
        tree.SetName(child, childName);
        return tree;
    }
} // namespace

TEST(TypeTreeNames, CommonPointersAndTheirTextGetTheBufferOffsetAndOtherNamesArePooledOnce)
{
    TypeTree tree;
    const uint32_t byPointer = tree.GetOrAddString(CommonString(unsigned_int));
    EXPECT_EQ(byPointer, uint32_t(kCommonString_unsigned_int) | kCommonStringBit);
    // A std::string has its own address, so the look-up must compare the text and not just the
    // pointer.
    const std::string copy = "unsigned int";
    EXPECT_EQ(tree.GetOrAddString(copy.c_str()), byPointer) << "the same text as a separate string";
    EXPECT_TRUE(tree.GetData().strings.empty()) << "common names take no room in the tree";

    const uint32_t first = tree.GetOrAddString("m_Speed");
    const std::string again = "m_Speed";
    EXPECT_EQ(tree.GetOrAddString(again.c_str()), first);
    EXPECT_EQ(tree.GetData().strings.size(), std::strlen("m_Speed") + 1) << "stored once";
    EXPECT_STREQ(tree.GetString(first), "m_Speed");
    EXPECT_STREQ(tree.GetString(byPointer), "unsigned int");
}

TEST(TypeTreeNodes, AddedChildrenAndByteOffsetsBeyondTheLastRecordedOne)
{
    TypeTree tree;
    // The reference points into the node array, which may move when a node is added, so it is not
    // used after the first AddChildNode.
    const TypeTreeEntry& root = tree.GetData().nodes[0];
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    const int a = tree.AddChildNode(0);
    const int b = tree.AddChildNode(a);
    const TypeTreeEntry& leaf = tree.GetData().nodes[b];
    // The root is level 0, a is 1 and b, its child, is 2.
    EXPECT_EQ(leaf.m_Level, 2);
    EXPECT_EQ(leaf.m_Version, 1);
    EXPECT_EQ(leaf.m_ByteSize, -1);
    EXPECT_EQ(leaf.m_MetaFlag, 0u);

    // A node's m_Index starts at -1, so the test numbers the nodes itself before recording
    // offsets: 0, 1 and later 3, with 2 left out.
    tree.GetData().nodes[a].m_Index = 0;
    tree.GetData().nodes[b].m_Index = 1;
    tree.SetByteOffset(a, 16);
    EXPECT_EQ(tree.GetByteOffset(a), 16u);
    EXPECT_EQ(tree.GetByteOffset(b), kNoByteOffset) << "added after the last recorded offset";
    const int c = tree.AddChildNode(0);
    tree.GetData().nodes[c].m_Index = 3;
    tree.SetByteOffset(c, 40);
    EXPECT_EQ(tree.GetByteOffset(b), kNoByteOffset) << "the slots grown over are empty";
    EXPECT_EQ(tree.GetByteOffset(c), 40u);
    // The array holds root, a, b, c. Next steps from a over the deeper b to c at index 3.
    EXPECT_EQ(tree.Root().Children().Next().GetIndex(), uint32_t(c));
    EXPECT_EQ(tree.At(uint32_t(b)).Parent().GetIndex(), uint32_t(a));
    // c follows b in the array but its level 1 is not deeper than b's 2, so it is no child of b.
    EXPECT_TRUE(tree.At(uint32_t(b)).Children().IsNull());
    EXPECT_EQ(tree.At(uint32_t(a)).LastSibling().GetIndex(), uint32_t(c));
}

TEST(TypeTreeRead, RecursiveFormLimitsOfChildrenAndNesting)
{
    ScopedLogCallback capture(&CountTreeHeaderErrors);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool reads;
        size_t nodes;
    };
    // Each limit is tried at its last accepted value and one above. The accepted wide tree has
    // 5001 nodes because the root counts too; a refused read leaves the new tree with just its
    // root.
    const Case cases[] = {
        {"5000 children", RootWithLeaves(5000), true, 5001},
        {"5001 children", RootWithLeaves(5001), false, 1},
        {"50 nested levels", NestedChain(50), true, 50},
        {"51 nested levels", NestedChain(51), false, 1},
    };
    for (const Case& c : cases)
    {
        s_TreeHeaderErrors = 0;
        TypeTree tree;
        EXPECT_EQ(ReadAll(tree, c.bytes, 9), c.reads) << c.what;
        // Exactly one error per refused tree: the failure 51 levels down must not be logged again
        // by each level above it.
        EXPECT_EQ(s_TreeHeaderErrors, c.reads ? 0 : 1) << c.what;
        EXPECT_EQ(tree.NodeCount(), c.nodes) << c.what;
    }
    // A child count taken as unsigned: "-1" is far above the limit, not below it.
    std::vector<uint8_t> negative;
    // No children follow, so the log count matters below: it shows that the count itself was
    // refused and not merely that the input ended.
    PutRecursiveNode(negative, 9, "Base", "Base", 0xFFFFFFFFu);
    s_TreeHeaderErrors = 0;
    TypeTree tree;
    EXPECT_FALSE(ReadAll(tree, negative, 9));
    EXPECT_EQ(s_TreeHeaderErrors, 1);
}

TEST(TypeTreeRead, RecursiveFormFieldsOfEachVersionAndByteOrder)
{
    struct Case
    {
        int version;
        bool swap;
    };
    // Version 2 has the extra word, 3 lacks the index and meta flags, 5 is read swapped, and 11 is
    // recursive although 10 and 12 are flat.
    for (const Case c : {Case{2, false}, Case{3, false}, Case{5, true}, Case{11, false}})
    {
        std::vector<uint8_t> bytes;
        PutRecursiveNode(bytes, c.version, "Base", "Base", 2, c.swap);
        PutRecursiveNode(bytes, c.version, "SInt32", "m_Count", 0, c.swap);
        PutRecursiveNode(bytes, c.version, "UInt32", "m_Flags", 0, c.swap);
        TypeTree tree;
        ASSERT_TRUE(ReadAll(tree, bytes, c.version, c.swap)) << c.version;
        ASSERT_EQ(tree.NodeCount(), 3u);
        const TypeTreeIterator count = tree.Root().Children();
        EXPECT_STREQ(count.Type(), "int") << "SInt32 is reported as int";
        EXPECT_STREQ(count.Name(), "m_Count");
        EXPECT_STREQ(count.Next().Type(), "unsigned int");
        EXPECT_EQ(count.GetNode().m_Level, 1);
        EXPECT_EQ(count.GetNode().m_ByteSize, 4);
        EXPECT_EQ(count.GetNode().m_Version, 3);
        // Version 3 stores neither the index nor the meta flags, so the node keeps the defaults -1
        // and 0.
        EXPECT_EQ(count.GetNode().m_Index, c.version == 3 ? -1 : 7) << c.version;
        EXPECT_EQ(count.GetNode().m_MetaFlag, c.version == 3 ? 0u : 0x4000u) << c.version;
    }
    // A name that runs to the end of the input.
    std::vector<uint8_t> cut = {'B', 'a', 's', 'e', 0, 'B', 'a'};
    TypeTree tree;
    EXPECT_FALSE(ReadAll(tree, cut, 9));
}

TEST(TypeTreeRead, FlatFormsCheckTheirSizeSwapTheWordsAndCountZeroReadsFourBytes)
{
    const TypeTree source = TwoNodeTree("m_Speed");
    // The versions sit on the edges: 10 and 12 around the recursive 11, then 17 and 18 where the
    // node size changes.
    for (int version : {10, 12, 17, 18, 22})
        for (bool swap : {false, true})
        {
            std::vector<uint8_t> bytes;
            source.WriteTypeTree(bytes, version, swap);
            // The fields of TypeTreeEntry before m_Extra take 24 bytes, and m_Extra adds 8.
            const size_t nodeBytes = version >= 18 ? 32 : 24;
            // The leading 8 bytes are two words, the node count and the string size. With
            // "m_Speed" that makes 8 + 48 + 8 = 64 bytes before version 18 and 8 + 64 + 8 = 80
            // from then on.
            ASSERT_EQ(bytes.size(), 8 + 2 * nodeBytes + source.GetData().strings.size()) << version;

            TypeTree read;
            ASSERT_TRUE(ReadAll(read, bytes, version, swap)) << version << " swap " << swap;
            ASSERT_EQ(read.NodeCount(), 2u);
            EXPECT_STREQ(read.Root().Children().Name(), "m_Speed");
            EXPECT_STREQ(read.Root().Children().Type(), "int");
            EXPECT_EQ(read.Root().Children().GetNode().m_Level, 1);

            // One byte short of count × node size + string size: refused, the tree untouched.
            std::vector<uint8_t> shortBytes(bytes.begin(), bytes.end() - 1);
            // Holds another name than the input, so a read that changed the tree before failing
            // would show.
            TypeTree kept = TwoNodeTree("m_Other");
            EXPECT_FALSE(ReadAll(kept, shortBytes, version, swap)) << version;
            EXPECT_STREQ(kept.Root().Children().Name(), "m_Other");
        }

    // Formats before 18 reduce the type flags to 0 or 1 (any bit makes an array); 18 and later
    // keep the byte. The flagged node has the "size" and "data" children an array needs.
    TypeTree flagged = TwoNodeTree("m_Speed");
    // Node 1 is the last in the array, so children appended to it keep the depth-first order.
    for (const char* name : {"size", "data"})
        flagged.SetName(flagged.AddChildNode(1), name);
    // Bit 0 is clear in 0x06, so the node is no array in memory. Version 17 turns the value into 1
    // and makes it one; version 18 gives 0x06 back and it stays none.
    flagged.GetData().nodes[1].m_TypeFlags = 0x06;
    for (int version : {17, 18})
    {
        std::vector<uint8_t> bytes;
        flagged.WriteTypeTree(bytes, version, false);
        TypeTree read;
        ASSERT_TRUE(ReadAll(read, bytes, version));
        EXPECT_EQ(read.GetData().nodes[1].m_TypeFlags, version < 18 ? 1 : 0x06) << version;
        EXPECT_EQ(read.GetData().nodes[1].IsArray(), version < 18) << version;
    }

    // Count 0: four bytes read and the tree as it was.
    std::vector<uint8_t> empty;
    PutTreeWord(empty, 0, false);
    // A byte behind the count, there to show that the reader stops after four.
    empty.push_back(0xAB);
    TypeTree kept = TwoNodeTree("m_Other");
    const uint8_t* cursor = empty.data();
    // Called directly because ReadAll expects the whole input to be consumed.
    ASSERT_TRUE(kept.ReadTypeTree(cursor, empty.data() + empty.size(), 22, false));
    EXPECT_EQ(cursor, empty.data() + 4);
    EXPECT_EQ(kept.NodeCount(), 2u);
}
