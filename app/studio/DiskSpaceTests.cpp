// The studio's object files: what SaveObject writes LoadObject reads back (byte arrays as
// they are, other serializable objects through the class library's serializer), files of
// earlier builds still read, and what cannot be stored is refused before anything is written.
#include "app/studio/DiskSpace.h"
#include "app/studio/FileDialogs.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Export/ExportBindings.h"
#include "platform/hostkit/Log.h"
#include "tests/support/TemporaryFolder.h"
#include "xk/array.h"
#include "xk/serialization.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace disk_space_tests
{
    using studio::DiskSpace;
    using xk::Ref;

    Ref<System::String> S(const std::string& text)
    {
        return xk::NewStringUtf8(text.data(), text.size());
    }

    std::string FileText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    struct DiskSpaceObjects : ::testing::Test
    {
        void SetUp() override { xk::test::EnsureRuntime(); }
        testsupport::TemporaryFolder tmp{"diskspace"};
    };

    TEST_F(DiskSpaceObjects, WhatIsSavedLoadsBack)
    {
        // A string, through a folder that does not exist yet.
        const std::string textPath = tmp.PathOf("made/for/it/text.bin");
        DiskSpace::SaveObject(xk::Cast<System::Object>(S("long \xE2\x80\x94 text")), S(textPath));
        EXPECT_EQ(xk::test::Utf8(DiskSpace::LoadObject(S(textPath)).raw()), "long \xE2\x80\x94 text");

        // A byte array is stored as its own bytes.
        Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(3);
        bytes->at_unchecked(0) = 'a';
        bytes->at_unchecked(1) = 0;
        bytes->at_unchecked(2) = 'z';
        DiskSpace::SaveObject(xk::Cast<System::Object>(bytes), S(tmp.Path()), S("raw.bin"));
        EXPECT_EQ(FileText(tmp.PathOf("raw.bin")), std::string("a\0z", 3));
        Ref<xk::Array<uint8_t>> back = xk::As<xk::Array<uint8_t>>(DiskSpace::LoadObject(S(tmp.PathOf("raw.bin"))));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->get_Length(), 3);

        // An array of strings, one of them twice: it comes back sharing it.
        Ref<xk::Array<Ref<System::String>>> names = xk::Array<Ref<System::String>>::New(3);
        names->at_unchecked(0) = S("one");
        names->at_unchecked(1) = nullptr;
        names->at_unchecked(2) = names->at_unchecked(0);
        DiskSpace::SaveObject(xk::Cast<System::Object>(names), S(tmp.PathOf("names.bin")));
        Ref<xk::Array<Ref<System::String>>> namesBack =
            xk::As<xk::Array<Ref<System::String>>>(DiskSpace::LoadObject(S(tmp.PathOf("names.bin"))));
        ASSERT_TRUE(namesBack);
        EXPECT_EQ(xk::test::Utf8(namesBack->at_unchecked(0).raw()), "one");
        EXPECT_EQ(namesBack->at_unchecked(1).raw(), nullptr);
        EXPECT_EQ(namesBack->at_unchecked(2).raw(), namesBack->at_unchecked(0).raw());

        EXPECT_EQ(DiskSpace::LoadObject(S(tmp.PathOf("missing.bin"))).raw(), nullptr);
    }

    // A folder where a file is named is no file: reading it answers null as a missing file
    // does, not an I/O error.
    TEST_F(DiskSpaceObjects, AFolderWhereAFileIsNamedReadsAsNoFile)
    {
        const std::string folder = tmp.PathOf("a-folder");
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
        EXPECT_EQ(DiskSpace::LoadObject(S(folder)).raw(), nullptr);
        EXPECT_EQ(DiskSpace::ReadText(S(folder)).raw(), nullptr);
    }

    // Deleting takes a path relative to the projects folder (the application's documents) or
    // already under it, and removes only a file: a missing path or a folder is left alone
    // without an error.
    TEST_F(DiskSpaceObjects, DeletingRemovesOnlyAFileUnderTheProjectsFolder)
    {
        struct Shell : NullShellServices
        {
            core::string documents;
            core::string DocumentsFolder() override { return documents; }
        } shell;
        const std::string docs = tmp.PathOf("Documents");
        shell.documents = docs.c_str();
        ScopedService<ShellServices> scoped(&shell);
        // The application's documents folder, as the player answers it.
        RegisterApplicationBindings();
        ASSERT_EQ(0, ::mkdir(docs.c_str(), 0755));
        ASSERT_EQ(0, ::mkdir((docs + "/kept-folder").c_str(), 0755));
        std::ofstream(docs + "/kept-folder/inside.txt") << "inside";
        ASSERT_EQ(0, ::symlink((docs + "/kept-folder").c_str(), (docs + "/folder-link").c_str()));
        std::ofstream(docs + "/named.txt") << "a";
        std::ofstream(docs + "/whole.txt") << "b";
        std::ofstream(tmp.PathOf("outside.txt")) << "c";

        struct Case
        {
            std::string path;    // as given to DeleteFile
            std::string checked; // the path looked at afterwards
            bool absentAfter;
        };
        const Case cases[] = {
            {"named.txt", docs + "/named.txt", true},
            {docs + "/whole.txt", docs + "/whole.txt", true},
            {"missing.txt", docs + "/missing.txt", true},
            {"kept-folder", docs + "/kept-folder/inside.txt", false},
            {docs + "/kept-folder", docs + "/kept-folder/inside.txt", false},
            {"folder-link", docs + "/folder-link", false},
            // Outside the folder, the path is taken as inside it: the outside file stays.
            {tmp.PathOf("outside.txt"), tmp.PathOf("outside.txt"), false},
        };
        for (const Case& c : cases)
        {
            EXPECT_NO_THROW(DiskSpace::DeleteFile(S(c.path))) << c.path;
            struct stat st;
            EXPECT_EQ(::lstat(c.checked.c_str(), &st) != 0, c.absentAfter) << c.path;
        }
    }

    TEST_F(DiskSpaceObjects, FilesOfEarlierBuildsStillRead)
    {
        std::ofstream(tmp.PathOf("old.bin"), std::ios::binary) << "KSTRolder text";
        EXPECT_EQ(xk::test::Utf8(DiskSpace::LoadObject(S(tmp.PathOf("old.bin"))).raw()), "older text");
    }

    TEST_F(DiskSpaceObjects, WhatCannotBeStoredIsRefusedAndWritesNothing)
    {
        const std::string path = tmp.PathOf("refused.bin");
        EXPECT_THROW(DiskSpace::SaveObject(nullptr, S(path)), xk::Thrown<System::NullReferenceException>);
        EXPECT_THROW(DiskSpace::SaveObject(xk::Cast<System::Object>(xk::New<studio::KitFileDialogBackend>()), S(path)),
                     xk::Thrown<System::ArgumentException>);
        // Serializable itself, but holding what is not.
        Ref<xk::Array<Ref<System::Object>>> holder = xk::Array<Ref<System::Object>>::New(1);
        holder->at_unchecked(0) = xk::Cast<System::Object>(xk::New<studio::KitFileDialogBackend>());
        EXPECT_THROW(DiskSpace::SaveObject(xk::Cast<System::Object>(holder), S(path)),
                     xk::Thrown<System::Runtime::Serialization::SerializationException>);
        EXPECT_FALSE(std::ifstream(path).good());
        // Damaged serializer bytes are an error, not an object.
        std::ofstream(tmp.PathOf("cut.bin"), std::ios::binary) << "KXBF\x01\x04";
        EXPECT_THROW(DiskSpace::LoadObject(S(tmp.PathOf("cut.bin"))),
                     xk::Thrown<System::Runtime::Serialization::SerializationException>);
    }

    std::string g_SystemLog;
    void CaptureSystemLog(const char* text)
    {
        g_SystemLog += text;
    }

    // A volume that cannot be queried reads as none and says why in the system log; one that
    // can gives its sizes in whole megabytes, the used ones from the byte counts.
    TEST_F(DiskSpaceObjects, AVolumeThatCannotBeQueriedIsLoggedAsUnknown)
    {
        g_SystemLog.clear();
        const hk::SystemLogSink previous = hk::SetSystemLogSink(&CaptureSystemLog);
        studio::VolumeSpaceMB space;
        space.freeMB = 7;
        const bool missing = studio::QueryVolumeSpaceMB(tmp.PathOf("no such folder"), space);
        const std::string missingLog = g_SystemLog;
        g_SystemLog.clear();
        studio::VolumeSpaceMB here;
        const bool known = studio::QueryVolumeSpaceMB(tmp.Path(), here);
        hk::SetSystemLogSink(previous);

        EXPECT_FALSE(missing);
        EXPECT_EQ(space.freeMB, 0u);
        EXPECT_EQ(missingLog, "Error Obtaining System Memory Info: Domain = NSPOSIXErrorDomain, Code = 2\n");
        ASSERT_TRUE(known);
        EXPECT_TRUE(g_SystemLog.empty());
        EXPECT_GT(here.totalMB, 0u);
        EXPECT_LE(here.freeMB, here.totalMB);
        EXPECT_LE(here.usedMB, here.totalMB - here.freeMB + 1);
    }
} // namespace disk_space_tests
