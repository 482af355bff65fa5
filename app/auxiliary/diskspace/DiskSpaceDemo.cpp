/*
 * Grows a text in Update until it is large, then runs one coroutine that writes it to a test file,
 * deletes that file and prints the storage figures at each stage. textBuffer is both the growing
 * text and the content saved, and started keeps Update from changing it once the coroutine has
 * been launched. Printed lines pass through AppendLine to AppendOutput, which feeds the label and
 * the engine log, while errors go to the log alone. The coroutine is started by name, so the
 * string in Update has to match the method's name.
 */
#include "app/auxiliary/diskspace/DiskSpaceDemo.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "app/studio/DiskSpace.h"
#include "app/studio/StudioLog.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/string.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// clang-format off
XK_BEGIN_CLASS(Auxiliary::DiskSpaceDemo, "Assembly-CSharp.dll", "", "DiskSpaceDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(textBuffer, xk::FA_Public)
    XK_FIELD(started, xk::FA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(AppendOutput, xk::MA_Public)
    XK_METHOD(AppendLine, xk::MA_Public)
    XK_METHOD(PrintStorageFigures, xk::MA_Public)
    XK_METHOD(SaveAndDeleteTestFile, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Auxiliary
{
    namespace
    {
        // Compared with get_Length, so it counts characters, not bytes. From the ten-character
        // seed the text has 2,621,440 characters after 18 updates, still short, and 5,242,880
        // after 19, which is the length that gets saved.
        constexpr int32_t kBufferGoal = 3000000;

        Ref<System::String> Text(const std::string& text)
        {
            return xk::NewStringUtf8(text.c_str(), text.size());
        }

        std::string TestFolder()
        {
            return studio::Utf8(KolviEngine::Application::get_persistentDataPath()) + "/DiskSpaceDemo";
        }

        // Spells the folder out a second time: it has to agree with TestFolder, or the file would
        // be sought in a folder that MakeFolder was not asked to make.
        std::string TestFile()
        {
            return studio::Utf8(KolviEngine::Application::get_persistentDataPath()) + "/DiskSpaceDemo/test-file.bin";
        }

        // True for a file and a folder alike; any stat failure, a denied permission included,
        // counts as absent.
        bool Exists(const std::string& path)
        {
            struct stat st;
            return ::stat(path.c_str(), &st) == 0;
        }

        // The folder and the folders above it; false when one cannot be made.
        bool MakeFolder(const std::string& folder)
        {
            // The search starts at 1 so that the leading slash yields no part of its own. For
            // "/a/b" the first round makes "/a"; then find returns npos, substr takes the whole
            // string, "/a/b" is made and the loop ends.
            for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
            {
                const std::string part = folder.substr(0, slash);
                // EEXIST is the usual answer for the upper folders, so it must not end the walk.
                if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                    return false;
                if (slash == std::string::npos)
                    return true;
            }
        }
    } // namespace

    void DiskSpaceDemo::Update()
    {
        if (started)
            return;
        // The buffer doubles each frame until it is large enough to move the figures.
        const std::string text = textBuffer && textBuffer->get_Length() > 0 ? studio::Utf8(textBuffer) : "0123456789";
        textBuffer = Text(text + text);
        if (textBuffer->get_Length() >= kBufferGoal)
        {
            // Set before the launch, so later updates return at the top and neither double the
            // text again nor start a second run.
            started = true;
            StartCoroutine(xk::NewStringUtf8("SaveAndDeleteTestFile"));
        }
    }

    void DiskSpaceDemo::AppendOutput(Ref<System::String> text)
    {
        if (label && KolviEngine::Object::op_Implicit(label))
            label->set_text(Text(studio::Utf8(label->get_text()) + studio::Utf8(text)));
        KolviEngine::Debug::Log(text);
    }

    void DiskSpaceDemo::AppendLine(Ref<System::String> text)
    {
        AppendOutput(Text(studio::Utf8(text) + "\n"));
    }

    void DiskSpaceDemo::PrintStorageFigures()
    {
        AppendLine(Text("Free space: " + std::to_string(studio::DiskSpace::FreeSpaceMB()) + " MB"));
        AppendLine(Text("Used space: " + std::to_string(studio::DiskSpace::UsedSpaceMB()) + " MB"));
        AppendLine(Text("Total space: " + std::to_string(studio::DiskSpace::TotalSpaceMB()) + " MB"));
    }

    // All the file work comes before the single yield, so the three sets of figures are taken in
    // one step: the first against the second shows what the file took up, the second against the
    // third what deleting it gave back.
    xk::Iterator DiskSpaceDemo::SaveAndDeleteTestFile()
    {
        if (label && KolviEngine::Object::op_Implicit(label))
            label->set_text(Text(""));
        const std::string folder = TestFolder(), file = TestFile();
        if (!Exists(folder) && !MakeFolder(folder))
            KolviEngine::Debug::LogError(Text("DiskSpaceDemo: cannot make the test folder " + folder));
        // A file left by an earlier run goes before the first figures.
        if (Exists(file))
            ::unlink(file.c_str());
        PrintStorageFigures();
        if (!Exists(folder) && !MakeFolder(folder))
            KolviEngine::Debug::LogError(Text("DiskSpaceDemo: cannot make the test folder " + folder));
        // A write that fails (no room, no folder) is told and the sequence goes on: the file is
        // then missing below.
        try
        {
            studio::DiskSpace::SaveObject(xk::Cast<System::Object>(textBuffer), Text(file));
        }
        catch (const xk::Thrown<System::Exception>& failure)
        {
            KolviEngine::Debug::LogError(
                Text("DiskSpaceDemo: the test file was not written: " + studio::Utf8(failure.get()->get_Message())));
        }
        AppendLine(Text("Wrote " + std::to_string(textBuffer ? textBuffer->get_Length() : 0) +
                        " characters to the test file"));
        PrintStorageFigures();
        if (Exists(file))
        {
            ::unlink(file.c_str());
            AppendLine(Text("Deleted the test file"));
        }
        else
            AppendLine(Text("The test file is not there"));
        PrintStorageFigures();
        // Only the closing log line waits for the coroutine to be resumed.
        co_yield nullptr;
        KolviEngine::Debug::Log(Text("DiskSpaceDemo finished"));
    }
} // namespace Auxiliary
