#include "Runtime/Misc/AssetBundleManager.h"

#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // A stored hash whose layout lost one of its bytes.
    struct HashWithoutByte7
    {
        static const char* GetTypeString() { return "Hash128"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            for (int i = 0; i < 16; ++i)
                if (i != 7)
                    transfer.Transfer(bytes[i], Hash128ByteFieldName(i));
        }
        uint8_t bytes[16] = {};
    };

    template <class T> void BuildBundleTypeTree(T& value, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", "Hash128", nullptr, kNoTransferFlags);
        SerializeTraits<T>::Transfer(value, builder);
        builder.EndTransfer();
    }

    template <class T> std::vector<uint8_t> Write(T& value)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(0).InitWrite(sink);
        SerializeTraits<T>::Transfer(value, writer);
        writer.GetCachedWriter().CompleteWriting();
        return bytes;
    }
} // namespace

TEST(Hash128Transfer, PlainRoundTripMovesSixteenBytesInMemoryOrder)
{
    Hash128 hash(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
    std::vector<uint8_t> bytes = Write(hash);
    ASSERT_EQ(bytes.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], i);

    Hash128 copy;
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    reader.Init(0).InitRead(source, 0, bytes.size());
    SerializeTraits<Hash128>::Transfer(copy, reader);
    EXPECT_EQ(reader.GetCachedReader().End(), 16u);
    EXPECT_EQ(copy, hash);
}

TEST(Hash128Transfer, TreeHasSixteenUInt8FieldsWithoutAlignment)
{
    Hash128 hash;
    TypeTree tree;
    BuildBundleTypeTree(hash, tree);
    ASSERT_EQ(tree.Root().CountChildren(), 16);
    int index = 0;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next(), ++index)
    {
        EXPECT_STREQ(it.Name(), Hash128ByteFieldName(index));
        EXPECT_STREQ(it.Type(), "UInt8");
        EXPECT_EQ(it.GetNode().m_ByteSize, 1);
        EXPECT_FALSE(it.GetNode().m_MetaFlag & kAlignBytesFlag);
    }
}

TEST(Hash128Transfer, CheckedReadKeepsAByteThatIsNotStored)
{
    HashWithoutByte7 stored;
    for (int i = 0; i < 16; ++i)
        stored.bytes[i] = uint8_t(100 + i);
    TypeTree tree;
    BuildBundleTypeTree(stored, tree);
    std::vector<uint8_t> bytes = Write(stored);
    ASSERT_EQ(bytes.size(), 15u);

    Hash128 target(~0ull, ~0ull);
    MemoryCacheReader source(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
    reader.BeginTransfer(CommonString(Base), "Hash128", nullptr, false);
    SerializeTraits<Hash128>::Transfer(target, reader);
    reader.EndTransfer();
    const uint8_t* out = reinterpret_cast<const uint8_t*>(target.u64);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], i == 7 ? 0xff : 100 + i) << i;
}
