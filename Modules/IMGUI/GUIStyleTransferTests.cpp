// The stored form of a GUI style: a written style reads back equal, bytes that end early
// are refused, and the fuzz corpus seeds read as they were written.
#include "Modules/IMGUI/GUIStyleFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    struct StyleHolder
    {
        GUIStyle style;
        template <class T> void Transfer(T& transfer) { TransferGUIStyle(style, transfer); }
    };

    // "name:type" per child; a reference reads "PPtr" (its class's name comes from the type
    // registry, which these tests do not fill).
    std::vector<std::string> ChildrenOf(TypeTreeIterator node)
    {
        std::vector<std::string> names;
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        {
            const std::string type = c.Type();
            names.push_back(std::string(c.Name()) + ":" + (type.rfind("PPtr<", 0) == 0 ? "PPtr" : type));
        }
        return names;
    }
} // namespace

// The type tree nests each state and each offset in a node of its own, so that a checked
// read finds "m_Hover" by name, not the second of eight "m_Background"s.
TEST(GUIStyleTransfer, TheTypeTreeNestsTheStatesAndOffsets)
{
    StyleHolder holder;
    TypeTree tree;
    GenerateTypeTree(holder, tree, 0, "GUIStyle");
    const std::vector<std::string> top = ChildrenOf(tree.Root());
    const std::vector<std::string> expected = {"m_Name:string",
                                               "m_Normal:GUIStyleState",
                                               "m_Hover:GUIStyleState",
                                               "m_Active:GUIStyleState",
                                               "m_Focused:GUIStyleState",
                                               "m_OnNormal:GUIStyleState",
                                               "m_OnHover:GUIStyleState",
                                               "m_OnActive:GUIStyleState",
                                               "m_OnFocused:GUIStyleState",
                                               "m_Border:RectOffset",
                                               "m_Margin:RectOffset",
                                               "m_Padding:RectOffset",
                                               "m_Overflow:RectOffset",
                                               "m_Font:PPtr",
                                               "m_FontSize:int",
                                               "m_FontStyle:int",
                                               "m_Alignment:int",
                                               "m_WordWrap:bool",
                                               "m_RichText:bool",
                                               "m_TextClipping:int",
                                               "m_ImagePosition:int",
                                               "m_ContentOffset:Vector2f",
                                               "m_FixedWidth:float",
                                               "m_FixedHeight:float",
                                               "m_StretchWidth:bool",
                                               "m_StretchHeight:bool"};
    EXPECT_EQ(top, expected);
    TypeTreeIterator normal = tree.Root().Children().Next();
    EXPECT_EQ(ChildrenOf(normal), (std::vector<std::string>{"m_Background:PPtr", "m_TextColor:ColorRGBA"}));
    TypeTreeIterator border = normal;
    for (int i = 0; i < 8; ++i)
        border = border.Next();
    EXPECT_EQ(ChildrenOf(border), (std::vector<std::string>{"m_Left:int", "m_Right:int", "m_Top:int", "m_Bottom:int"}));
}

// The text colours and the content offset are small vector-like values: their nodes, and
// their children, carry the flow-mapping flag as a colour or vector field of a script does.
TEST(GUIStyleTransfer, ColoursAndTheContentOffsetCarryTheVectorFlag)
{
    StyleHolder holder;
    TypeTree tree;
    GenerateTypeTree(holder, tree, 0, "GUIStyle");
    std::vector<std::string> flagged;
    for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
    {
        if (c.GetNode().m_MetaFlag & kTransferUsingFlowMappingStyle)
            flagged.push_back(c.Name());
        for (TypeTreeIterator g = c.Children(); !g.IsNull(); g = g.Next())
            if (std::string(g.Type()) == "ColorRGBA")
            {
                EXPECT_NE(g.GetNode().m_MetaFlag & kTransferUsingFlowMappingStyle, 0u) << c.Name();
                EXPECT_NE(g.Children().GetNode().m_MetaFlag & kTransferUsingFlowMappingStyle, 0u) << c.Name();
            }
    }
    EXPECT_EQ(flagged, std::vector<std::string>{"m_ContentOffset"});
}

TEST(GUIStyleTransfer, AWrittenStyleReadsBackEqual)
{
    const GUIStyleFuzz::Seeds seeds = GUIStyleFuzz::StyleSeeds();
    GUIStyle read;
    ASSERT_TRUE(ReadGUIStyle(seeds[1].second, read));
    EXPECT_EQ("button", std::string(read.m_Name.c_str()));
    EXPECT_EQ(11003, read.m_Hover.m_Background);
    EXPECT_EQ(RectOffset(6, 6, 3, 3), read.m_Padding);
    EXPECT_EQ(4, read.m_Alignment);
    EXPECT_TRUE(read.m_WordWrap);
    EXPECT_EQ(Vector2f(1, -2), read.m_ContentOffset);
    EXPECT_EQ(24.0f, read.m_FixedHeight);
    std::vector<uint8_t> again;
    WriteGUIStyle(read, again);
    EXPECT_EQ(seeds[1].second, again);
}

TEST(GUIStyleTransfer, BytesThatEndEarlyAreRefused)
{
    const GUIStyleFuzz::Seeds seeds = GUIStyleFuzz::StyleSeeds();
    const std::vector<uint8_t>& whole = seeds[1].second;
    for (size_t cut : {size_t(0), size_t(3), size_t(40), whole.size() - 1})
    {
        GUIStyle style;
        EXPECT_FALSE(ReadGUIStyle(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)), style))
            << cut;
    }
    // A name length past the end is refused, not read.
    std::vector<uint8_t> huge = whole;
    huge[0] = huge[1] = huge[2] = 0xff;
    huge[3] = 0x7f;
    GUIStyle style;
    EXPECT_FALSE(ReadGUIStyle(huge, style));
}

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed by
// the fuzz.replay test.
TEST(GUIStyleFuzzCorpus, SeedsReplay)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "imgui");
    const GUIStyleFuzz::Seeds seeds = GUIStyleFuzz::StyleSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredGUIStyle/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    ASSERT_EQ(3u, seeds.size());
    for (const auto& seed : seeds)
        GUIStyleFuzz::ReadStoredStyle(seed.second.data(), seed.second.size());
}
