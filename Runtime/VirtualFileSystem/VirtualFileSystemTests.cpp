/*
 * Exercises handler lookup, the local disk, the memory file system, the handler chain and the file
 * accessor. The VfsTest fixture creates the process-wide file system and a temporary folder for
 * tests on real files. No test here destroys that file system, so later tests see it as earlier
 * ones left it: each has to undo its mounts and restore the current directory. The memory file
 * system tests build an instance of their own and bind entries to it by hand.
 */
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/IFile.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/PositionedFileReader.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    class VfsTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Keeps an instance left by an earlier test, so running this before each test is
            // harmless.
            CreateFileSystem();
            ASSERT_TRUE(folder.IsValid());
        }
        std::string Path(const char* name) const { return dir + "/" + name; }
        void WriteFile(const char* name, const std::string& content)
        {
            FileAccessor f;
            // A failed assertion leaves this helper but not the calling test, which goes on
            // without the file.
            ASSERT_TRUE(f.Open(Path(name).c_str(), kFileModeWrite));
            uint64_t written = 0;
            f.Write(content.size(), content.data(), &written);
            f.Close();
        }
        // Must stay declared before dir: members are initialized in declaration order, and dir
        // reads its path from here.
        testsupport::TemporaryFolder folder{"vfs"};
        std::string dir = folder.Path();
    };

    TEST(FileError, ErrnoMapping)
    {
        // EPERM and EACCES share one code, and errors without a code of their own, such as a full
        // disk, end up as kFileErrorOther.
        const std::pair<int, FileError> cases[] = {
            {0, kFileErrorNone},
            {ENOENT, kFileErrorNotFound},
            {EEXIST, kFileErrorAlreadyExists},
            {EPERM, kFileErrorAccessDenied},
            {EACCES, kFileErrorAccessDenied},
            {EXDEV, kFileErrorCrossDevice},
            {EIO, kFileErrorOther},
            {ENOSPC, kFileErrorOther},
        };
        for (auto& c : cases)
            EXPECT_EQ(ErrnoToFileError(c.first), c.second) << c.first;
    }

    TEST_F(VfsTest, HandlerResolutionAndMounting)
    {
        VirtualFileSystem& fs = *GetFileSystem();
        FileSystemHandler* local = &fs.GetLocalFileSystem();
        EXPECT_EQ(fs.GetHandlerForPath("res:icon"), local);
        // The built-in memory file system is not in the mounted list, so even its own prefix falls
        // through to the default handler.
        EXPECT_EQ(fs.GetHandlerForPath("mem:/a"), local);

        // Both claim the same prefix, so nothing but the mount order can decide between them.
        MemoryFileSystem first("x:/");
        MemoryFileSystem second("x:/");
        EXPECT_TRUE(fs.MountHandler(&first));
        EXPECT_FALSE(fs.MountHandler(&first));
        EXPECT_FALSE(fs.MountHandler(nullptr));
        EXPECT_TRUE(fs.MountHandler(&second));
        EXPECT_EQ(fs.GetHandlerForPath("x:/file"), &second);
        EXPECT_TRUE(fs.UnmountHandler(&second));
        EXPECT_EQ(fs.GetHandlerForPath("x:/file"), &first);
        // Both handlers are locals of this test while the file system lives on with plain
        // pointers, so they have to be unmounted before the test returns.
        EXPECT_TRUE(fs.UnmountHandler(&first));
        EXPECT_FALSE(fs.UnmountHandler(&first));
        // Fails on the missing file before a chain is made, so the disk stays the default handler
        // for the tests that follow.
        EXPECT_FALSE(fs.MountPlayerDataArchive(dir.c_str(), Path("missing.kolvi3d").c_str()));
    }

    TEST_F(VfsTest, EntryPathRulesAndUnboundForwarders)
    {
        FileSystemEntry slashes("a\\b\\c");
        EXPECT_STREQ(slashes.path, "a/b/c");
        // An overlong path is cut, not refused: 1039 of the 2000 characters remain, which makes
        // 1040 bytes with the terminating zero.
        std::string longPath(2000, 'p');
        FileSystemEntry cut(longPath.c_str());
        EXPECT_EQ(strlen(cut.path), 1039u);

        // Without a path there is no handler, and each call has to answer false or 0 instead of
        // going through a null pointer.
        FileSystemEntry unbound;
        EXPECT_FALSE(unbound.Exists());
        EXPECT_FALSE(unbound.IsDirectory());
        EXPECT_FALSE(unbound.CreateDirectory());
        EXPECT_FALSE(unbound.Delete(true));
        EXPECT_EQ(unbound.Size(), 0u);
        // Closing an accessor that was never opened counts as success.
        FileAccessor never;
        EXPECT_TRUE(never.Close());
    }

    TEST_F(VfsTest, LocalOpenModesAndErrors)
    {
        FileAccessor missing;
        EXPECT_FALSE(missing.Open(Path("none/x").c_str(), kFileModeRead));
        EXPECT_EQ(missing.GetEntry().lastError, kFileErrorNotFound);

        {
            // The scope closes the file through the destructor, so the five bytes are in place
            // before the next open.
            FileAccessor rw;
            ASSERT_TRUE(rw.Open(Path("created").c_str(), kFileModeReadWrite)); // mode 2 creates a missing file
            uint64_t n = 0;
            rw.Write(5, "hello", &n);
        }
        {
            FileAccessor append;
            ASSERT_TRUE(append.Open(Path("created").c_str(), kFileModeAppend));
            // Append mode starts at the end, right after the 5 bytes of "hello".
            EXPECT_EQ(append.Position(), 5);
        }
        FileAccessor reader;
        ASSERT_TRUE(reader.Open(Path("created").c_str(), kFileModeRead));
        char buffer[16];
        uint64_t read = 0;
        // A short read is a success here. It also leaves the position behind the last byte read,
        // so the plain Read below starts at 5 and finds nothing.
        EXPECT_TRUE(reader.ReadAt(0, 16, buffer, &read));
        EXPECT_EQ(read, 5u);
        errno = EACCES; // left by an earlier call: reaching the end is no error of this file
        EXPECT_FALSE(reader.Read(16, buffer, &read)); // at the end
        EXPECT_EQ(read, 0u);
        EXPECT_EQ(reader.GetEntry().lastError, kFileErrorNone);

        FileSystemEntry sub(Path("sub").c_str());
        EXPECT_TRUE(sub.CreateDirectory());
        EXPECT_FALSE(sub.CreateDirectory());
        EXPECT_EQ(sub.lastError, kFileErrorAlreadyExists);
        // Unlike the entry's own call above, this helper takes an existing directory as success;
        // it does not create missing parents, though.
        EXPECT_TRUE(CreateDirectoryAtPath(Path("sub").c_str()));
        EXPECT_FALSE(CreateDirectoryAtPath(Path("no/parent").c_str()));
        EXPECT_TRUE(IsDirectoryCreated(Path("sub").c_str()));
        EXPECT_FALSE(IsFileCreated(Path("sub").c_str()));
        EXPECT_TRUE(IsFileCreated(Path("created").c_str()));
    }

    TEST_F(VfsTest, LocalPathQueries)
    {
        LocalFileSystemPosix& local = GetFileSystem()->GetLocalFileSystem();
        const std::pair<const char*, const char*> last[] = {
            {"a/b/c.txt", "c.txt"}, {"a\\b\\c", "c"}, {"plain", "plain"}};
        for (auto& c : last)
        {
            FileSystemEntry e(c.first);
            strcpy(e.path, c.first); // keep the backslashes for this query
            EXPECT_STREQ(local.GetLastPathComponent(e), c.second) << c.first;
        }
        // The trailing slash does not count as an empty last component, so the parent is "first"
        // and not "first/second".
        FileSystemEntry twoParts("first/second/");
        core::string parent;
        EXPECT_TRUE(local.GetParentDirectory(twoParts, parent));
        EXPECT_STREQ(parent.c_str(), "first");
        // A single component has no parent to report, so the answer is false.
        FileSystemEntry single("single");
        EXPECT_FALSE(local.GetParentDirectory(single, parent));

        // The current directory is shared by the whole process, so the previous value is put back
        // right after the check.
        core::string previous = GetFileSystem()->SetCurrentDirectory("/base/dir");
        EXPECT_STREQ(local.ToAbsolutePath("rel/x").c_str(), "/base/dir/rel/x");
        GetFileSystem()->SetCurrentDirectory(previous.c_str());
        const char* home = getenv("HOME");
        // The tilde case needs a home folder to compare with, so it is skipped where HOME is unset
        // or empty.
        if (home && home[0])
        {
            EXPECT_EQ(std::string(local.ToAbsolutePath("~/x").c_str()), std::string(home) + "/x");
        }
    }

    TEST_F(VfsTest, LocalEnumerateFlagsAndDelete)
    {
        FileSystemEntry(Path("CVS").c_str()).CreateDirectory();
        FileSystemEntry(Path("d.TMP").c_str()).CreateDirectory();
        WriteFile("backup~", "x");
        WriteFile(".hidden", "x");
        WriteFile("old.TMP", "x");
        WriteFile("keep", "x");
        // Collects the last path components into a set, so the comparison does not depend on the
        // order in which the disk lists them.
        auto names = [&](uint32_t flags)
        {
            DirectoryItemList items;
            GetFileSystem()->Enumerate(dir.c_str(), items, false, flags);
            std::set<std::string> out;
            for (auto& i : items)
                out.insert(strrchr(i.path, '/') + 1);
            return out;
        };
        // This flag drops CVS, the name ending in a tilde and the name starting with a dot; the
        // .TMP names are not its concern.
        EXPECT_EQ(names(kEnumerateSkipIgnoredNames), (std::set<std::string>{"d.TMP", "old.TMP", "keep"}));
        // The temporary-file filter looks at files: old.TMP goes, while d.TMP stays because it is
        // a directory.
        EXPECT_EQ(names(kEnumerateSkipTempFiles),
                  (std::set<std::string>{"CVS", "d.TMP", "backup~", ".hidden", "keep"}));

        FileSystemEntry tree(Path("tree").c_str());
        tree.CreateDirectory();
        WriteFile("tree/leaf", "x");
        // A plain delete must refuse a folder with content and leave it in place; the recursive
        // one removes it with its leaf.
        EXPECT_FALSE(tree.Delete(false));
        EXPECT_TRUE(tree.Exists());
        EXPECT_TRUE(tree.Delete(true));
        EXPECT_FALSE(tree.Exists());
    }

    TEST_F(VfsTest, LocalLockAndCopy)
    {
        WriteFile("locked", "data");
        FileSystemEntry holder(Path("locked").c_str());
        ASSERT_TRUE(holder.handler->Lock(holder, kFileLockExclusive));
        // A second entry for the same path stands for another user of the file: it must fail to
        // lock it, yet see that it is locked.
        FileSystemEntry other(Path("locked").c_str());
        EXPECT_FALSE(other.handler->Lock(other, kFileLockExclusive));
        // The refused lock must not leave an open file behind in the entry.
        EXPECT_EQ(other.fileData, nullptr);
        EXPECT_TRUE(other.IsLocked());
        EXPECT_TRUE(holder.handler->Lock(holder, kFileLockRelease));
        // Asked through the other entry, so the release is seen from outside the holder.
        EXPECT_FALSE(other.IsLocked());

        // An empty source is the edge case of a copy that has no bytes to move but must still
        // create the target.
        WriteFile("empty", "");
        // Set by chmod, which ignores the umask, to a mode unlike the usual default: a copy
        // created as 0666 under a umask of 022 would show 0644 and fail below.
        chmod(Path("empty").c_str(), 0640);
        FileSystemEntry from(Path("empty").c_str());
        FileSystemEntry to(Path("copy").c_str());
        ASSERT_TRUE(from.handler->Copy(from, to));
        struct stat st;
        ASSERT_EQ(stat(Path("copy").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }

    TEST(MemoryFileData, MultiBlockSparseWriteAndSingleBlockOutsideMemory)
    {
        MultiBlocksMemoryFileData* data = KOLVI_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
        uint8_t one = 7;
        // With blocks of 8192 bytes, offset 20000 lies in block 2, which spans 16384 to 24575. So
        // three blocks are counted, the size is 20001, and the two skipped blocks take no memory.
        EXPECT_EQ(data->Write(20000, 1, &one), 1u);
        EXPECT_EQ(data->Size(), 20001u);
        ASSERT_EQ(data->GetBlockCount(), 3u);
        EXPECT_FALSE(data->IsBlockAllocated(0));
        EXPECT_FALSE(data->IsBlockAllocated(1));
        EXPECT_TRUE(data->IsBlockAllocated(2));
        // Starts at 1, so a read that left the buffer alone would not pass for the zero an
        // unallocated block has to deliver.
        uint8_t probe = 1;
        EXPECT_EQ(data->Read(0, 1, &probe), 1u);
        EXPECT_EQ(probe, 0);
        data->Release();

        uint8_t outside[100] = {};
        SingleBlockMemoryFileData* single =
            KOLVI_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, outside, 100, false);
        uint8_t payload[50];
        memset(payload, 9, sizeof(payload));
        // The block lies over a fixed array of 100 bytes and cannot grow: from offset 80 there is
        // room for 20 of the 50 bytes, and the count returned says so.
        EXPECT_EQ(single->Write(80, 50, payload), 20u);
        EXPECT_EQ(outside[99], 9);
        single->Release();
    }

    TEST(MemoryFile, SeekAndReadAtTheEnd)
    {
        MemoryFile file(kMemFile, nullptr, kFileModeReadWrite);
        uint8_t bytes[100] = {};
        uint64_t n = 0;
        file.Write(100, bytes, &n);
        // The offset counts backwards from the end, 100 - 10 = 90, whereas lseek would add it.
        EXPECT_TRUE(file.Seek(10, kFileOriginEnd));
        EXPECT_EQ(file.Position(), 90);
        // Position 100 is the end and can be read with a count of 0; position 101 is past it and
        // is refused by Seek and ReadAt alike.
        EXPECT_FALSE(file.Seek(101, kFileOriginBegin));
        EXPECT_TRUE(file.ReadAt(100, 1, bytes, &n));
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(file.ReadAt(101, 1, bytes, &n));
    }

    TEST(MemoryFileSystem, NodesLocksAndCopyOnWrite)
    {
        MemoryFileSystem fs("mem:/");
        FileSystemEntry entry;
        // This instance is not mounted, so no lookup by path would find it; the path is copied in
        // and InitEntry ties the entry to it.
        auto bind = [&](FileSystemEntry& e, const char* path)
        {
            strcpy(e.path, path);
            fs.InitEntry(e);
        };
        auto write = [&](const char* path, const char* text)
        {
            FileSystemEntry e;
            bind(e, path);
            ASSERT_TRUE(fs.Open(e, kFileModeWrite, 0));
            uint64_t n = 0;
            fs.Write(e, strlen(text), text, &n);
            fs.Close(e);
        };
        // Answers "<closed>" when the open is refused, be it for a missing file or one open for
        // writing, so a single comparison covers content and refusal. Reads at most 64 bytes,
        // enough for the texts used here.
        auto read = [&](const char* path)
        {
            FileSystemEntry e;
            bind(e, path);
            std::string out;
            if (!fs.Open(e, kFileModeRead, 0))
                return std::string("<closed>");
            char buffer[64];
            uint64_t n = 0;
            fs.Read(e, sizeof(buffer), buffer, &n);
            fs.Close(e);
            return std::string(buffer, n);
        };

        FileSystemEntry folder;
        bind(folder, "mem:/Folder");
        EXPECT_TRUE(fs.CreateDirectory(folder));
        EXPECT_FALSE(fs.CreateDirectory(folder));
        EXPECT_EQ(folder.lastError, kFileErrorAlreadyExists);
        write("mem:/Folder/File.TXT", "abc");
        // Read with another spelling than it was written with, while the enumeration below has to
        // give back the original one.
        EXPECT_EQ(read("mem:/folder/file.txt"), "abc");

        DirectoryItemList items;
        uint64_t total = 0;
        fs.Enumerate(folder, items, false, total, 0);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_STREQ(items[0].path, "mem:/Folder/File.TXT");

        EXPECT_FALSE(fs.Delete(folder, false));
        EXPECT_EQ(read("mem:/Folder/File.TXT"), "abc");

        FileSystemEntry a, b;
        bind(a, "mem:/Folder/File.TXT");
        bind(b, "mem:/copy");
        // Each side is written in turn after the copy, and the other must keep its text, so
        // sharing data between the two nodes may never show.
        ASSERT_TRUE(fs.Copy(a, b));
        write("mem:/copy", "changed");
        EXPECT_EQ(read("mem:/Folder/File.TXT"), "abc");
        write("mem:/Folder/File.TXT", "again");
        EXPECT_EQ(read("mem:/copy"), "changed");

        FileSystemEntry writer;
        bind(writer, "mem:/copy");
        ASSERT_TRUE(fs.Open(writer, kFileModeWrite, 0));
        // Refused because of the writer above, although the file exists and has content.
        EXPECT_EQ(read("mem:/copy"), "<closed>");
        fs.Close(writer);
        // The refusal works in one direction: a reader that is still open does not keep a writer
        // out.
        FileSystemEntry reader;
        bind(reader, "mem:/copy");
        ASSERT_TRUE(fs.Open(reader, kFileModeRead, 0));
        FileSystemEntry writer2;
        bind(writer2, "mem:/copy");
        EXPECT_TRUE(fs.Open(writer2, kFileModeWrite, 0));
        fs.Close(writer2);
        fs.Close(reader);

        // The recursive delete takes the file with its folder, so opening it fails afterwards.
        EXPECT_TRUE(fs.Delete(folder, true));
        EXPECT_EQ(read("mem:/Folder/File.TXT"), "<closed>");
    }

    TEST(MemoryFileSystem, MoveRefusesAFileOpenForWritingAndMovesItOnceClosed)
    {
        MemoryFileSystem fs("mem:/");
        FileSystemEntry writer, from, to;
        // Two entries for one path: the move goes through the one that has nothing open, so the
        // refusal has to come from the state of the node they share.
        for (FileSystemEntry* e : {&writer, &from})
        {
            strcpy(e->path, "mem:/Draft.txt");
            fs.InitEntry(*e);
        }
        strcpy(to.path, "mem:/Final.txt");
        fs.InitEntry(to);

        ASSERT_TRUE(fs.Open(writer, kFileModeWrite, 0));
        uint64_t n = 0;
        fs.Write(writer, 3, "abc", &n);
        EXPECT_FALSE(fs.Move(from, to));
        // A refused move changes nothing: the source is still there and no target has appeared.
        EXPECT_TRUE(fs.Exists(from));
        EXPECT_FALSE(fs.Exists(to));
        EXPECT_TRUE(fs.IsLocked(from));

        fs.Close(writer);
        ASSERT_TRUE(fs.Move(from, to));
        EXPECT_FALSE(fs.Exists(from));
        // The 3 bytes written before the refused move arrive under the new name.
        EXPECT_EQ(fs.Size(to), 3u);
        DirectoryItemList items;
        uint64_t total = 0;
        FileSystemEntry root;
        strcpy(root.path, "mem:/");
        fs.InitEntry(root);
        fs.Enumerate(root, items, false, total, 0);
        // A single item shows that the old key left no node behind, and its path shows that the
        // stored spelling moved along.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_STREQ(items[0].path, "mem:/Final.txt");
    }

    TEST(FileAccessor, ClosesItsFileOnceWhetherClosedByHandOrByItsDestructor)
    {
        // Counts the closes that reach the handler, which an accessor's own return value cannot
        // tell.
        struct CountingMemoryFileSystem : MemoryFileSystem
        {
            using MemoryFileSystem::MemoryFileSystem;
            bool Close(FileSystemEntry& entry) override
            {
                ++closes;
                return MemoryFileSystem::Close(entry);
            }
            int closes = 0;
        };
        for (bool byHand : {true, false})
        {
            SCOPED_TRACE(byHand ? "closed by hand" : "closed by the destructor");
            CountingMemoryFileSystem fs("mem:/");
            FileSystemEntry entry;
            strcpy(entry.path, "mem:/a.txt");
            fs.InitEntry(entry);
            {
                // The inner scope ends the accessor before the count is checked. By hand, the
                // first Close counts 1 and the second Close and the destructor add none; otherwise
                // the destructor supplies the 1.
                FileAccessor file;
                ASSERT_TRUE(file.Open(entry, kFileModeWrite));
                if (byHand)
                {
                    EXPECT_TRUE(file.Close());
                    EXPECT_FALSE(file.IsOpenFlagSet());
                    EXPECT_TRUE(file.Close()) << "closing a closed file does nothing";
                }
            }
            EXPECT_EQ(fs.closes, 1);
        }
    }

    TEST(IFileAdapter, WritesThroughAndServesOneCycle)
    {
        // This test has no fixture, so it makes sure of the file system itself.
        CreateFileSystem();
        // Not freed in this test: the block is handed over when the entry is made.
        uint8_t* bytes = static_cast<uint8_t*>(KOLVI_MALLOC(kMemFile, 8));
        memset(bytes, 0, 8);
        FileSystemEntry entry;
        CreateMemoryFileEntry(entry, kMemFile, kFileModeReadWrite, bytes, 8, true);
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFileModeReadWrite));
        uint64_t n = 0;
        EXPECT_TRUE(accessor.WriteAt(4, 2, "xy", &n));
        char back[2];
        EXPECT_TRUE(accessor.ReadAt(4, 2, back, &n));
        EXPECT_EQ(std::string(back, 2), "xy");
        EXPECT_TRUE(accessor.Close());
        // Closing clears the accessor in the entry, so such an entry serves one open and close.
        EXPECT_EQ(accessor.GetEntry().accessor, nullptr);
    }

    TEST_F(VfsTest, ChainAsksTheArchiveFirstThenTheDisk)
    {
        MemoryFileSystem archive("");
        HandlerChain chain;
        // Added in the same order as MountPlayerDataArchive uses: disk first, archive last. The
        // archive holds no "ondisk", so each query has to move on to the disk.
        chain.Add(&GetFileSystem()->GetLocalFileSystem());
        chain.Add(&archive);
        WriteFile("ondisk", "disk");
        FileSystemEntry e;
        strcpy(e.path, Path("ondisk").c_str());
        chain.InitEntry(e);
        EXPECT_TRUE(chain.Exists(e));
        EXPECT_FALSE(chain.IsDirectory(e));
        // Four bytes, the length of "disk", so the answer comes from the real file.
        EXPECT_EQ(chain.Size(e), 4u);
        EXPECT_TRUE(chain.Open(e, kFileModeRead, 0));
        // Opening rebinds the entry from the chain to the handler that had the file, so later
        // calls on it skip the chain.
        EXPECT_EQ(e.handler, &GetFileSystem()->GetLocalFileSystem());
        e.accessor->Close(e);
    }

    // A FIFO in a file's place (no writer at the other end) used to block the open for ever;
    // each reader now answers at once: the file system's read open with an empty file, the
    // positioned reader with a refusal, like any path that is no regular file.
    TEST(LocalFileSystem, AFifoInAFilesPlaceDoesNotBlockTheReaders)
    {
        CreateFileSystem();
        testsupport::TemporaryFolder folder("vfs-fifo");
        const std::string fifo = folder.PathOf("level0");
        // The FIFO has no writer, the case in which a plain blocking open for reading would wait.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

        FileAccessor reader;
        ASSERT_TRUE(reader.Open(fifo.c_str(), kFileModeRead));
        char buffer[16];
        uint64_t read = 0;
        reader.Read(sizeof buffer, buffer, &read);
        // With no writer, a read from a FIFO reports the end at once, which looks the same as an
        // empty file.
        EXPECT_EQ(read, 0u);
        reader.Close();

        PositionedFileReader positioned;
        // Here the open itself succeeds and the file type check refuses it, closing the descriptor
        // again, so IsOpen must be false as well.
        EXPECT_FALSE(positioned.Open(fifo.c_str()));
        EXPECT_FALSE(positioned.IsOpen());
    }

} // namespace
