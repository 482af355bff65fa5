/*
 * Checks the stored form of a VideoClip in three ways: as a type tree, as raw bytes, and as data
 * read back into another clip. The tree and the bytes both come from the clip's own
 * VirtualRedirectTransfer, driven by different transfer objects, so a changed field order or
 * alignment shows in both. The offsets and sizes expected by the tests follow from the values set
 * on one sample clip, so changing a value there means working those numbers out again. Clips are
 * freed by hand at the end of each test.
 */
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/VideoModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The classes are registered before the clip is produced. The caller owns the result and must
    // end it with Object::DestroyAndFree.
    VideoClip* MakeStoredClip()
    {
        RegisterObjectModelClasses();
        VideoModule::RegisterClasses();
        VideoClip* clip = Object::Produce<VideoClip>();
        clip->m_OriginalPath = "ab.mp4";
        clip->m_Width = 320;
        // Rate and count belong together: 50 frames at 25 per second give the length of 2.0
        // seconds expected after reading back.
        clip->m_FrameRate = 25.0;
        clip->m_FrameCount = 50;
        clip->m_Format = VideoMediaFormat::kWebM;
        clip->m_AudioChannelCount = {2};
        clip->m_AudioSampleRate = {48000};
        clip->m_AudioLanguage = {"en"};
        clip->m_ExternalResources.m_Source = "res";
        clip->m_ExternalResources.m_Offset = 8;
        clip->m_ExternalResources.m_Size = 99;
        // Both bools are the opposite of their constructed values, so a read that passed over
        // either of them would be noticed.
        clip->m_HasSplitAlpha = true;
        clip->m_sRGB = false;
        return clip;
    }

    // Runs the clip's transfer with a binary writer. The write is completed before the bytes are
    // returned, because the writer works through a cache over the sink.
    std::vector<uint8_t> ClipBytes(VideoClip& clip)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(0).InitWrite(sink);
        clip.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // The transfer is wrapped in a "Base" node of type VideoClip, so the clip's fields become the
    // direct children of the tree's root.
    void ClipTree(VideoClip& clip, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", "VideoClip", nullptr, kNoTransferFlags);
        clip.VirtualRedirectTransfer(builder);
        builder.EndTransfer();
    }

    // Looks only at the root's direct children, in stored order, and gives a null iterator when
    // none has the name.
    TypeTreeIterator ClipField(const TypeTree& tree, const char* name)
    {
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            if (std::string(it.Name()) == name)
                return it;
        return TypeTreeIterator(nullptr, nullptr, 0);
    }
} // namespace

TEST(VideoClipStoredForm, FieldsInOrderWithTheirTypesFlagsAndAlignment)
{
    VideoClip* clip = MakeStoredClip();
    TypeTree tree;
    ClipTree(*clip, tree);
    struct Row
    {
        // Name and type as written in the tree, then the flag bits under kHideInEditorMask, then
        // whether the field carries kAlignBytesFlag.
        const char* name;
        const char* type;
        uint32_t shown;
        bool aligned;
    };
    const Row rows[] = {
        {"m_Name", "string", 1, false},
        {"m_OriginalPath", "string", 1, true},
        {"m_ProxyWidth", "unsigned int", 1, false},
        {"m_ProxyHeight", "unsigned int", 1, false},
        {"Width", "unsigned int", 1, false},
        {"Height", "unsigned int", 1, false},
        {"m_PixelAspecRatioNum", "unsigned int", 1, false},
        {"m_PixelAspecRatioDen", "unsigned int", 1, false},
        {"m_FrameRate", "double", 1, false},
        {"m_FrameCount", "UInt64", 1, false},
        {"m_Format", "int", 1, false},
        {"m_AudioChannelCount", "vector", 1, true},
        {"m_AudioSampleRate", "vector", 1, true},
        {"m_AudioLanguage", "vector", 1, true},
        {"m_ExternalResources", "StreamedResource", 0, false},
        {"m_HasSplitAlpha", "bool", 0, false},
        {"m_sRGB", "bool", 1, false},
    };
    // The rows and the root's children advance in step, so a field that is inserted, removed or
    // moved fails at the first row it touches.
    TypeTreeIterator it = tree.Root().Children();
    for (const Row& row : rows)
    {
        // Stops the test here when fields run out, since the checks after it read the node.
        ASSERT_FALSE(it.IsNull()) << row.name;
        EXPECT_EQ(std::string(it.Name()), row.name);
        EXPECT_EQ(std::string(it.Type()), row.type) << row.name;
        EXPECT_EQ(it.GetNode().m_MetaFlag & kHideInEditorMask, row.shown) << row.name;
        // The last field is not padded: the two bools end the object.
        EXPECT_EQ((it.GetNode().m_MetaFlag & kAlignBytesFlag) != 0, row.aligned) << row.name;
        it = it.Next();
    }
    // Without this a field added behind m_sRGB would go unnoticed.
    EXPECT_TRUE(it.IsNull());
    const TypeTreeIterator path = ClipField(tree, "m_OriginalPath");
    // A string is stored as an Array node. The second child of that node carries the element type,
    // which is why the checks step over the first with Next().
    EXPECT_EQ(std::string(path.Children().Name()), "Array");
    EXPECT_EQ(path.Children().GetNode().m_MetaFlag & kHideInEditorMask, 1u);
    EXPECT_EQ(std::string(path.Children().Children().Next().Type()), "char");
    EXPECT_EQ(std::string(ClipField(tree, "m_AudioChannelCount").Children().Children().Next().Type()), "UInt16");
    EXPECT_EQ(std::string(ClipField(tree, "m_AudioLanguage").Children().Children().Next().Type()), "string");
    Object::DestroyAndFree(clip);
}

TEST(VideoClipStoredForm, PathPaddingAndTheTwoBoolsAtTheEnd)
{
    VideoClip* clip = MakeStoredClip();
    const std::vector<uint8_t> bytes = ClipBytes(*clip);
    // m_Name "" (4), then the 6-byte path with 2 padding bytes before m_ProxyWidth.
    uint32_t length = 0;
    // Bytes 0 to 3 are the empty name's length, so the path's length starts at 4 and its
    // characters at 8.
    std::memcpy(&length, &bytes[4], 4);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 14), "ab.mp4");
    // The path ends at 4 + 4 + 6 = 14, and alignment to four bytes fills 14 and 15 with zeros.
    EXPECT_EQ(bytes[14], 0);
    EXPECT_EQ(bytes[15], 0);
    // proxyWidth starts at 1 so that the expected 0 must come from the bytes. It lies at 16,
    // m_ProxyHeight at 20 and Width at 24.
    uint32_t proxyWidth = 1, width = 0;
    std::memcpy(&proxyWidth, &bytes[16], 4);
    std::memcpy(&width, &bytes[24], 4);
    EXPECT_EQ(proxyWidth, 0u);
    EXPECT_EQ(width, 320u);
    // 16 + six 32-bit sizes (24) + rate (8) + count (8) + format (4) = 60; the three vectors
    // (4+2+2, 4+4, 4+4+2+2) end at 88; "res" (4+3+1) and two 64-bit values end at 112.
    ASSERT_EQ(bytes.size(), 114u);
    uint64_t size = 0;
    // The resource's path takes 88 to 95 and its offset 96 to 103, which puts the size at 104.
    std::memcpy(&size, &bytes[104], 8);
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(bytes[112], 1); // m_HasSplitAlpha
    EXPECT_EQ(bytes[113], 0); // m_sRGB

    VideoClip* copy = Object::Produce<VideoClip>();
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    reader.Init(0).InitRead(source, 0, bytes.size());
    copy->VirtualRedirectTransfer(reader);
    // The reader must finish at the last byte, so reading uses up just what writing produced.
    EXPECT_EQ(reader.GetCachedReader().End(), bytes.size());
    EXPECT_EQ(copy->GetOriginalPath(), "ab.mp4");
    EXPECT_EQ(copy->GetFormat(), VideoMediaFormat::kWebM);
    EXPECT_EQ(copy->GetAudioTrackCount(), 1);
    EXPECT_EQ(copy->GetAudioSampleRate(0), 48000u);
    EXPECT_EQ(copy->m_AudioLanguage, std::vector<core::string>{"en"});
    EXPECT_EQ(copy->GetResource().m_Offset, 8u);
    EXPECT_TRUE(copy->HasSplitAlpha());
    EXPECT_FALSE(copy->IsSRGB());
    // 50 frames / 25.0 per second.
    EXPECT_DOUBLE_EQ(copy->GetLength(), 2.0);
    Object::DestroyAndFree(copy);
    Object::DestroyAndFree(clip);
}

TEST(VideoClipStoredForm, ConstructedValuesAndFieldsMissingFromOlderData)
{
    VideoClip* clip = MakeStoredClip();
    // This clip serves twice: first to show the constructed values, then as the target of the read
    // below, where a field missing from the data has to keep the value it has here.
    VideoClip* fresh = Object::Produce<VideoClip>();
    EXPECT_EQ(fresh->GetPixelAspectRatioNumerator(), 1u);
    EXPECT_EQ(fresh->GetPixelAspectRatioDenominator(), 1u);
    EXPECT_EQ(fresh->GetFormat(), VideoMediaFormat::kUndetermined);
    EXPECT_TRUE(fresh->IsSRGB());
    EXPECT_FALSE(fresh->HasSplitAlpha());
    EXPECT_EQ(fresh->GetAudioTrackCount(), 0);
    EXPECT_EQ(fresh->GetLength(), 0.0); // a rate of 0 gives no length

    // Data stored without m_sRGB (and with its bool dropped from the end) leaves it true.
    TypeTree tree;
    ClipTree(*clip, tree);
    TypeTreeData& data = tree.GetData();
    // Dropping one node removes the whole field only because m_sRGB is last and has no children of
    // its own. The assertion guards the first half of that.
    ASSERT_EQ(std::string(tree.At(uint32_t(data.nodes.size() - 1)).Name()), "m_sRGB");
    data.nodes.pop_back();
    std::vector<uint8_t> bytes = ClipBytes(*clip);
    // The byte dropped is m_sRGB's 0. Tree and data have to shrink together, from 114 bytes to
    // 113.
    bytes.pop_back();
    MemoryCacheReader source(bytes);
    // This reader is given the stored type tree, so it can tell that the field is absent. The
    // plain binary reader used above gets no tree.
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
    reader.BeginTransfer(CommonString(Base), "VideoClip", nullptr, false);
    fresh->VirtualRedirectTransfer(reader);
    reader.EndTransfer();
    EXPECT_TRUE(fresh->IsSRGB());
    EXPECT_TRUE(fresh->HasSplitAlpha());
    EXPECT_EQ(fresh->GetResource().m_Size, 99u);
    EXPECT_DOUBLE_EQ(fresh->GetFrameRate(), 25.0);
    Object::DestroyAndFree(fresh);
    Object::DestroyAndFree(clip);
}
