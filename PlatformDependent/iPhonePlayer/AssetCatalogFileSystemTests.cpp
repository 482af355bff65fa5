#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include "platform/hostkit/Bundle.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace assetcatalogtests
{
    TEST(AssetCatalogFileSystem, AssetNamesSkipThePrefixAndLeadingSlashes)
    {
        EXPECT_EQ(AssetCatalogAssetName("res:", "res:/foo/bar"), "foo/bar");
        EXPECT_EQ(AssetCatalogAssetName("res:", "res:foo"), "foo");
        EXPECT_EQ(AssetCatalogAssetName("res:", "res:///x"), "x");
        EXPECT_EQ(AssetCatalogAssetName("res:", "re"), "");
    }

    class AssetCatalogTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The bundle folder is fixed on first use, so every test shares one.
            static testsupport::TemporaryFolder folder("catalog");
            static std::string bundle;
            if (bundle.empty())
            {
                bundle = folder.PathOf("Test.app");
                mkdir(bundle.c_str(), 0755);
                mkdir((bundle + "/AssetCatalog").c_str(), 0755);
                FILE* f = fopen((bundle + "/AssetCatalog/ten").c_str(), "wb");
                fputs("0123456789", f);
                fclose(f);
            }
            // The main bundle for this test only; the kept bundle folder follows it.
            m_SavedBundle = hk::Bundle::Main().path();
            hk::Bundle::SetMain(bundle);
            iphone::ResetPlatformInfoCaches();
            ASSERT_EQ(std::string(KolviBundleDir()), bundle);
        }
        void TearDown() override
        {
            hk::Bundle::SetMain(m_SavedBundle);
            iphone::ResetPlatformInfoCaches();
        }
        std::string m_SavedBundle;
        AssetCatalogFileSystemHandler handler{"res:"};
    };

    TEST_F(AssetCatalogTest, ReadsSeeksAndClosesAnAsset)
    {
        FileSystemEntry entry;
        strcpy(entry.path, "res:/ten");
        EXPECT_TRUE(handler.Exists(entry));
        EXPECT_EQ(handler.Size(entry), 10u);
        EXPECT_FALSE(handler.Open(entry, 1, 0)); // write mode
        ASSERT_TRUE(handler.Open(entry, 0, 0));
        char buf[16] = {};
        uint64_t n = 0;
        ASSERT_TRUE(handler.Read(entry, 4, buf, &n));
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(std::string(buf, 4), "0123");
        EXPECT_EQ(handler.Position(entry), 4);
        // Reads past the end give what is there; beyond it, nothing.
        ASSERT_TRUE(handler.ReadAt(entry, 8, 16, buf, &n));
        EXPECT_EQ(n, 2u);
        ASSERT_TRUE(handler.ReadAt(entry, 20, 4, buf, &n));
        EXPECT_EQ(n, 0u);

        struct SeekCase
        {
            int64_t offset;
            int origin;
            bool ok;
            int64_t position;
        };
        const SeekCase seeks[] = {
            {3, 1, true, 3},
            {2, 2, true, 5},
            {4, 3, true, 6},
            {11, 1, false, 6},
            {-7, 2, false, 6},
            {11, 3, false, 6},
            {5, 9, true, 0},
            {10, 1, true, 10},
            // Offsets whose sum or difference leaves the signed range keep the position.
            {INT64_MAX, 2, false, 10},
            {INT64_MIN, 3, false, 10},
            {INT64_MIN, 2, false, 10},
        };
        for (const SeekCase& s : seeks)
        {
            EXPECT_EQ(handler.Seek(entry, s.offset, s.origin), s.ok) << s.offset << " " << s.origin;
            EXPECT_EQ(handler.Position(entry), s.position) << s.offset << " " << s.origin;
        }
        EXPECT_TRUE(handler.Close(entry));
        EXPECT_FALSE(handler.Close(entry));
        EXPECT_FALSE(handler.Read(entry, 1, buf, &n));
    }

    // The catalog is read-only: nothing is written, made or listed, and a lock (which a
    // reader may take before it reads) is always granted.
    TEST_F(AssetCatalogTest, FixedAnswersOfAReadOnlyCatalog)
    {
        FileSystemEntry entry;
        strcpy(entry.path, "res:/ten");
        EXPECT_STREQ(handler.GetName(), "AssetCatalog");
        EXPECT_TRUE(handler.Lock(entry, kFileLockShared));
        EXPECT_TRUE(handler.Lock(entry, kFileLockExclusive));
        EXPECT_TRUE(handler.Lock(entry, kFileLockRelease));
        handler.InitEntry(entry);
        EXPECT_TRUE(entry.Lock(kFileLockShared, nullptr));
        EXPECT_FALSE(handler.IsDirectory(entry));
        EXPECT_FALSE(handler.CreateDirectory(entry));
        EXPECT_FALSE(handler.SetLength(entry, 0));
        EXPECT_FALSE(handler.Delete(entry, false));
        DirectoryItemList items;
        uint64_t total = 0;
        EXPECT_FALSE(handler.Enumerate(entry, items, false, total, 0));
        ASSERT_TRUE(handler.Open(entry, 0, 0));
        uint64_t written = 0;
        EXPECT_FALSE(handler.Write(entry, 1, "x", &written));
        EXPECT_FALSE(handler.WriteAt(entry, 0, 1, "x", &written));
        EXPECT_TRUE(handler.Close(entry));
    }

    TEST_F(AssetCatalogTest, MissingAssetsAndEscapingNamesAreNotFound)
    {
        // A FIFO or a folder in an asset's place is no asset (the FIFO's open used to wait
        // for a writer for ever).
        const std::string catalog = std::string(KolviBundleDir()) + "/AssetCatalog/";
        unlink((catalog + "fifo").c_str());
        ASSERT_EQ(mkfifo((catalog + "fifo").c_str(), 0600), 0);
        mkdir((catalog + "folder").c_str(), 0755);
        for (const char* path : {"res:/missing", "res:/../AssetCatalog/ten", "res:", "res:/fifo", "res:/folder"})
        {
            FileSystemEntry entry;
            strcpy(entry.path, path);
            EXPECT_FALSE(handler.Exists(entry)) << path;
            EXPECT_FALSE(handler.Open(entry, 0, 0)) << path;
            EXPECT_EQ(handler.Size(entry), 0u) << path;
        }
        EXPECT_TRUE(handler.HandlesPath("res:x"));
        EXPECT_FALSE(handler.HandlesPath("/res:x"));
        EXPECT_EQ(std::string(handler.ToAbsolutePath("a/b").c_str()), "res:/a/b");
    }
} // namespace assetcatalogtests
