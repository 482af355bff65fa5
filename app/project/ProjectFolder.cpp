#include "app/project/ProjectFolder.h"

#include "platform/kits/StorageSpace.h"
#include "platform/kits/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studio
{
    namespace
    {
        constexpr const char kProjectPrefix[] = "Project";
        constexpr const char kProjectSuffix[] = ".kolvi";
        constexpr const char kTemporarySuffix[] = ".tmp";

        std::atomic<SaveHook> g_Hook{nullptr};

        void Step(SaveStep step)
        {
            if (SaveHook hook = g_Hook.load(std::memory_order_relaxed))
                hook(step);
        }

        std::string ErrnoText(const char* what, const std::string& path, int err)
        {
            return std::string(what) + " " + path + ": " + std::strerror(err);
        }

        void SplitPath(const std::string& path, std::string& folder, std::string& name)
        {
            const size_t slash = path.find_last_of('/');
            if (slash == std::string::npos)
            {
                folder = ".";
                name = path;
            }
            else
            {
                folder = slash == 0 ? "/" : path.substr(0, slash);
                name = path.substr(slash + 1);
            }
        }

        bool IsTemporaryName(const char* name)
        {
            const size_t n = std::strlen(name);
            const size_t s = sizeof(kTemporarySuffix) - 1;
            return n > s + 1 && name[0] == '.' && std::strcmp(name + n - s, kTemporarySuffix) == 0;
        }

        bool CreateFolders(const std::string& path)
        {
            if (path.empty())
                return false;
            struct stat st;
            if (::stat(path.c_str(), &st) == 0)
                return S_ISDIR(st.st_mode);
            std::string folder, name;
            SplitPath(path, folder, name);
            if (folder != path && folder != "." && folder != "/" && !CreateFolders(folder))
                return false;
            return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
        }
    } // namespace

    void SetSaveHookForTesting(SaveHook hook)
    {
        g_Hook.store(hook);
    }

    SaveResult SaveFileAtomically(const std::string& path, const void* bytes, size_t size)
    {
        SaveResult result;
        std::string folder, name;
        SplitPath(path, folder, name);
        if (name.empty())
        {
            result.error = "no file name in " + path;
            return result;
        }
        // The temporary needs the whole size beside the old file, which stays until the rename.
        if (std::optional<kits::VolumeSpace> space = kits::QueryVolumeSpace(folder);
            space && uint64_t(size) >= space->freeBytes)
        {
            result.noSpace = true;
            result.error = "not enough free space for " + path + " (" + std::to_string(size) + " bytes, " +
                           std::to_string(space->freeBytes) + " free)";
            return result;
        }
        const std::string tmp = (folder == "/" ? "/" : folder + "/") + "." + name + kTemporarySuffix;
        kits::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (fd.fd < 0)
        {
            result.error = ErrnoText("cannot create", tmp, errno);
            return result;
        }
        Step(SaveStep::TemporaryOpened);
        auto fail = [&](const char* what, const std::string& which)
        {
            const int err = errno;
            if (fd.fd >= 0)
                ::close(fd.Release());
            ::unlink(tmp.c_str());
            result.error = ErrnoText(what, which, err);
            return result;
        };
        const char* p = static_cast<const char*>(bytes);
        size_t left = size;
        while (left > 0)
        {
            const ssize_t n = ::write(fd.fd, p, std::min(left, kSaveChunk));
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return fail("cannot write", tmp);
            }
            p += n;
            left -= size_t(n);
            Step(SaveStep::ChunkWritten);
        }
        if (::fsync(fd.fd) != 0)
            return fail("cannot flush", tmp);
        Step(SaveStep::Flushed);
        if (::close(fd.Release()) != 0)
            return fail("cannot close", tmp);
        if (::rename(tmp.c_str(), path.c_str()) != 0)
            return fail("cannot replace", path);
        Step(SaveStep::Renamed);
        // The rename is durable once the folder's entry is.
        kits::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.fd < 0 || ::fsync(dir.fd) != 0)
        {
            result.error = ErrnoText("cannot flush the folder of", path, errno);
            return result;
        }
        Step(SaveStep::FolderFlushed);
        result.ok = true;
        return result;
    }

    int RemoveStaleTemporaries(const std::string& folder)
    {
        // Relative to the folder's descriptor, so a folder swapped for a link meanwhile cannot
        // redirect a removal.
        int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dfd < 0)
            return 0;
        DIR* dir = ::fdopendir(dfd);
        if (dir == nullptr)
        {
            ::close(dfd);
            return 0;
        }
        int removed = 0;
        while (const dirent* entry = ::readdir(dir))
        {
            if (!IsTemporaryName(entry->d_name))
                continue;
            struct stat st;
            if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                ::unlinkat(dfd, entry->d_name, 0) == 0)
                ++removed;
        }
        ::closedir(dir);
        return removed;
    }

    ProjectFolder::ProjectFolder(std::string folder) : m_Folder(std::move(folder))
    {
        while (m_Folder.size() > 1 && m_Folder.back() == '/')
            m_Folder.pop_back();
        m_Exists = CreateFolders(m_Folder);
        if (m_Exists)
            RemoveStaleTemporaries(m_Folder);
    }

    std::string ProjectFolder::ProjectFileName(int32_t number)
    {
        return kProjectPrefix + std::to_string(number) + kProjectSuffix;
    }

    int32_t ProjectFolder::ProjectNumberOf(const std::string& fileName)
    {
        const size_t p = sizeof(kProjectPrefix) - 1, s = sizeof(kProjectSuffix) - 1;
        if (fileName.size() <= p + s || fileName.compare(0, p, kProjectPrefix) != 0 ||
            fileName.compare(fileName.size() - s, s, kProjectSuffix) != 0)
            return -1;
        const std::string digits = fileName.substr(p, fileName.size() - p - s);
        if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
            return -1;
        int64_t n = 0;
        for (char c : digits)
        {
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        return n <= INT32_MAX ? int32_t(n) : -1;
    }

    std::string ProjectFolder::PathOf(const std::string& fileName) const
    {
        return m_Folder == "/" ? "/" + fileName : m_Folder + "/" + fileName;
    }

    std::vector<int32_t> ProjectFolder::ListProjects() const
    {
        std::vector<int32_t> numbers;
        DIR* dir = ::opendir(m_Folder.c_str());
        if (dir == nullptr)
            return numbers;
        while (const dirent* entry = ::readdir(dir))
        {
            const int32_t n = ProjectNumberOf(entry->d_name);
            if (n >= 0)
                numbers.push_back(n);
        }
        ::closedir(dir);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    int32_t ProjectFolder::NewProjectNumber(int32_t nextPreference, int32_t projectCount) const
    {
        int64_t candidate = std::max<int64_t>({0, nextPreference, projectCount});
        const std::vector<int32_t> existing = ListProjects();
        if (!existing.empty())
            candidate = std::max<int64_t>(candidate, int64_t(existing.back()) + 1);
        // A name taken by something that is not a project file of ours (a folder, a link)
        // is skipped as well.
        for (; candidate <= INT32_MAX; ++candidate)
        {
            struct stat st;
            if (::lstat(ProjectPath(int32_t(candidate)).c_str(), &st) != 0 && errno == ENOENT)
                return int32_t(candidate);
        }
        return -1;
    }

    bool ProjectFolder::Read(const std::string& fileName, std::vector<uint8_t>& out) const
    {
        return ReadWholeFile(PathOf(fileName), out);
    }

    bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit)
    {
        out.clear();
        kits::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st;
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > limit)
            return false;
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < out.size())
        {
            const ssize_t n = ::read(fd.fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // A file that changed size under the read is taken as far as it went.
        out.resize(got);
        return true;
    }
} // namespace studio
