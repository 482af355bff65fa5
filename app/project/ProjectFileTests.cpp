#include "app/project/ProjectFile.h"

#include "app/project/Base64.h"
#include "app/project/GzipBlock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace studio;

namespace
{
    // A PNG signature and a tag: the reader checks the signature only.
    std::vector<uint8_t> FakePng(const std::string& tag)
    {
        std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        v.insert(v.end(), tag.begin(), tag.end());
        return v;
    }

    Project ThreeFrames()
    {
        Project p;
        for (int i = 0; i < 3; ++i)
            p.frames.push_back({FakePng("frame" + std::to_string(i)), FakePng("thumb" + std::to_string(i))});
        p.background = FakePng("paper");
        p.soundFile = "song.wav";
        return p;
    }

    std::string Picture(const std::vector<uint8_t>& png)
    {
        std::vector<uint8_t> block;
        CompressBlock(png.data(), png.size(), block);
        return EncodeBase64(block);
    }

    std::string Frame(const std::string& image, const std::string& thumbnail = "")
    {
        return "{\"index\":7,\"image\":\"" + image + "\",\"imageBytes\":[],\"thumbnail\":\"" + thumbnail + "\"}";
    }

    std::string Quote(const std::string& json)
    {
        std::string out = "\"";
        for (char c : json)
        {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }

    std::string Record(const std::string& frameCount, const std::vector<std::string>& frames,
                       const std::string& extra = "")
    {
        std::string s = "{\"frameCount\":" + frameCount + ",\"frames\":[";
        for (size_t i = 0; i < frames.size(); ++i)
            s += (i ? "," : "") + Quote(frames[i]);
        return s + "]" + extra + "}";
    }

    ProjectReadResult Read(const std::string& json, Project& out, int32_t maxFrames = kMaxProjectFrames)
    {
        return ReadProjectJson(json.data(), json.size(), PictureCoding::Block, out, maxFrames);
    }
} // namespace

TEST(ProjectFile, FileRoundTripsFramesThumbnailsBackgroundAndSound)
{
    const Project p = ThreeFrames();
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteProjectFile(p, file, 6));
    Project back;
    ProjectReadResult r = ReadProjectFile(file.data(), file.size(), back);
    ASSERT_TRUE(r) << r.detail;
    ASSERT_EQ(back.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(back.frames[i].image, p.frames[i].image);
        EXPECT_EQ(back.frames[i].thumbnail, p.frames[i].thumbnail);
    }
    EXPECT_EQ(back.background, p.background);
    EXPECT_EQ(back.soundFile, "song.wav");
}

TEST(ProjectFile, PicturesCodedAsParallelTasksGiveTheSameFile)
{
    Project p = ThreeFrames();
    std::vector<uint8_t> serial, parallel;
    ASSERT_TRUE(WriteProjectFile(p, serial, 1));
    size_t tasks = 0;
    const ParallelFor runner = [&](size_t count, const std::function<void(size_t)>& body)
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < count; ++i)
            threads.emplace_back([&body, i] { body(i); });
        for (auto& t : threads)
            t.join();
        tasks += count;
    };
    ASSERT_TRUE(WriteProjectFile(p, parallel, 1, runner));
    EXPECT_EQ(parallel, serial);
    EXPECT_EQ(tasks, 5u); // the head, one task a frame (its pictures, text and compression), the tail
    Project back;
    ASSERT_TRUE(ReadProjectFile(parallel.data(), parallel.size(), back, kMaxProjectFrames, runner));
    EXPECT_EQ(back.frames[2].thumbnail, p.frames[2].thumbnail);
    EXPECT_EQ(tasks, 11u);
    // The file holds the record's JSON text as one block.
    std::vector<uint8_t> json;
    ASSERT_EQ(DecompressBlock(parallel.data(), parallel.size(), json), BlockError::None);
    EXPECT_EQ(std::string(json.begin(), json.end()), WriteProjectJson(p, PictureCoding::Block, 1));
    // The first broken picture in frame order is the one named, whichever task failed first.
    p.frames[1].image = {1, 2, 3};
    p.frames[2].image = {4, 5, 6};
    ASSERT_TRUE(WriteProjectFile(p, parallel, 1, runner));
    ProjectReadResult r = ReadProjectFile(parallel.data(), parallel.size(), back, kMaxProjectFrames, runner);
    EXPECT_EQ(r.error, ProjectError::BadPicture);
    EXPECT_NE(r.detail.find("frame 2"), std::string::npos) << r.detail;
}

TEST(ProjectFile, KeysComeInRecordOrderAndAnEmptyBackgroundIsTheBlockOfNoBytes)
{
    Project p;
    p.frames.push_back({FakePng("a"), FakePng("b")});
    const std::string json = WriteProjectJson(p, PictureCoding::Block, 1);
    const size_t a = json.find("\"frameCount\":1"), b = json.find("\"frames\""), c = json.find("\"background\""),
                 d = json.find("\"soundFile\":\"\"");
    ASSERT_NE(d, std::string::npos) << json;
    EXPECT_TRUE(a < b && b < c && c < d) << json;
    EXPECT_NE(json.find("\\\"imageBytes\\\":[]"), std::string::npos);
    EXPECT_NE(json.find("\"background\":\"" + Picture({}) + "\""), std::string::npos) << json;
    Project back;
    ASSERT_TRUE(Read(json, back));
    EXPECT_TRUE(back.background.empty());
}

TEST(ProjectFile, PlainCodingCarriesTheBase64OfThePng)
{
    Project p;
    p.frames.push_back({FakePng("a"), {}});
    const std::string json = WriteProjectJson(p, PictureCoding::Plain, 1);
    EXPECT_NE(json.find(EncodeBase64(FakePng("a"))), std::string::npos);
    Project back;
    ASSERT_TRUE(ReadProjectJson(json.data(), json.size(), PictureCoding::Plain, back));
    EXPECT_EQ(back.frames[0].image, FakePng("a"));
    EXPECT_TRUE(back.frames[0].thumbnail.empty());
}

TEST(ProjectFile, TheFrameCountIsWhatTheRecordReallyHolds)
{
    const std::string f = Frame(Picture(FakePng("x")), Picture(FakePng("t")));
    struct Case
    {
        const char* name;
        std::string json;
        int32_t maxFrames;
        ProjectError error;
        size_t frames;
    };
    const Case cases[] = {
        {"as declared", Record("3", {f, f, f}), 999, ProjectError::None, 3},
        {"declared above the list (was trusted)", Record("5", {f, f}), 999, ProjectError::None, 2},
        {"declared below the list", Record("1", {f, f, f}), 999, ProjectError::None, 1},
        {"above the maximum", Record("4", {f, f, f, f}), 2, ProjectError::None, 2},
        {"declared 0", Record("0", {f}), 999, ProjectError::NoFrames, 0},
        {"declared negative", Record("-3", {f}), 999, ProjectError::NoFrames, 0},
        {"empty list", Record("2", {}), 999, ProjectError::NoFrames, 0},
        {"no keys at all", "{}", 999, ProjectError::NoFrames, 0},
        {"count is text", Record("\"2\"", {f, f}), 999, ProjectError::BadField, 0},
        {"count is fractional", Record("1.5", {f, f}), 999, ProjectError::BadField, 0},
        {"huge count", Record("99999999999999", {f}), 999, ProjectError::None, 1},
        {"frames is an object", "{\"frameCount\":1,\"frames\":{}}", 999, ProjectError::BadField, 0},
    };
    for (const Case& c : cases)
    {
        Project out;
        ProjectReadResult r = Read(c.json, out, c.maxFrames);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.detail;
        EXPECT_EQ(out.frames.size(), c.frames) << c.name;
    }
}

TEST(ProjectFile, RejectsBrokenRecordsAndPicturesNamingTheFrame)
{
    const std::string good = Picture(FakePng("x"));
    struct Case
    {
        const char* name;
        std::string json;
        ProjectError error;
        const char* detail;
    };
    const Case cases[] = {
        {"no JSON", "frameCount=1", ProjectError::NotJson, ""},
        {"JSON array", "[1]", ProjectError::NotJson, ""},
        {"text after the object", Record("1", {Frame(good)}) + "x", ProjectError::NotJson, ""},
        {"frame is a number", "{\"frameCount\":1,\"frames\":[3]}", ProjectError::BadFrame, "frame 1"},
        {"frame text is no JSON", Record("1", {"{index"}), ProjectError::BadFrame, "frame 1"},
        {"image is a number", Record("2", {Frame(good), "{\"image\":5}"}), ProjectError::BadFrame, "frame 2"},
        {"image is no base64", Record("1", {Frame("@@@@")}), ProjectError::BadPicture, "frame 1"},
        {"image is plain base64, no block", Record("1", {Frame(EncodeBase64(FakePng("x")))}), ProjectError::BadPicture,
         "frame 1"},
        {"image block holds no PNG", Record("1", {Frame(Picture({'G', 'I', 'F'}))}), ProjectError::BadPicture,
         "frame 1"},
        {"image missing", Record("1", {Frame("")}), ProjectError::BadPicture, "frame 1"},
        {"thumbnail holds no PNG", Record("1", {Frame(good, Picture({1, 2, 3}))}), ProjectError::BadPicture,
         "thumbnail"},
        {"background is no PNG", Record("1", {Frame(good)}, ",\"background\":\"" + Picture({9}) + "\""),
         ProjectError::BadPicture, "background"},
        {"background is a number", Record("1", {Frame(good)}, ",\"background\":1"), ProjectError::BadField,
         "background"},
        {"sound is a list", Record("1", {Frame(good)}, ",\"soundFile\":[]"), ProjectError::BadField, "soundFile"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), ProjectError::NotJson, ""},
    };
    for (const Case& c : cases)
    {
        Project out;
        ProjectReadResult r = Read(c.json, out);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.detail;
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << c.name << ": " << r.detail;
        EXPECT_TRUE(out.frames.empty()) << c.name;
    }
}

TEST(ProjectFile, TheSoundIsABareFileNameOrDropped)
{
    const std::string f = Frame(Picture(FakePng("x")));
    struct Case
    {
        std::string sound;
        std::string kept;
    };
    const Case cases[] = {
        {"song.wav", "song.wav"},    {"", ""},   {"../song.wav", ""}, {"/etc/passwd", ""},
        {"sounds/a.wav", ""},        {"..", ""}, {".", ""},           {".hidden.wav", ".hidden.wav"},
        {std::string(256, 'a'), ""},
    };
    for (const Case& c : cases)
    {
        Project out;
        ProjectReadResult r = Read(Record("1", {f}, ",\"soundFile\":\"" + c.sound + "\""), out);
        ASSERT_TRUE(r) << c.sound << ": " << r.detail;
        EXPECT_EQ(out.soundFile, c.kept) << c.sound;
        EXPECT_EQ(r.warnings.size(), c.kept.empty() && !c.sound.empty() ? 1u : 0u) << c.sound;
        EXPECT_EQ(out.frames.size(), 1u);
    }
}

TEST(ProjectFile, AFileThatIsNoBlockFails)
{
    const std::string json = Record("1", {Frame(Picture(FakePng("x")))});
    Project out;
    // Plain JSON read as a block: its first four characters make a prefix beyond the bound.
    ProjectReadResult plain = ReadProjectFile(json.data(), json.size(), out);
    EXPECT_EQ(plain.error, ProjectError::TooLarge);
    EXPECT_NE(plain.detail.find("no project file"), std::string::npos) << plain.detail;
    const uint8_t gif[] = {4, 0, 0, 0, 'G', 'I', 'F', '8'};
    EXPECT_EQ(ReadProjectFile(gif, sizeof(gif), out).error, ProjectError::NotABlock);
    std::vector<uint8_t> block;
    CompressBlock(json.data(), json.size(), block);
    EXPECT_TRUE(ReadProjectFile(block.data(), block.size(), out));
}

// The preview reads only the frames it shows: their thumbnails (pictures where a frame has
// none) come out as the full reader gives them, while damage in a frame it does not show, or
// in the background, stays unread; damage in a shown frame fails it as the full read fails.
TEST(ProjectFile, ThePreviewReadsOnlyTheFramesItShows)
{
    const std::string good = Picture(FakePng("x"));
    const auto firstAndLast = [](int32_t n) { return std::vector<int32_t>{0, n - 1}; };
    struct Case
    {
        const char* name;
        std::string json;
        ProjectError error;
        int32_t frameCount;
        std::vector<std::vector<uint8_t>> pngs;
    };
    const Case cases[] = {
        {"thumbnails, else the picture",
         Record("3",
                {Frame(Picture(FakePng("f0")), Picture(FakePng("t0"))), Frame(good), Frame(Picture(FakePng("f2")))}),
         ProjectError::None,
         3,
         {FakePng("t0"), FakePng("f2")}},
        {"a damaged frame between them is not read",
         Record("3", {Frame(good), "{index", Frame(good, Picture(FakePng("t2")))}),
         ProjectError::None,
         3,
         {FakePng("x"), FakePng("t2")}},
        {"nor is a damaged background",
         Record("1", {Frame(good)}, ",\"background\":\"" + Picture({9}) + "\""),
         ProjectError::None,
         1,
         {FakePng("x"), FakePng("x")}},
        {"the count is the full reader's",
         Record("9", {Frame(good), Frame(Picture(FakePng("last")))}),
         ProjectError::None,
         2,
         {FakePng("x"), FakePng("last")}},
        {"a damaged shown frame fails", Record("2", {Frame(good), Frame("@@@@")}), ProjectError::BadPicture, 0, {}},
        {"a shown record that is no JSON fails", Record("2", {"{index", Frame(good)}), ProjectError::BadFrame, 0, {}},
        {"no frames", Record("4", {}), ProjectError::NoFrames, 0, {}},
        {"no JSON", "frameCount=1", ProjectError::NotJson, 0, {}},
    };
    for (const Case& c : cases)
    {
        ProjectPreviewPictures out;
        const ProjectReadResult r =
            ReadProjectPreviewJson(c.json.data(), c.json.size(), PictureCoding::Block, firstAndLast, out);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.detail;
        EXPECT_EQ(out.frameCount, c.frameCount) << c.name;
        EXPECT_EQ(out.pngs, c.pngs) << c.name;
    }

    // A file: the same as the record it holds; a pick outside the frames fails.
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteProjectFile(ThreeFrames(), file, 1));
    ProjectPreviewPictures out;
    ASSERT_TRUE(ReadProjectPreviewFile(file.data(), file.size(), firstAndLast, out));
    EXPECT_EQ(out.frameCount, 3);
    EXPECT_EQ(out.pngs, (std::vector<std::vector<uint8_t>>{FakePng("thumb0"), FakePng("thumb2")}));
    const auto beyond = [](int32_t n) { return std::vector<int32_t>{n}; };
    EXPECT_EQ(ReadProjectPreviewFile(file.data(), file.size(), beyond, out).error, ProjectError::BadFrame);
    EXPECT_TRUE(out.pngs.empty());
    EXPECT_EQ(ReadProjectPreviewFile(file.data(), 3, firstAndLast, out).error, ProjectError::NotABlock);
}
