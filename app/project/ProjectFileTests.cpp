/*
 * Checks that projects survive being written and read, and that broken input gives the right
 * error, warning or damaged frame. Tests either round-trip a ProjectRecord through the writer and
 * readers, or build JSON by hand to reach states the writer would not produce. For the latter,
 * Picture codes the bytes, Frame sets them in a frame's JSON, Record quotes each frame into the
 * outer object, and Read parses the result. The same records also go through the block file, the
 * preview reader and the reader that takes a path. Tests that need a real file write it to the
 * test temp directory under a name holding the process id, and remove it at the end.
 */
#include "app/project/ProjectFile.h"

#include "app/project/Base64.h"
#include "app/project/GzipUtil.h"
#include "app/project/TestPng.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace studio;

namespace
{
    std::vector<uint8_t> FakePng(const std::string& tag)
    {
        return test::TaggedPng(tag);
    }

    // Each picture has a tag of its own, such as frame1 and thumb1, so a test comparing bytes sees
    // frames out of order or a thumbnail in a picture's place.
    ProjectRecord ThreeFrames()
    {
        ProjectRecord p;
        for (int i = 0; i < 3; ++i)
            p.frames.push_back({FakePng("frame" + std::to_string(i)), FakePng("thumb" + std::to_string(i))});
        p.background = FakePng("paper");
        p.soundFile = "song.wav";
        return p;
    }

    // The text of a picture in Block coding: the bytes are compressed into a block first, and the
    // block is then written as base64. The bytes need not be a PNG, so tests also use it to put
    // wrong contents inside a sound block.
    std::string Picture(const std::vector<uint8_t>& png)
    {
        std::vector<uint8_t> block;
        CompressBlock(png.data(), png.size(), block);
        return EncodeBase64(block);
    }

    // The index is 7 whatever the frame's place, as a read does not use it. The image and
    // thumbnail go in unescaped, so they must hold no quote or backslash.
    std::string Frame(const std::string& image, const std::string& thumbnail = "")
    {
        return "{\"index\":7,\"image\":\"" + image + "\",\"imageBytes\":[],\"thumbnail\":\"" + thumbnail + "\"}";
    }

    // The frames list holds strings, each with a frame's JSON inside, so that JSON must be escaped
    // once more: {"index":7 becomes {\"index\":7. Quotes and backslashes are the only characters
    // escaped, so the input must hold no control characters.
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

    // The count is pasted in as raw JSON, so a case can pass 1.5 or a quoted "2" as well as a
    // number that disagrees with the list. Extra text follows the closed list directly and
    // therefore has to begin with its own comma.
    std::string Record(const std::string& frameCount, const std::vector<std::string>& frames,
                       const std::string& extra = "")
    {
        std::string s = "{\"frameCount\":" + frameCount + ",\"frames\":[";
        for (size_t i = 0; i < frames.size(); ++i)
            s += (i ? "," : "") + Quote(frames[i]);
        return s + "]" + extra + "}";
    }

    // Reads with Block coding, the one Picture writes. Plain coding needs a direct call to
    // ReadProjectJson.
    ProjectReadResult Read(const std::string& json, ProjectRecord& out, int32_t maxFrames = kMaxProjectFrames)
    {
        return ReadProjectJson(json.data(), json.size(), PictureCoding::Block, out, maxFrames);
    }
} // namespace

TEST(ProjectFile, FileRoundTripsFramesThumbnailsBackgroundAndSound)
{
    const ProjectRecord p = ThreeFrames();
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteProjectFile(p, file, 6));
    ProjectRecord back;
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

// The record is written once without a runner and once with a thread for each task. Equal bytes
// show that the order in which tasks finish does not reach the file.
TEST(ProjectFile, PicturesCodedAsParallelTasksGiveTheSameFile)
{
    ProjectRecord p = ThreeFrames();
    std::vector<uint8_t> serial, parallel;
    ASSERT_TRUE(WriteProjectFile(p, serial, 1));
    size_t tasks = 0;
    // The threads hold body by reference, so all of them are joined before the runner returns. The
    // count is added after the joins, on the calling thread, and needs no lock.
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
    ProjectRecord back;
    ASSERT_TRUE(ReadProjectFile(parallel.data(), parallel.size(), back, kMaxProjectFrames, runner));
    EXPECT_EQ(back.frames[2].thumbnail, p.frames[2].thumbnail);
    // The counter runs on from the write: its 5 tasks plus 6 for this read make 11.
    EXPECT_EQ(tasks, 11u);
    // The file holds the record's JSON text as one block.
    std::vector<uint8_t> json;
    ASSERT_EQ(DecompressBlock(parallel.data(), parallel.size(), json), BlockError::None);
    EXPECT_EQ(std::string(json.begin(), json.end()), WriteProjectJson(p, PictureCoding::Block, 1));
    // Broken pictures are named in frame order, whichever task failed first.
    p.frames[1].image = {1, 2, 3};
    // Neither picture is a PNG, yet the write succeeds, because it is the read that finds the
    // damage. The list counts frames from 1, so the indexes 1 and 2 come back as 2 and 3.
    p.frames[2].image = {4, 5, 6};
    ASSERT_TRUE(WriteProjectFile(p, parallel, 1, runner));
    ProjectReadResult r = ReadProjectFile(parallel.data(), parallel.size(), back, kMaxProjectFrames, runner);
    ASSERT_TRUE(r) << r.detail;
    EXPECT_EQ(r.damagedFrames, (std::vector<int32_t>{2, 3}));
}

// A stepped run does every task once and reports after each step, on the calling thread.
TEST(ProjectFile, SteppedTasksRunOnceAndReportTheirProgress)
{
    struct Case
    {
        size_t count, steps;
        std::vector<size_t> reports;
    };
    // Ten tasks in four steps go three at a time, 10 / 4 rounded up, and the last step takes the
    // one left: 3, 6, 9, 10. More steps than tasks gives a report for each task, no tasks gives no
    // report, and zero steps runs as a single step.
    const Case cases[] = {
        {10, 4, {3, 6, 9, 10}}, {10, 1, {10}}, {3, 10, {1, 2, 3}}, {0, 4, {}}, {7, 0, {7}},
    };
    for (const Case& c : cases)
    {
        std::vector<int> runs(c.count, 0);
        std::vector<size_t> reports;
        // No runner is given, so the steps must still get every task done by themselves. The
        // callback fills reports without a lock, which relies on it being called on this thread.
        const ParallelFor stepped = InSteps(nullptr, c.steps,
                                            [&](size_t done, size_t total)
                                            {
                                                EXPECT_EQ(total, c.count);
                                                reports.push_back(done);
                                            });
        stepped(c.count, [&](size_t i) { ++runs[i]; });
        // A skipped task would leave a 0 here and a repeated one a 2.
        EXPECT_EQ(runs, std::vector<int>(c.count, 1)) << c.count << "/" << c.steps;
        EXPECT_EQ(reports, c.reports) << c.count << "/" << c.steps;
    }
}

TEST(ProjectFile, KeysComeInRecordOrderAndAnEmptyBackgroundIsTheBlockOfNoBytes)
{
    ProjectRecord p;
    p.frames.push_back({FakePng("a"), FakePng("b")});
    const std::string json = WriteProjectJson(p, PictureCoding::Block, 1);
    // A key that is missing gives npos, the largest size_t. With d known to be found, the chain a
    // < b < c < d can only hold when the other three were found too, so they need no check of
    // their own.
    const size_t a = json.find("\"frameCount\":1"), b = json.find("\"frames\""), c = json.find("\"background\""),
                 d = json.find("\"soundFile\":\"\"");
    ASSERT_NE(d, std::string::npos) << json;
    EXPECT_TRUE(a < b && b < c && c < d) << json;
    // The quotes carry backslashes because the frame's JSON sits inside a string of the outer
    // JSON.
    EXPECT_NE(json.find("\\\"imageBytes\\\":[]"), std::string::npos);
    // A background of no bytes is still coded as a block, so its text is not empty. The read below
    // must turn that block back into an empty background.
    EXPECT_NE(json.find("\"background\":\"" + Picture({}) + "\""), std::string::npos) << json;
    ProjectRecord back;
    ASSERT_TRUE(Read(json, back));
    EXPECT_TRUE(back.background.empty());
}

TEST(ProjectFile, EachFrameStoresTheNumberItsRecordHeldAndAReadIgnoresIt)
{
    // Blank frames of a new project hold 1, a drawn frame its position, an opened one its 0-based
    // place: the file keeps what the record held, in either coding.
    ProjectRecord p = ThreeFrames();
    p.frames[0].index = 1;
    p.frames[1].index = 1;
    p.frames[2].index = 3;
    for (const PictureCoding coding : {PictureCoding::Block, PictureCoding::Plain})
    {
        const std::string json = WriteProjectJson(p, coding, 1);
        // The search starts one past the last match, so the two equal texts for index 1 have to be
        // found in two different frames, and the 3 after both.
        size_t at = 0;
        for (const char* want : {"{\\\"index\\\":1,", "{\\\"index\\\":1,", "{\\\"index\\\":3,"})
        {
            at = json.find(want, at);
            ASSERT_NE(at, std::string::npos) << want << " in " << json;
            ++at;
        }
        ProjectRecord back;
        ASSERT_TRUE(ReadProjectJson(json.data(), json.size(), coding, back, kMaxProjectFrames));
        ASSERT_EQ(back.frames.size(), 3u);
        // The text held 1, 1 and 3, but each frame comes back with 0: the number is stored for the
        // file's sake and not taken over.
        for (const FrameRecord& frame : back.frames)
            EXPECT_EQ(frame.index, 0);
    }
}

TEST(ProjectFile, PlainCodingCarriesTheBase64OfThePng)
{
    ProjectRecord p;
    p.frames.push_back({FakePng("a"), {}});
    const std::string json = WriteProjectJson(p, PictureCoding::Plain, 1);
    // Plain coding leaves out the compression, so the base64 of the PNG itself can be found in the
    // text. It survives the quoting of the frame unchanged.
    EXPECT_NE(json.find(EncodeBase64(FakePng("a"))), std::string::npos);
    ProjectRecord back;
    ASSERT_TRUE(ReadProjectJson(json.data(), json.size(), PictureCoding::Plain, back));
    EXPECT_EQ(back.frames[0].image, FakePng("a"));
    EXPECT_TRUE(back.frames[0].thumbnail.empty());
}

// The length of the list, cut to maxFrames, decides how many frames open. The declared count has
// to be a whole number, but when it disagrees with the list it only causes a warning.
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
        const char* warning; // in the warnings, or none when empty
    };
    const char* const disagrees = "frames but lists";
    // With 5 declared and 2 listed, 2 frames open with a warning. With 4 listed and a maximum of
    // 2, the first 2 open and the warning says so. A count too large for 32 bits is still a whole
    // number, so it disagrees instead of failing as BadField. An empty list fails as NoFrames
    // whatever the count says, and without a warning.
    const Case cases[] = {
        {"as declared", Record("3", {f, f, f}), 999, ProjectError::None, 3, ""},
        {"declared above the list (was trusted)", Record("5", {f, f}), 999, ProjectError::None, 2, disagrees},
        {"declared below the list (the rest was lost)", Record("1", {f, f, f}), 999, ProjectError::None, 3, disagrees},
        {"above the maximum", Record("4", {f, f, f, f}), 2, ProjectError::None, 2,
         "only the first 2 of its 4 frames opened"},
        {"past 999 frames", Record("1200", std::vector<std::string>(1200, f)), 1500, ProjectError::None, 1200, ""},
        {"declared 0", Record("0", {f}), 999, ProjectError::None, 1, disagrees},
        {"declared negative", Record("-3", {f}), 999, ProjectError::None, 1, disagrees},
        {"empty list", Record("2", {}), 999, ProjectError::NoFrames, 0, ""},
        {"no keys at all", "{}", 999, ProjectError::NoFrames, 0, ""},
        {"count is text", Record("\"2\"", {f, f}), 999, ProjectError::BadField, 0, ""},
        {"count is fractional", Record("1.5", {f, f}), 999, ProjectError::BadField, 0, ""},
        {"huge count", Record("99999999999999", {f}), 999, ProjectError::None, 1, disagrees},
        {"frames is an object", "{\"frameCount\":1,\"frames\":{}}", 999, ProjectError::BadField, 0, ""},
    };
    for (const Case& c : cases)
    {
        ProjectRecord out;
        ProjectReadResult r = Read(c.json, out, c.maxFrames);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.detail;
        EXPECT_EQ(out.frames.size(), c.frames) << c.name;
        // The warnings are joined so that the expected words may stand in any of them.
        std::string said;
        for (const std::string& w : r.warnings)
            said += w + "\n";
        // A case with no expected words demands that there be no warnings at all, so an unexpected
        // one fails the test.
        if (*c.warning)
            EXPECT_NE(said.find(c.warning), std::string::npos) << c.name << ": " << said;
        else
            EXPECT_TRUE(r.warnings.empty()) << c.name << ": " << said;
    }
}

// These faults fail the whole read, unlike a frame picture that does not decode, which leaves the
// project open. A value of the wrong type, a frame text that is no JSON and a background that is
// no PNG all belong here.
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
    // Frames are named counting from 1, so a bad second entry is reported as frame 2. The nesting
    // case opens 100,000 arrays, and a parser that recursed without a limit could run out of stack
    // on it. It has to come back as NotJson.
    const Case cases[] = {
        {"no JSON", "frameCount=1", ProjectError::NotJson, ""},
        {"JSON array", "[1]", ProjectError::NotJson, ""},
        {"text after the object", Record("1", {Frame(good)}) + "x", ProjectError::NotJson, ""},
        {"frame is a number", "{\"frameCount\":1,\"frames\":[3]}", ProjectError::BadFrame, "frame 1"},
        {"frame text is no JSON", Record("1", {"{index"}), ProjectError::BadFrame, "frame 1"},
        {"image is a number", Record("2", {Frame(good), "{\"image\":5}"}), ProjectError::BadFrame, "frame 2"},
        {"background is no PNG", Record("1", {Frame(good)}, ",\"background\":\"" + Picture({9}) + "\""),
         ProjectError::BadPicture, "background"},
        {"background is a number", Record("1", {Frame(good)}, ",\"background\":1"), ProjectError::BadField,
         "background"},
        {"sound is a list", Record("1", {Frame(good)}, ",\"soundFile\":[]"), ProjectError::BadField, "soundFile"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), ProjectError::NotJson, ""},
    };
    for (const Case& c : cases)
    {
        ProjectRecord out;
        ProjectReadResult r = Read(c.json, out);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.detail;
        // An empty text is found in any string, so cases without an expected detail check the
        // error alone.
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << c.name << ": " << r.detail;
        // Frames read before the fault must not leak out: in the case with a number for an image,
        // frame 1 is good and still not returned.
        EXPECT_TRUE(out.frames.empty()) << c.name;
    }
}

namespace
{
    // The picture bytes with one byte changed.
    std::vector<uint8_t> Flipped(std::vector<uint8_t> png, size_t at)
    {
        // An XOR with a value other than zero changes the byte whatever it held, where storing a
        // fixed value could leave it the same. The picture is taken by value, so the caller's copy
        // stays whole.
        png[at] ^= 0x40;
        return png;
    }

    // A PNG whose header says width x height, with a sound chunk walk otherwise.
    std::vector<uint8_t> Claiming(uint32_t width, uint32_t height, uint8_t depth = 8)
    {
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<uint8_t> header;
        // PNG numbers are stored high byte first: 100,000 is 0x000186A0 and goes in as 00 01 86
        // A0.
        for (uint32_t v : {width, height})
            for (int s = 24; s >= 0; s -= 8)
                header.push_back(uint8_t(v >> s));
        // After the size come the bit depth, colour type 6 (RGB with alpha), then compression,
        // filter and interlace methods of 0. Colour type 6 allows depths of 8 and 16 only, so a
        // depth of 3 makes the header invalid.
        header.insert(header.end(), {depth, 6, 0, 0, 0});
        test::AppendPngChunk(png, "IHDR", header);
        // Four bytes of data cannot back a large claimed size, so a refusal has to come from the
        // header and not from the length of the picture.
        test::AppendPngChunk(png, "IDAT", {0x78, 0x01, 0x03, 0x00});
        test::AppendPngChunk(png, "IEND", {});
        return png;
    }
} // namespace

// A frame whose picture does not read opens all the same: it is named, keeps the text the file
// stored, and a save writes that text back, so nothing a repair could recover is destroyed.
TEST(ProjectFile, DamagedPicturesAreNamedAndKeptAsStored)
{
    const std::vector<uint8_t> good = FakePng("good");
    std::vector<uint8_t> zeros = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    zeros.resize(4096, 0);
    // The IEND chunk is 12 bytes: length, type and CRC, with no data. Cutting it off leaves the
    // chunks before it intact.
    std::vector<uint8_t> cut(good.begin(), good.end() - 12);
    struct Case
    {
        const char* name;
        std::string image;
    };
    // Each text goes into the middle of three frames and has to fail on its own. Byte 18 lies in
    // the header's width: the signature takes 8 bytes, the chunk's length and type 8 more, and the
    // width starts at 16. Changing it breaks the CRC that covers it.
    const Case cases[] = {
        {"no base64", "@@@@"},
        {"plain base64, no block", EncodeBase64(good)},
        {"a block of no PNG", Picture({'G', 'I', 'F'})},
        {"no picture at all", ""},
        {"a PNG signature and zeros", Picture(zeros)},
        {"a chunk's CRC broken", Picture(Flipped(good, good.size() - 20))},
        {"the header's CRC broken", Picture(Flipped(good, 18))},
        {"cut before its end", Picture(cut)},
        {"a header claiming 100,000 x 100,000 pixels", Picture(Claiming(100000, 100000))},
        {"a header of no valid depth", Picture(Claiming(4, 4, 3))},
        {"a header of no pixels", Picture(Claiming(0, 4))},
    };
    for (const Case& c : cases)
    {
        ProjectRecord out;
        const std::string json = Record("3", {Frame(Picture(good)), Frame(c.image), Frame(Picture(good))});
        const ProjectReadResult r = Read(json, out);
        ASSERT_TRUE(r) << c.name << ": " << r.detail;
        ASSERT_EQ(out.frames.size(), 3u) << c.name;
        // Only the middle frame may be named; the good frames on both sides must not be affected
        // by it.
        EXPECT_EQ(r.damagedFrames, (std::vector<int32_t>{2})) << c.name;
        ASSERT_EQ(r.warnings.size(), 1u) << c.name;
        EXPECT_NE(r.warnings[0].find("frame 2 does not open"), std::string::npos) << c.name << ": " << r.warnings[0];
        EXPECT_EQ(out.frames[0].image, good) << c.name;
        EXPECT_EQ(out.frames[1].storedImage, c.image) << c.name;
        // Saved again, the record holds the damaged frame's text as the file had it.
        const std::string again = WriteProjectJson(out, PictureCoding::Block, 1);
        ProjectRecord reread;
        const ProjectReadResult r2 = Read(again, reread);
        ASSERT_TRUE(r2) << c.name;
        // A frame that had no picture text has nothing stored to compare. It must still be listed
        // as damaged after the second read, which the check below covers.
        if (!c.image.empty())
        {
            EXPECT_EQ(reread.frames[1].storedImage, c.image) << c.name;
        }
        EXPECT_EQ(r2.damagedFrames, r.damagedFrames) << c.name;
    }
    // Several damaged frames are named together; a damaged thumbnail alone is dropped (the
    // strip makes it anew) and names nothing.
    ProjectRecord out;
    // Frames 1 and 3 have pictures that do not read. Frame 2 has a good picture and a thumbnail
    // that is no PNG, so it stays off the list.
    const ProjectReadResult r = Read(
        Record("4", {Frame("@@@@"), Frame(Picture(good), Picture({1, 2, 3})), Frame(""), Frame(Picture(good))}), out);
    ASSERT_TRUE(r) << r.detail;
    EXPECT_EQ(r.damagedFrames, (std::vector<int32_t>{1, 3}));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("frames 1, 3 do not open"), std::string::npos) << r.warnings[0];
    EXPECT_TRUE(out.frames[1].thumbnail.empty());
}

// A hostile file cannot make the open take memory: a picture's block is refused before it
// inflates beyond the PNG worst case of a canvas-sized picture, and the pictures together are
// bounded by the stated total.
TEST(ProjectFile, PicturesAreBoundedBeforeTheyInflate)
{
    ReadLimits limits(16);
    // The bound for one picture must exceed the raw pixels of a 1920 x 1080 RGBA picture,
    // 8,294,400 bytes, so that a poorly compressing one still opens. It must also stay below 12
    // MB.
    EXPECT_GT(limits.PictureBytes(), size_t(1920 * 1080 * 4));
    EXPECT_LT(limits.PictureBytes(), size_t(12) << 20);
    std::vector<uint8_t> huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 16 MB is beyond the bound checked above, yet zeros compress so well that the text stays
    // under 128 KB. The size of the stored text therefore says little about the memory a picture
    // would need.
    huge.resize(size_t(16) << 20, 0);
    const std::string block = Picture(huge);
    EXPECT_LT(block.size(), size_t(128) << 10);
    ProjectRecord out;
    ProjectReadResult r = Read(Record("4", std::vector<std::string>(4, Frame(block)), ""), out, 16);
    ASSERT_TRUE(r) << r.detail;
    EXPECT_EQ(r.damagedFrames, (std::vector<int32_t>{1, 2, 3, 4}));
    // The frames open as damaged, with no picture bytes in them: the block was refused, not
    // inflated and then thrown away.
    for (const FrameRecord& f : out.frames)
        EXPECT_TRUE(f.image.empty()) << "inflated " << f.image.size() << " bytes";

    // Within the bound each, beyond the total together: the open fails and says why.
    std::vector<uint8_t> large = FakePng("large");
    large.resize(size_t(1) << 20, 0);
    // Four pictures of 1 MB each pass the bound for one picture but need 4 MB together, so a total
    // of 3 MB fails the read and a total of 5 MB lets it through.
    limits.totalPictureBytes = size_t(3) << 20;
    const std::string json = Record("4", std::vector<std::string>(4, Frame(Picture(large))));
    r = ReadProjectJson(json.data(), json.size(), PictureCoding::Block, out, limits);
    EXPECT_EQ(r.error, ProjectError::TooLarge) << r.detail;
    EXPECT_NE(r.detail.find("more than 3 MB"), std::string::npos) << r.detail;
    // The record still held four frames from the read before, so this also shows that a failed
    // read empties it.
    EXPECT_TRUE(out.frames.empty());
    limits.totalPictureBytes = size_t(5) << 20;
    EXPECT_TRUE(ReadProjectJson(json.data(), json.size(), PictureCoding::Block, out, limits));
}

TEST(ProjectFile, TheSoundIsABareFileNameOrDropped)
{
    const std::string f = Frame(Picture(FakePng("x")));
    struct Case
    {
        std::string sound;
        std::string kept;
    };
    // A name holding a slash, the names . and .., and one of 256 characters are dropped. A leading
    // dot alone is no reason to drop a name, so .hidden.wav stays.
    const Case cases[] = {
        {"song.wav", "song.wav"},    {"", ""},   {"../song.wav", ""}, {"/etc/passwd", ""},
        {"sounds/a.wav", ""},        {"..", ""}, {".", ""},           {".hidden.wav", ".hidden.wav"},
        {std::string(256, 'a'), ""},
    };
    for (const Case& c : cases)
    {
        ProjectRecord out;
        ProjectReadResult r = Read(Record("1", {f}, ",\"soundFile\":\"" + c.sound + "\""), out);
        ASSERT_TRUE(r) << c.sound << ": " << r.detail;
        EXPECT_EQ(out.soundFile, c.kept) << c.sound;
        // A dropped name gives one warning and the project still opens. A name that was empty from
        // the start lost nothing and gives none.
        EXPECT_EQ(r.warnings.size(), c.kept.empty() && !c.sound.empty() ? 1u : 0u) << c.sound;
        EXPECT_EQ(out.frames.size(), 1u);
    }
}

TEST(ProjectFile, AFileThatIsNoBlockFails)
{
    // Read as a little-endian prefix, the opening characters {"fr are 0x7266227B, a claim of about
    // 1.9 billion bytes.
    const std::string json = Record("1", {Frame(Picture(FakePng("x")))});
    ProjectRecord out;
    // Plain JSON read as a block: its first four characters make a prefix beyond the bound, one
    // no stream of its size inflates to: no project file (it was taken for a project too large).
    ProjectReadResult plain = ReadProjectFile(json.data(), json.size(), out);
    EXPECT_EQ(plain.error, ProjectError::NotABlock);
    EXPECT_NE(plain.detail.find("no project file"), std::string::npos) << plain.detail;
    // Here the prefix is a modest 4, so the size passes and the read has to fail on what follows,
    // which is no gzip stream.
    const uint8_t gif[] = {4, 0, 0, 0, 'G', 'I', 'F', '8'};
    EXPECT_EQ(ReadProjectFile(gif, sizeof(gif), out).error, ProjectError::NotABlock);
    std::vector<uint8_t> block;
    CompressBlock(json.data(), json.size(), block);
    // The same JSON opens once it is compressed into a block, so the failure above came from the
    // wrapping and not from the record.
    EXPECT_TRUE(ReadProjectFile(block.data(), block.size(), out));
}

// The preview reads only the frames it shows: their thumbnails (pictures where a frame has
// none) come out as the full reader gives them, while damage in a frame it does not show, or
// in the background, stays unread; damage in a shown frame fails it as the full read fails.
TEST(ProjectFile, ThePreviewReadsOnlyTheFramesItShows)
{
    const std::string good = Picture(FakePng("x"));
    // The picker is given the number of frames and returns indexes from 0. With one frame it
    // returns 0 twice, and the preview then holds that picture twice instead of merging the two.
    const auto firstAndLast = [](int32_t n) { return std::vector<int32_t>{0, n - 1}; };
    struct Case
    {
        const char* name;
        std::string json;
        ProjectError error;
        int32_t frameCount;
        std::vector<std::vector<uint8_t>> pngs;
    };
    // A shown picture that does not read fails the preview with BadPicture, whereas the full read
    // opens the project and lists the frame as damaged. In the case that declares 9 frames and
    // lists 2, the picker must be given 2, or its last index would point past the list.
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
        // A failed preview reports no frames and holds no pictures, even when the first shown
        // frame was good.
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
    // Indexes end at n - 1, so n is the first one outside the frames.
    const auto beyond = [](int32_t n) { return std::vector<int32_t>{n}; };
    EXPECT_EQ(ReadProjectPreviewFile(file.data(), file.size(), beyond, out).error, ProjectError::BadFrame);
    // The pictures of the successful read above must be gone after the failure.
    EXPECT_TRUE(out.pngs.empty());
    // Three bytes are too few even for the four-byte prefix.
    EXPECT_EQ(ReadProjectPreviewFile(file.data(), 3, firstAndLast, out).error, ProjectError::NotABlock);
}

// A long project streams from its file: frames come in batches (the progress after each), the
// pictures are those of a read from memory, and a damaged frame in a later batch keeps its text.
// Damage in the block beneath the text is told apart from damage in the text.
TEST(ProjectFile, AFileStreamsFromItsPathInBatchesWithItsProgress)
{
    ProjectRecord p;
    for (int i = 0; i < 150; ++i)
        p.frames.push_back({FakePng("frame" + std::to_string(i)), FakePng("thumb" + std::to_string(i % 7))});
    // Index 130 is reported as frame 131. It lies far enough into the list to show that a later
    // batch keeps the frame's place in the project and not its place in the batch.
    p.frames[130].image = {1, 2, 3};
    p.background = FakePng("paper");
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteProjectFile(p, file, 1));
    const std::string path = ::testing::TempDir() + "/stream-150-" + std::to_string(::getpid()) + ".kolvi";
    // Opening with wb empties the file first, so each case replaces the one before it. An ASSERT
    // in here ends only the lambda, not the test that calls it.
    auto write = [&](const std::vector<uint8_t>& bytes)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write(file);
    std::vector<std::pair<int64_t, int64_t>> reports;
    ProjectRecord fromPath, fromMemory;
    // No runner is passed, and the callback appends to reports without a lock.
    const ProjectReadResult r = ReadProjectFileAt(path, fromPath, kMaxProjectFrames, nullptr,
                                                  [&](int64_t done, int64_t total) {
                                                      reports.push_back({done, total});
                                                  });
    ASSERT_TRUE(r) << r.detail;
    ASSERT_TRUE(ReadProjectFile(file.data(), file.size(), fromMemory));
    ASSERT_EQ(fromPath.frames.size(), 150u);
    for (size_t i = 0; i < 150; ++i)
    {
        EXPECT_EQ(fromPath.frames[i].image, fromMemory.frames[i].image) << i;
        EXPECT_EQ(fromPath.frames[i].thumbnail, p.frames[i].thumbnail) << i;
    }
    EXPECT_EQ(fromPath.frames[2].image, p.frames[2].image);
    EXPECT_EQ(r.damagedFrames, (std::vector<int32_t>{131}));
    EXPECT_FALSE(fromPath.frames[130].storedImage.empty());
    EXPECT_EQ(fromPath.background, p.background);
    // At least three reports show that the frames did not come in one piece. The count done may
    // repeat but never fall, the total is 150 from the first report on, and the last report has to
    // reach it.
    ASSERT_GE(reports.size(), 3u);
    for (size_t k = 1; k < reports.size(); ++k)
        EXPECT_GE(reports[k].first, reports[k - 1].first);
    EXPECT_EQ(reports.front().second, 150);
    EXPECT_EQ(reports.back(), std::make_pair(int64_t(150), int64_t(150)));

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        ProjectError error;
    };
    // Each copy breaks one thing in a file that has just been read successfully, so the error can
    // come only from that change.
    std::vector<uint8_t> trailing = file;
    trailing.push_back(0);
    std::vector<uint8_t> longer = file; // the prefix claims a byte less than the stream holds
    longer[0] = uint8_t(longer[0] - 1);
    std::vector<uint8_t> crc = file; // the trailer's CRC broken
    // A gzip stream ends in 8 bytes, the CRC and then the length, 4 bytes each. The sixth byte
    // from the end is therefore in the CRC, and the compressed data before it stays as it was.
    crc[crc.size() - 6] ^= 0x55;
    // The text is cut before it is compressed, so the block is whole and passes its checks. What
    // breaks off is the JSON inside, and the error has to be NotJson and not NotABlock.
    const std::string cutText = WriteProjectJson(p, PictureCoding::Block, 1).substr(0, 5000);
    std::vector<uint8_t> cutJson;
    CompressBlock(cutText.data(), cutText.size(), cutJson);
    const Case cases[] = {
        {"cut", std::vector<uint8_t>(file.begin(), file.end() - 100), ProjectError::NotABlock},
        {"a byte after the stream", trailing, ProjectError::NotABlock},
        {"longer than its prefix", longer, ProjectError::NotABlock},
        {"a broken CRC", crc, ProjectError::NotABlock},
        {"a whole block of cut JSON", cutJson, ProjectError::NotJson},
    };
    for (const Case& c : cases)
    {
        write(c.bytes);
        ProjectRecord out;
        const ProjectReadResult bad = ReadProjectFileAt(path, out);
        EXPECT_EQ(bad.error, c.error) << c.name << ": " << bad.detail;
        EXPECT_TRUE(out.frames.empty()) << c.name;
        // Reading from a path and reading from memory must agree on the error, or the same file
        // would be explained differently depending on how it was opened.
        EXPECT_EQ(ReadProjectFile(c.bytes.data(), c.bytes.size(), out).error, c.error) << c.name;
    }
    std::remove(path.c_str());
    ProjectRecord out;
    // The file has just been removed. A missing file gives an error of its own, Unreadable, so
    // that it is not taken for a damaged one.
    const ProjectReadResult missing = ReadProjectFileAt(path, out);
    EXPECT_EQ(missing.error, ProjectError::Unreadable);
    EXPECT_NE(missing.detail.find("cannot be read"), std::string::npos) << missing.detail;
    // A FIFO in the file's place is refused at once (its open used to wait for a writer).
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const ProjectReadResult fifo = ReadProjectFileAt(path, out);
    // The path exists but holds no project, so the error is NotABlock, not the Unreadable of a
    // missing file.
    EXPECT_EQ(fifo.error, ProjectError::NotABlock);
    EXPECT_NE(fifo.detail.find("is not a regular file"), std::string::npos) << fifo.detail;
    std::remove(path.c_str());
}

// What a failed read tells the person first: a cut or garbled file is damaged, a missing one is
// not (it cannot be read), an oversized one is too large; the cause follows in the message.
TEST(ProjectFileTest, AFailedReadLeadsWithWhatItMeans)
{
    const std::string path = ::testing::TempDir() + "/meaning-" + std::to_string(::getpid()) + ".kolvi";
    auto write = [&](const std::string& bytes)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    ProjectRecord p;
    p.frames.push_back({FakePng("frame"), FakePng("thumb")});
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteProjectFile(p, file, 1));
    // Several cases below keep a pointer into this string, so it has to outlive them and stay
    // unchanged.
    const std::string damaged = "The project file is damaged and cannot be opened";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool exists;
        const char* meaning;
    };
    // The first four characters of the plain text read as a claim of about 544 million bytes,
    // which the ten bytes after them could not inflate to, so the file counts as damaged and not
    // as too large. An empty file does exist, so it too is damaged and not unreadable.
    const Case cases[] = {
        {"cut short", std::string(file.begin(), file.begin() + std::ptrdiff_t(file.size() / 2)), true, damaged.c_str()},
        {"text, not a project", "not a project\n", true, damaged.c_str()},
        {"empty", "", true, damaged.c_str()},
        {"missing", "", false, "The project file cannot be read"},
    };
    for (const Case& c : cases)
    {
        // The file of the case before is removed first, or the missing case would find it and read
        // it.
        std::remove(path.c_str());
        if (c.exists)
            write(c.bytes);
        ProjectRecord out;
        const ProjectReadResult r = ReadProjectFileAt(path, out);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(std::string(ReadFailureMeaning(r.error)), c.meaning) << c.name << ": " << r.detail;
    }
    // A prefix beyond the bound that the file could inflate to is a project too large.
    std::string big(size_t(600) << 10, 'x');
    // The claim is 600 MB from a file of 600 KB, a ratio of 1024 to 1. Deflate can reach about
    // 1032 to 1, so the size is possible. With a much shorter file the same claim would be
    // impossible and the file would count as damaged.
    const uint32_t claim = uint32_t(600) << 20;
    // The prefix is stored low byte first: 0x25800000 goes in as 00 00 80 25. The rest stays the
    // letter x, which is no gzip stream, so TooLarge has to be decided from the prefix and the
    // file's size before the stream is looked at.
    for (int i = 0; i < 4; ++i)
        big[size_t(i)] = char(uint8_t(claim >> (8 * i)));
    write(big);
    ProjectRecord out;
    const ProjectReadResult large = ReadProjectFileAt(path, out);
    EXPECT_EQ(large.error, ProjectError::TooLarge) << large.detail;
    EXPECT_EQ(ReadProjectFile(big.data(), big.size(), out).error, ProjectError::TooLarge);
    EXPECT_EQ(std::string(ReadFailureMeaning(large.error)), "The project is larger than the studio can open");
    std::remove(path.c_str());
    // Without an error there is nothing to tell, so the text is empty.
    EXPECT_EQ(std::string(ReadFailureMeaning(ProjectError::None)), "");
}
