/*
 * Turns file names into paths inside one folder, maps project numbers to names and back, and hands
 * saves to the hostkit library for atomic replacement. The constructor settles the folder path
 * first, creates the folder, then clears old temporaries, so later calls can build on m_Folder
 * without a trailing slash. NewProjectNumber relies on ListProjects, which accepts a name only if
 * ProjectNumberOf can read it. SaveFileAtomically and IsTemporaryName share one naming pattern and
 * have to change together, or the clean-up misses what a killed save left.
 */
#include "app/project/ProjectFolder.h"

#include "platform/hostkit/UniqueFd.h"

#include <algorithm>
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

        // "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and plain "b" gives "." and "b". A
        // trailing slash gives an empty name, which SaveFileAtomically refuses.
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
            // The length test demands at least one character between the dot and the suffix:
            // ".a.tmp" has 6 > 5 and matches, while ".tmp" with 4 stays.
            return n > s + 1 && name[0] == '.' && std::strcmp(name + n - s, kTemporarySuffix) == 0;
        }

        // Works upwards by recursion until a parent exists, then makes the missing folders on the
        // way back down. A path that exists but is no folder gives false.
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
            // EEXIST counts as success, since another thread or process may have made the folder
            // after the stat above.
            return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
        }
    } // namespace

    void SetSaveHookForTesting(SaveHook hook)
    {
        hk::SetAtomicWriteHookForTesting(hook);
    }

    SaveResult SaveFileAtomically(const std::string& path, const void* bytes, size_t size)
    {
        std::string folder, name;
        SplitPath(path, folder, name);
        if (name.empty())
        {
            SaveResult result;
            result.error = "no file name in " + path;
            return result;
        }
        // One writer per file name: the temporary's name is fixed, so that the next opening
        // of the folder finds what a killed save left.
        hk::AtomicWriteOptions options;
        // Saving "/p/Project3.kolvi" goes through "/p/.Project3.kolvi.tmp". It must be in the
        // target's folder, because rename cannot cross file systems.
        options.temporary = (folder == "/" ? "/" : folder + "/") + "." + name + kTemporarySuffix;
        options.checkSpace = true;
        return hk::ReplaceFileAtomically(path, bytes, size, options);
    }

    int RemoveStaleTemporaries(const std::string& folder)
    {
        return hk::RemoveFolderFiles(folder, IsTemporaryName);
    }

    ProjectFolder::ProjectFolder(std::string folder) : m_Folder(std::move(folder))
    {
        // A lone "/" is kept, as it is the root; PathOf handles that case so that no path starts
        // with two slashes.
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
        // "Project.kolvi" is exactly p + s = 7 + 6 characters long and fails here, so at least one
        // character is left for the number.
        if (fileName.size() <= p + s || fileName.compare(0, p, kProjectPrefix) != 0 ||
            fileName.compare(fileName.size() - s, s, kProjectSuffix) != 0)
            return -1;
        const std::string digits = fileName.substr(p, fileName.size() - p - s);
        // Ten digits are enough for INT32_MAX and cannot overflow the int64 sum below. Refusing
        // "03" but not "0" leaves one spelling per number, so ProjectFileName gives back the same
        // name.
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
        // The 0 in the list lifts negative preferences to a valid number. The int64 type lets the
        // candidate go past INT32_MAX without overflow: with 2147483647 taken it becomes
        // 2147483648, the loop does not run and the result is -1.
        int64_t candidate = std::max<int64_t>({0, nextPreference, projectCount});
        const std::vector<int32_t> existing = ListProjects();
        if (!existing.empty())
            candidate = std::max<int64_t>(candidate, int64_t(existing.back()) + 1);
        // A name taken by something that is not a project file of ours (a folder, a link)
        // is skipped as well.
        for (; candidate <= INT32_MAX; ++candidate)
        {
            struct stat st;
            // Only ENOENT frees a name; another error counts as taken. lstat also sees a link
            // whose target is missing, where stat would report ENOENT.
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
        // Without blocking: a FIFO in the file's place waits for no writer (fstat refuses it).
        hk::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        // The checks use the open descriptor, not the path, so they describe the very file that is
        // read. The size is compared with the limit before any memory is reserved for it.
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > limit)
            return false;
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < out.size())
        {
            const ssize_t n = ::read(fd.fd, out.data() + got, out.size() - got);
            // A signal may interrupt the read before any byte arrives; that is retried and not
            // taken for the end of the file.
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
