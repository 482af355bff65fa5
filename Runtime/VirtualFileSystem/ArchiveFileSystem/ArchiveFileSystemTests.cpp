/*
 * Checks the archive file system against real archives written into the fixture's folder, covering
 * path look-up, overlapping keys, seek limits, listing, physical locations, threads and the player
 * data mount. The fixture helpers write an archive, bind a path to an entry and then read or list
 * through the public calls. Apart from the last test, each builds its own ArchiveFileSystem and
 * calls it directly. The last one goes through the global file system, which it recreates before
 * and after so that no mount leaks into other tests.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

using namespace ArchiveTest;

namespace
{
    class ArchiveFileSystemTest : public ArchiveFixture
    {
      protected:
        // Returns the path of the written archive, ready for Mount. The small block size of 16384
        // bytes lets larger nodes span several blocks.
        std::string WriteArchive(const std::string& name, const std::vector<ArchiveWriterNode>& nodes,
                                 uint32_t compression = 2)
        {
            ArchiveWriterOptions options;
            options.blockCompression = compression;
            options.blockSize = 16 * 1024;
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(WriteKolviFSArchive(nodes, options, bytes));
            return Write(name, bytes);
        }
        // InitEntry only attaches the handler, so the entry is not open: path queries work on it,
        // while Read or Close fail until Open succeeds.
        static FileSystemEntry Bind(ArchiveFileSystem& fs, const std::string& path)
        {
            FileSystemEntry entry;
            strcpy(entry.path, path.c_str());
            fs.InitEntry(entry);
            return entry;
        }
        static std::vector<uint8_t> ReadNode(ArchiveFileSystem& fs, const std::string& path)
        {
            FileSystemEntry entry = Bind(fs, path);
            // A single 0xEE byte stands for a failed open, which keeps it distinct from an empty
            // node, whose result is an empty vector. Test data compared with this result must not
            // be that one byte.
            if (!fs.Open(entry, kFileModeRead, 0))
                return {0xEE};
            std::vector<uint8_t> bytes(fs.Size(entry));
            uint64_t got = 0;
            // An empty node is opened and closed but not read; got stays 0 and still equals the
            // size.
            if (!bytes.empty())
            {
                EXPECT_TRUE(fs.Read(entry, bytes.size(), bytes.data(), &got));
            }
            EXPECT_EQ(got, bytes.size());
            EXPECT_TRUE(fs.Close(entry));
            return bytes;
        }
        // Directories get a trailing '/' in the result, so one string comparison checks the path,
        // the order and the kind of each item. Pass outOk to tell a failed listing from an empty
        // one.
        static std::vector<std::string> List(ArchiveFileSystem& fs, const std::string& path, bool recursive,
                                             uint32_t flags, bool* outOk = nullptr)
        {
            FileSystemEntry entry = Bind(fs, path);
            DirectoryItemList items;
            uint64_t total = 0;
            bool ok = fs.Enumerate(entry, items, recursive, total, flags);
            if (outOk)
                *outOk = ok;
            std::vector<std::string> names;
            for (const DirectoryItem& item : items)
                names.push_back(std::string(item.path) + (item.isDirectory ? "/" : ""));
            return names;
        }
    };

    TEST_F(ArchiveFileSystemTest, PathsNameNodesThroughTheMountPointOrTheArchiveFolder)
    {
        const std::vector<ArchiveWriterNode> nodes = SampleNodes();
        const std::string archive = WriteArchive("main.bundle", nodes);
        // The mount point is given with a trailing '/' to show that it is dropped.
        ArchiveFileSystem fs(kMemFile, (dir + "/").c_str());
        EXPECT_EQ(std::string(fs.GetMountPoint().c_str()), dir);
        EXPECT_STREQ(fs.GetName(), "Archive");
        ASSERT_TRUE(fs.Mount(archive.c_str()));
        // The same path again is refused without disturbing the first mount, as the reads below
        // confirm.
        EXPECT_FALSE(fs.Mount(archive.c_str()));
        EXPECT_FALSE(fs.Mount(Path("missing.bundle").c_str()));

        // Absolute, bare and slash-led spellings all reduce to the key "level0".
        EXPECT_EQ(ReadNode(fs, dir + "/level0"), nodes[1].data);
        EXPECT_EQ(ReadNode(fs, "level0"), nodes[1].data);
        EXPECT_EQ(ReadNode(fs, "/level0"), nodes[1].data);
        EXPECT_EQ(ReadNode(fs, dir + "/Resources/unity_extra.resource"), nodes[2].data);
        EXPECT_EQ(ReadNode(fs, dir + "/globalgamemanagers"), nodes[0].data);
        EXPECT_EQ(ReadNode(fs, dir + "/empty"), std::vector<uint8_t>());

        // Only the mount point is removed, leaving "x/level0", which is no key; the last component
        // alone does not find a node. The failed open leaves lastError at 0.
        FileSystemEntry other = Bind(fs, dir + "/x/level0");
        EXPECT_FALSE(fs.Exists(other));
        EXPECT_FALSE(fs.Open(other, kFileModeRead, 0));
        EXPECT_EQ(other.lastError, 0);

        EXPECT_TRUE(fs.HandlesPath((dir + "/anything").c_str()));
        EXPECT_FALSE(fs.HandlesPath("/elsewhere/level0"));
        EXPECT_EQ(std::string(fs.ToAbsolutePath("level0").c_str()), dir + "/level0");

        FileSystemEntry level0 = Bind(fs, dir + "/level0");
        EXPECT_TRUE(fs.Exists(level0));
        EXPECT_FALSE(fs.IsDirectory(level0));
        // The entry is not open, so the size comes from the node found by path.
        EXPECT_EQ(fs.Size(level0), 5u);
        EXPECT_STREQ(fs.GetLastPathComponent(level0), level0.path);
        core::string parent;
        // The parent of a top-level node is the mount point, which has no node, so the call
        // returns false yet still fills in the path.
        EXPECT_FALSE(fs.GetParentDirectory(level0, parent));
        EXPECT_EQ(std::string(parent.c_str()), dir);

        // Writes and modifying operations are refused.
        level0.lastError = 42;
        EXPECT_FALSE(fs.Open(level0, kFileModeWrite, 0));
        EXPECT_EQ(level0.lastError, 42);
        EXPECT_FALSE(fs.Delete(level0, false));
        EXPECT_FALSE(fs.CreateFile(level0));
        // The entry was never opened successfully, so there is nothing to close.
        EXPECT_FALSE(fs.Close(level0));

        // An empty mount point is a prefix of any path, even with no archive mounted.
        ArchiveFileSystem everything(kMemFile, "");
        EXPECT_TRUE(everything.HandlesPath("/any/path"));
        EXPECT_TRUE(everything.HandlesPath("relative"));
    }

    TEST_F(ArchiveFileSystemTest, LaterArchiveServesASharedKeyAndPrefixesAreJoinedAsIs)
    {
        const std::string a = WriteArchive("a.bundle", {{"shared", {1, 2, 3}, 0}, {"onlya", {9}, 0}});
        const std::string b = WriteArchive("b.bundle", {{"shared", {4, 5}, 0}});
        ArchiveFileSystem fs(kMemFile, dir.c_str());
        ASSERT_TRUE(fs.Mount(a.c_str()));
        ASSERT_TRUE(fs.Mount(b.c_str()));
        ASSERT_TRUE(fs.Mount(WriteArchive("c.bundle", {{"file", {7}, 0}}).c_str(), "pre-"));
        // Both archives hold "shared"; the bytes come from b, mounted second, while "onlya" still
        // comes from a.
        EXPECT_EQ(ReadNode(fs, "shared"), (std::vector<uint8_t>{4, 5}));
        EXPECT_EQ(ReadNode(fs, "onlya"), (std::vector<uint8_t>{9}));
        EXPECT_EQ(ReadNode(fs, "pre-file"), (std::vector<uint8_t>{7}));
        // The prefix is part of the key, so the bare node path is not found and ReadNode gives its
        // failure byte.
        EXPECT_EQ(ReadNode(fs, "file"), (std::vector<uint8_t>{0xEE}));
    }

    TEST_F(ArchiveFileSystemTest, SeekAndReadAtTheEdgesOfANode)
    {
        const std::vector<ArchiveWriterNode> nodes = {{"first", SampleBytes(100, 1), 0},
                                                      {"last", SampleBytes(50, 2), 0}};
        ArchiveFileSystem fs(kMemFile, dir.c_str());
        ASSERT_TRUE(fs.Mount(WriteArchive("edges.bundle", nodes).c_str()));
        FileSystemEntry entry = Bind(fs, "first");
        ASSERT_TRUE(fs.Open(entry, kFileModeRead, 0));
        // From the end, the offset counts backwards: with 100 bytes, 1 gives position 99, and 0
        // would give 100, which is refused. From the beginning, 100 and -1 are refused too, so a
        // seek can reach 0 to 99.
        EXPECT_FALSE(fs.Seek(entry, 0, kFileOriginEnd));
        EXPECT_TRUE(fs.Seek(entry, 1, kFileOriginEnd));
        EXPECT_EQ(fs.Position(entry), 99);
        EXPECT_FALSE(fs.Seek(entry, 100, kFileOriginBegin));
        EXPECT_FALSE(fs.Seek(entry, -1, kFileOriginBegin));
        EXPECT_FALSE(fs.Seek(entry, 0, 7));
        // The refused seeks, including the one with an unknown origin, left the position where it
        // was.
        EXPECT_EQ(fs.Position(entry), 99);
        ASSERT_TRUE(fs.Seek(entry, 99, kFileOriginBegin));
        uint8_t buffer[16];
        uint64_t got = 7;
        // Sixteen bytes are asked for at position 99 and one is left, so the read succeeds with a
        // count of 1. Reading moves the position to 100, a place Seek itself refuses.
        EXPECT_TRUE(fs.Read(entry, sizeof(buffer), buffer, &got));
        EXPECT_EQ(got, 1u);
        EXPECT_EQ(buffer[0], nodes[0].data[99]);
        EXPECT_EQ(fs.Position(entry), 100);
        // Counted from the current position: 100 - 10 = 90.
        EXPECT_TRUE(fs.Seek(entry, -10, kFileOriginCurrent));
        EXPECT_EQ(fs.Position(entry), 90);
        // At exactly the size: 0 bytes, while later nodes hold that offset.
        EXPECT_TRUE(fs.ReadAt(entry, 100, 4, buffer, &got));
        EXPECT_EQ(got, 0u);
        // One past the size is an error rather than an empty read; the count is still set to 0.
        EXPECT_FALSE(fs.ReadAt(entry, 101, 4, buffer, &got));
        EXPECT_EQ(got, 0u);
        EXPECT_FALSE(fs.Write(entry, 1, buffer, &got));
        EXPECT_FALSE(fs.SetLength(entry, 1));
        EXPECT_TRUE(fs.Close(entry));
        EXPECT_EQ(entry.fileData, nullptr);

        FileSystemEntry last = Bind(fs, "last");
        ASSERT_TRUE(fs.Open(last, kFileModeRead, 0));
        EXPECT_FALSE(fs.ReadAt(last, 50, 4, buffer, &got)); // no block holds the end of the data
        EXPECT_TRUE(fs.ReadAt(last, 10, 4, buffer, &got));
        EXPECT_EQ(got, 4u);
        // ReadAt moves the position as well: 10 + 4 = 14.
        EXPECT_EQ(fs.Position(last), 14);
        EXPECT_TRUE(fs.Close(last));
    }

    TEST_F(ArchiveFileSystemTest, EnumerateListsChildrenInKeyOrder)
    {
        ArchiveFileSystem fs(kMemFile, dir.c_str());
        // The nodes are given out of order, and the lists below come back sorted by byte: '.'
        // before 'C' before 'a'. "dir-x" sorts between "dir" and "dir/.hidden", so it checks that
        // a sibling neither appears in the list of "dir" nor ends it early.
        ASSERT_TRUE(fs.Mount(WriteArchive("tree.bundle", {{"dir", {}, 1},
                                                          {"dir/a", {}, 1},
                                                          {"dir/a/b", {1}, 0},
                                                          {"dir/.hidden", {1}, 0},
                                                          {"dir/CVS", {}, 1},
                                                          {"dir/x.TMP", {1}, 0},
                                                          {"dir/backup~", {1}, 0},
                                                          {"dir-x", {1}, 0},
                                                          {"top", {1}, 0}})
                                 .c_str()));
        using V = std::vector<std::string>;
        EXPECT_EQ(List(fs, "dir", false, 0), (V{"dir/.hidden", "dir/CVS/", "dir/a/", "dir/backup~", "dir/x.TMP"}));
        // The trailing '/' names the same directory, and the recursive listing adds "dir/a/b".
        EXPECT_EQ(List(fs, "dir/", true, 0),
                  (V{"dir/.hidden", "dir/CVS/", "dir/a/", "dir/a/b", "dir/backup~", "dir/x.TMP"}));
        // The next four calls each set one flag. This one leaves out the directories, and the one
        // after it leaves out the files.
        EXPECT_EQ(List(fs, "dir", false, 0x10), (V{"dir/.hidden", "dir/backup~", "dir/x.TMP"}));
        EXPECT_EQ(List(fs, "dir", false, 0x08), (V{"dir/CVS/", "dir/a/"}));
        // Drops the dotted name, the name ending in '~' and "CVS", which is matched regardless of
        // case.
        EXPECT_EQ(List(fs, "dir", false, 0x20), (V{"dir/a/", "dir/x.TMP"}));
        // Drops only "dir/x.TMP"; the suffix comparison ignores case.
        EXPECT_EQ(List(fs, "dir", false, 0x40), (V{"dir/.hidden", "dir/CVS/", "dir/a/", "dir/backup~"}));
        EXPECT_EQ(List(fs, "", false, 0), (V{"dir/", "dir-x", "top"}));
        // Asked with an absolute path, the listing answers with absolute paths built on the
        // archive's folder.
        EXPECT_EQ(List(fs, dir + "/dir/a", false, 0), (V{dir + "/dir/a/b"}));
        bool ok = true;
        // A file has a node but no descendants, so listing it succeeds with no items. An unknown
        // path fails instead.
        EXPECT_TRUE(List(fs, "dir/a/b", false, 0, &ok).empty());
        EXPECT_TRUE(ok);
        List(fs, "nothing", false, 0, &ok);
        EXPECT_FALSE(ok);

        FileSystemEntry a = Bind(fs, "dir/a/b");
        core::string parent;
        EXPECT_TRUE(fs.GetParentDirectory(a, parent));
        EXPECT_EQ(std::string(parent.c_str()), "dir/a");
        FileSystemEntry folder = Bind(fs, "dir/a");
        EXPECT_TRUE(fs.IsDirectory(folder));
    }

    TEST_F(ArchiveFileSystemTest, StoredNodesHaveAPlainLocation)
    {
        const std::vector<ArchiveWriterNode> nodes = SampleNodes();
        ArchiveFileSystem fs(kMemFile, dir.c_str());
        // Written with compression 0, so a node's bytes lie in the archive as they are and can be
        // located.
        const std::string stored = WriteArchive("stored.bundle", nodes, 0);
        ASSERT_TRUE(fs.Mount(stored.c_str()));
        FileSystemEntry entry = Bind(fs, "sharedassets0.assets");
        core::string path;
        uint64_t offset = 0, size = 0;
        ASSERT_TRUE(fs.GetFileLocation(entry, path, offset, size));
        EXPECT_EQ(std::string(path.c_str()), stored);
        // Reads the archive itself at the reported range, without the archive file system under
        // test, so the offset and size are checked against the node's real bytes.
        FileAccessor plain;
        ASSERT_TRUE(plain.Open(path.c_str(), kFileModeRead));
        std::vector<uint8_t> bytes(size);
        uint64_t got = 0;
        ASSERT_TRUE(plain.ReadAt(offset, size, bytes.data(), &got));
        EXPECT_EQ(bytes, nodes[4].data);
        plain.Close();

        // The folder must exist before the archive is written into it.
        mkdir(Path("packed").c_str(), 0755);
        ArchiveFileSystem packed(kMemFile, (dir + "/packed").c_str());
        ASSERT_TRUE(packed.Mount(WriteArchive("packed/p.bundle", nodes, 2).c_str()));
        FileSystemEntry compressed = Bind(packed, "globalgamemanagers");
        // With compression 2 there is no plain range to give, and the call returns false.
        EXPECT_FALSE(packed.GetFileLocation(compressed, path, offset, size));
    }

    TEST_F(ArchiveFileSystemTest, ThreadsOpenReadAndCloseNodesAtOnce)
    {
        const std::vector<ArchiveWriterNode> nodes = SampleNodes();
        ArchiveFileSystem fs(kMemFile, dir.c_str());
        ASSERT_TRUE(fs.Mount(WriteArchive("busy.bundle", nodes, 1).c_str()));
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        // Each thread starts one node further on, so at the same step they tend to read different
        // nodes. t is captured by value because the loop changes it while the threads run.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < 12; ++i)
                    {
                        const ArchiveWriterNode& node = nodes[(t + i) % nodes.size()];
                        // Each of the 48 reads opens, sizes, reads and closes its own entry, so
                        // the threads share only the file system and its reader.
                        if (ReadNode(fs, dir + "/" + node.path) != node.data)
                            ++failures;
                    }
                });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(failures.load(), 0);
    }

    TEST_F(ArchiveFileSystemTest, PlayerDataArchiveIsAskedBeforeTheDisk)
    {
        const std::vector<ArchiveWriterNode> nodes = SampleNodes();
        const std::string archive = WriteArchive("data.kolvi3d", nodes);
        ASSERT_TRUE(WriteWholeFile(Path("ondisk.txt"), {'d', 'i', 's', 'k'}));
        // Starts from a fresh global file system. The factory has to be installed before the
        // mount, which creates the archive handler through it.
        DestroyFileSystem();
        CreateFileSystem();
        InstallArchiveFileSystemFactory();
        ASSERT_TRUE(GetFileSystem()->MountPlayerDataArchive(dir.c_str(), archive.c_str()));
        // A second mount makes no second archive handler or chain: the default stays the first chain.
        FileSystemHandler* chain = GetFileSystem()->GetDefaultHandler();
        EXPECT_STREQ(chain->GetName(), "Chain");
        GetFileSystem()->MountPlayerDataArchive(dir.c_str(), archive.c_str());
        EXPECT_EQ(GetFileSystem()->GetDefaultHandler(), chain);
        auto readAll = [](const std::string& path)
        {
            FileAccessor file;
            std::vector<uint8_t> bytes;
            if (!file.Open(path.c_str(), kFileModeRead))
                return bytes;
            bytes.resize(file.Size());
            uint64_t got = 0;
            file.Read(bytes.size(), bytes.data(), &got);
            // Cut to the count actually read, so a short read shows up as a mismatch. A failed
            // open gives an empty vector.
            bytes.resize(got);
            file.Close();
            return bytes;
        };
        EXPECT_EQ(readAll(Path("globalgamemanagers")), nodes[0].data);
        // The archive has no such node, so the chain has to go on to the disk for this file.
        EXPECT_EQ(readAll(Path("ondisk.txt")), (std::vector<uint8_t>{'d', 'i', 's', 'k'}));
        DestroyFileSystem();
        CreateFileSystem();
    }

} // namespace
