#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/SphericalHarmonicsTransfer.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <cstring>
#include <string>

namespace
{
    // Gives every coefficient its own value, e.g. sh[2] = 2.25. Quarters are exact in a float at
    // this size, so the tests can compare with equality.
    SphericalHarmonicsL2 Numbered()
    {
        SphericalHarmonicsL2 sh;
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            sh.sh[i] = float(i) + 0.25f;
        return sh;
    }

    // A stored probe written by an older layout: three of the coefficients, one of them as
    // a double.
    struct OlderProbe
    {
        float first = 1.5f;
        double converted = 2.5;
        float last = 3.5f;
        // Reports the real probe's type name, so the tree built from this struct describes a
        // SphericalHarmonicsL2 with fewer fields.
        static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "sh[ 0]");
            // The name, not the position, ties this to coefficient 9: it is the second stored
            // field and is a double.
            transfer.Transfer(converted, "sh[ 9]");
            transfer.Transfer(last, "sh[26]");
        }
    };

    struct ProbeList
    {
        dynamic_array<SphericalHarmonicsL2> probes{kMemTempAlloc};
        static const char* GetTypeString() { return "ProbeList"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(probes, "probes");
        }
    };
    // Stored elements that hold only "sh[ 0]".
    struct Sparse
    {
        float first = 4.0f;
        static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "sh[ 0]");
        }
    };
    struct SparseList
    {
        std::vector<Sparse> probes;
        // Matches ProbeList's type name and its "probes" field, so data written from this struct
        // can be read into a ProbeList.
        static const char* GetTypeString() { return "ProbeList"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(probes, "probes");
        }
    };
} // namespace

TEST(SphericalHarmonicsTransfer, TypeTreeListsTwentySevenPaddedFloatFields)
{
    SphericalHarmonicsL2 sh;
    TypeTree tree;
    LightingTest::BuildTree(sh, tree);
    EXPECT_STREQ(tree.Root().Type(), "SphericalHarmonicsL2");
    std::vector<std::string> names;
    for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
    {
        EXPECT_STREQ(c.Type(), "float");
        EXPECT_EQ(c.GetNode().m_ByteSize, 4);
        names.push_back(c.Name());
    }
    ASSERT_EQ(names.size(), 27u);
    EXPECT_EQ(names[0], "sh[ 0]");
    EXPECT_EQ(names[9], "sh[ 9]");
    EXPECT_EQ(names[10], "sh[10]");
    EXPECT_EQ(names[26], "sh[26]");
    // 27 floats of 4 bytes each, with no padding between them.
    EXPECT_EQ(tree.Root().GetNode().m_ByteSize, 108);
}

TEST(SphericalHarmonicsTransfer, StreamRoundTripWritesTheFloatsInOrder)
{
    SphericalHarmonicsL2 sh = Numbered();
    std::vector<uint8_t> bytes = LightingTest::WriteValue(sh);
    ASSERT_EQ(bytes.size(), 108u);
    float third;
    // Byte 8 is where float 2 starts (2 * 4), and Numbered gives that one 2.25.
    std::memcpy(&third, bytes.data() + 8, 4);
    EXPECT_EQ(third, 2.25f);
    SphericalHarmonicsL2 back;
    EXPECT_EQ(LightingTest::ReadValue(back, bytes), 108u);
    EXPECT_EQ(back, sh);
}

TEST(SphericalHarmonicsTransfer, SafeReadKeepsMissingFieldsAndConvertsOtherTypes)
{
    // Needed for "sh[ 9]", which is stored as a double and read into a float.
    SafeBinaryRead::RegisterDefaultConverters();
    OlderProbe older;
    TypeTree tree;
    LightingTest::BuildTree(older, tree);
    std::vector<uint8_t> bytes = LightingTest::WriteValue(older);
    // Starting from distinct non-zero values makes an untouched coefficient recognisable: sh[1]
    // must still be 1.25 after the read.
    SphericalHarmonicsL2 sh = Numbered();
    LightingTest::SafeReadValue(sh, tree, bytes);
    EXPECT_EQ(sh.sh[0], 1.5f);
    EXPECT_EQ(sh.sh[9], 2.5f);
    EXPECT_EQ(sh.sh[26], 3.5f);
    // Not stored: unchanged.
    EXPECT_EQ(sh.sh[1], 1.25f);
    EXPECT_EQ(sh.sh[25], 25.25f);
}

TEST(SphericalHarmonicsTransfer, BigEndianFilesGiveTheSameFloats)
{
    SphericalHarmonicsL2 sh = Numbered();
    TypeTree tree;
    LightingTest::BuildTree(sh, tree);
    std::vector<uint8_t> bytes = LightingTest::WriteValue(sh);
    std::vector<uint8_t> swapped(bytes);
    // Reverses each group of four bytes, b0 b1 b2 b3 becoming b3 b2 b1 b0. This is a valid endian
    // swap of the whole value only because every field is four bytes wide.
    for (size_t i = 0; i < swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 3]), std::swap(swapped[i + 1], swapped[i + 2]);
    SphericalHarmonicsL2 back;
    LightingTest::SafeReadValue(back, tree, swapped, kSwapEndianess);
    EXPECT_EQ(back, sh);
}

TEST(SphericalHarmonicsTransfer, ArraysStoreDataElementsAndEmptyArraysOnlyTheirCount)
{
    ProbeList list;
    TypeTree tree;
    list.probes.push_back(Numbered());
    GenerateTypeTree(list, tree, 0, "ProbeList");
    // The first step down reaches the "probes" field, the second its array node.
    TypeTreeIterator array = tree.Root().Children().Children();
    ASSERT_TRUE(array.GetNode().IsArray());
    // The array's first child is its element count, so the element description is the one after
    // it.
    TypeTreeIterator element = array.Children().Next();
    EXPECT_STREQ(element.Name(), "data");
    EXPECT_STREQ(element.Type(), "SphericalHarmonicsL2");
    EXPECT_EQ(element.GetNode().m_ByteSize, 108);

    struct Case
    {
        const char* name;
        size_t count;
    } cases[] = {{"empty", 0}, {"one", 1}, {"three", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProbeList source;
        for (size_t i = 0; i < c.count; ++i)
        {
            source.probes.push_back(Numbered());
            // Overwrites coefficient 0 with the element's index so that the order of elements is
            // checked too; coefficient 26 keeps 26.25.
            source.probes.back().sh[0] = float(i);
        }
        std::vector<uint8_t> bytes = StoredBytesOf(source);
        // A four-byte count, then 108 bytes per probe: 4 bytes for the empty list, 328 for three.
        EXPECT_EQ(bytes.size(), 4u + 108u * c.count);
        for (int safe = 0; safe < 2; ++safe)
        {
            ProbeList back;
            // Seven matches none of the cases, so the read has to set the size itself, down to
            // zero for the empty list.
            back.probes.resize_initialized(7);
            MemoryCacheReader reader(bytes);
            if (safe)
            {
                SafeBinaryRead read;
                read.Init(tree.Root(), 0, bytes.size(), 0).InitRead(reader, 0, bytes.size());
                // Transfer on the list visits only its fields, so the root has to be opened by
                // hand before it and closed after it.
                read.BeginTransfer(CommonString(Base), "ProbeList", nullptr, false);
                back.Transfer(read);
                read.EndTransfer();
            }
            else
            {
                BinaryStreamRead read;
                read.Init(0).InitRead(reader, 0, bytes.size());
                back.Transfer(read);
            }
            ASSERT_EQ(back.probes.size(), c.count);
            for (size_t i = 0; i < c.count; ++i)
            {
                EXPECT_EQ(back.probes[i].sh[0], float(i));
                EXPECT_EQ(back.probes[i].sh[26], 26.25f);
            }
        }
    }
}

TEST(SphericalHarmonicsTransfer, NewArrayElementsStartAtZeroWhenTheirFieldsAreMissing)
{
    SparseList stored;
    stored.probes.resize(2);
    TypeTree tree;
    GenerateTypeTree(stored, tree, 0, "ProbeList");
    std::vector<uint8_t> bytes = StoredBytesOf(stored);
    ProbeList back;
    MemoryCacheReader reader(bytes);
    SafeBinaryRead read;
    read.Init(tree.Root(), 0, bytes.size(), 0).InitRead(reader, 0, bytes.size());
    read.BeginTransfer(CommonString(Base), "ProbeList", nullptr, false);
    back.Transfer(read);
    read.EndTransfer();
    ASSERT_EQ(back.probes.size(), 2u);
    // Checking the second element also shows that the reader advances by the stored element's
    // size, one float, and not by the 108 bytes of a full probe.
    EXPECT_EQ(back.probes[1].sh[0], 4.0f);
    EXPECT_EQ(back.probes[1].sh[13], 0.0f);
}

TEST(ColorRGBA32Transfer, OneUnsignedIntAtVersionTwo)
{
    ColorRGBA32 color(1, 2, 3, 4);
    TypeTree tree;
    LightingTest::BuildTree(color, tree);
    EXPECT_STREQ(tree.Root().Type(), "ColorRGBA");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    TypeTreeIterator rgba = tree.Root().Children();
    EXPECT_STREQ(rgba.Name(), "rgba");
    EXPECT_STREQ(rgba.Type(), "unsigned int");
    EXPECT_TRUE(rgba.Next().IsNull());

    std::vector<uint8_t> bytes = LightingTest::WriteValue(color);
    // With r in the lowest byte the packed value is 0x04030201, which little-endian storage writes
    // as 1, 2, 3, 4.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    ColorRGBA32 back;
    LightingTest::ReadValue(back, bytes);
    EXPECT_EQ(back, color);
    ColorRGBA32 safe;
    LightingTest::SafeReadValue(safe, tree, bytes);
    EXPECT_EQ(safe, color);
}
