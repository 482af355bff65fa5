#include "platform/kits/FilePicker.h"

#include "platform/kits/DialogAnswers.h"
#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/StorageSpace.h"
#include "platform/hostkit/UniqueFd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kits
{
    namespace
    {
        std::string g_ExportFolder;
        std::string g_LastError;
        std::string g_LastCause;

        std::string Cause(int err)
        {
            return err == ENOSPC || err == EDQUOT ? "not enough free space" : std::strerror(err);
        }

        // `from` copied over `to` so that `to` is either its old self or the whole copy, as the
        // host replaces its own files (AtomicFile.h). Answers the cause of a failure, empty on
        // success; a copy in place whose folder did not flush counts as done, as the file is there.
        std::string CopyReplacing(const std::string& from, const std::filesystem::path& to)
        {
            // Without blocking: a FIFO picked as the file waits for no writer.
            hk::UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            struct stat st;
            if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
                return std::strerror(errno);
            if (!S_ISREG(st.st_mode))
                return "not a file";
            const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
            if (std::optional<hk::VolumeSpace> space = hk::QueryVolumeSpace(folder.string());
                space && uint64_t(st.st_size) > space->freeBytes)
                return Cause(ENOSPC) + " (" + hk::DescribeShortfall(uint64_t(st.st_size), space->freeBytes) + ")";
            const hk::AtomicWriteResult copied =
                hk::ReplaceFileFromDescriptor(to.string(), in.fd, from, uint64_t(st.st_size), hk::AtomicWriteOptions());
            if (!copied.ok && !copied.replaced)
                return Cause(copied.errorNumber);
            return {};
        }

        std::string Lower(std::string s)
        {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return s;
        }

        bool HasOneOfTypes(const std::string& path, const std::vector<std::string>& types)
        {
            if (types.empty())
                return true;
            const std::string ext = std::filesystem::path(path).extension().string();
            const std::string type = ext.empty() ? std::string() : FileTypeForExtension(ext.substr(1));
            return std::find(types.begin(), types.end(), type) != types.end();
        }
    } // namespace

    std::string FileTypeForExtension(const std::string& extension)
    {
        std::string e = extension;
        if (!e.empty() && e.front() == '.')
            e.erase(0, 1);
        return e.empty() ? std::string() : "file." + Lower(e);
    }

    PickerPermission PickFile(const std::vector<std::string>& fileTypes, PickCallback done)
    {
        DialogQuestion question;
        question.kind = DialogKind::OpenFile;
        question.title = "Open";
        for (const std::string& type : fileTypes)
            question.message += (question.message.empty() ? "Files: " : ", ") + type;
        DialogAnswer answer = AskDialog(question);
        // A picker lists only files of the asked types: an answer of another type or no
        // regular file is what a user could not have picked, and reads as a cancel.
        if (answer)
        {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(*answer, ec) || !HasOneOfTypes(*answer, fileTypes))
            {
                g_LastError = "picker: \"" + *answer + "\" is no file of the asked types; cancelled";
                answer.reset();
            }
        }
        PostCallback(
            [done = std::move(done), answer]
            {
                if (done)
                    done(answer);
            });
        return PickerPermission::Granted;
    }

    PickerPermission ExportFile(const std::string& path, ExportCallback done)
    {
        // A person at a window chooses where the file goes (the export folder offered); the
        // headless export takes a scripted answer, else the export folder.
        const bool asksPerson = !HasDialogAnswer() && HasDialogAsker();
        DialogQuestion question;
        question.kind = DialogKind::SavePath;
        question.title = "Export";
        question.directory = ExportFolder();
        question.defaultName = std::filesystem::path(path).filename().string();
        DialogAnswer answer = AskDialog(question);
        std::error_code ec;
        std::filesystem::path target;
        bool ok = false;
        if (answer)
            target = *answer;
        else if (!asksPerson)
        {
            std::filesystem::create_directories(ExportFolder(), ec);
            target = std::filesystem::path(ExportFolder()) / std::filesystem::path(path).filename();
        }
        if (target.empty())
        {
            g_LastCause = "cancelled";
            g_LastError = "export: cancelled";
        }
        else
        {
            g_LastCause = CopyReplacing(path, target);
            ok = g_LastCause.empty();
            if (!ok)
                g_LastError = "export: cannot copy " + path + " to " + target.string() + ": " + g_LastCause;
        }
        PostCallback(
            [done = std::move(done), ok]
            {
                if (done)
                    done(ok);
            });
        return PickerPermission::Granted;
    }

    void SetExportFolder(const std::string& folder)
    {
        g_ExportFolder = folder;
    }

    const std::string& ExportFolder()
    {
        if (g_ExportFolder.empty())
            g_ExportFolder = "Documents/Exports";
        return g_ExportFolder;
    }

    std::string LastPickerError()
    {
        return g_LastError;
    }

    std::string LastExportCause()
    {
        return g_LastCause;
    }
} // namespace kits
