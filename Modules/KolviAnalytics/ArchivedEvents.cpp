/*
 * Collects event lines in containers and mirrors each container as a folder of small files that
 * can be loaded again later. AddLine and the setters change memory and raise dirty marks; Save
 * picks the folder name once, then writes the files as one set. Load goes the other way: it takes
 * the id from the folder name, streams the event file through EventLinesReader and then reads the
 * small files. The read position counts events in the loaded lines, so it can be checked only
 * after they are parsed. ListArchive, IsFinished, SetFinished and Remove work on folders by name,
 * without a container object.
 */
#include "Modules/KolviAnalytics/ArchivedEvents.h"

#include "platform/hostkit/AtomicFile.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        // Shared by all containers in the process. Relaxed order is enough because only the
        // uniqueness of each step matters, not its order against other memory.
        std::atomic<uint32_t> s_Sequence{0};

        // A whole small file, refused past `limit`; false when missing, unreadable or no
        // regular file (opened without blocking, so that a FIFO waits for no writer).
        bool ReadSmallFile(const std::string& path, size_t limit, std::string& out)
        {
            out.clear();
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return false;
            struct stat st;
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > limit)
            {
                ::close(fd);
                return false;
            }
            char chunk[4096];
            for (;;)
            {
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR)
                    continue;
                // The limit is checked again while reading, since the file can grow after fstat
                // reported its size.
                if (n < 0 || out.size() + size_t(n) > limit)
                {
                    ::close(fd);
                    out.clear();
                    return false;
                }
                if (n == 0)
                    break;
                out.append(chunk, size_t(n));
            }
            ::close(fd);
            return true;
        }

        bool ParseDecimal(const std::string& text, uint64_t& out)
        {
            // The largest 64-bit value has 20 digits, so longer text is refused at once, even when
            // it is only padded with zeros.
            if (text.empty() || text.size() > 20)
                return false;
            uint64_t v = 0;
            for (char c : text)
            {
                if (c < '0' || c > '9')
                    return false;
                const uint64_t digit = uint64_t(c - '0');
                // Tests for overflow before multiplying. With v at 1844674407370955161, a digit of
                // 5 still fits and gives the largest 64-bit value, while 6 makes the right side
                // one smaller and is refused.
                if (v > (UINT64_MAX - digit) / 10)
                    return false;
                v = v * 10 + digit;
            }
            out = v;
            return true;
        }

        bool IsDirectory(const std::string& path)
        {
            struct stat st;
            // lstat does not follow links, so a symbolic link to a folder does not count as a
            // folder.
            return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
    } // namespace

    void EventLines::Clear()
    {
        sessionLine.clear();
        groupLine.clear();
        texts.clear();
        flags.clear();
    }

    std::string FormatEventLines(const EventLines& lines)
    {
        // Ten bytes cover two header lines, each with a four-character mark and a line feed. Each
        // event below gets 13: two brackets, up to ten digits of flags and a line feed.
        size_t total = lines.sessionLine.size() + lines.groupLine.size() + 10;
        for (const std::string& text : lines.texts)
            total += text.size() + 13;
        std::string out;
        out.reserve(total);
        if (!lines.sessionLine.empty())
            out.append("(s)|").append(lines.sessionLine).push_back('\n');
        if (!lines.groupLine.empty())
            out.append("(g)|").append(lines.groupLine).push_back('\n');
        for (size_t i = 0; i < lines.texts.size(); ++i)
        {
            const int32_t f = i < lines.flags.size() ? lines.flags[i] : 0;
            // Flags are written as unsigned, so -1 becomes "(4294967295)"; Line casts the number
            // back to the same bits.
            if (f != 0)
                out.append("(").append(std::to_string(uint32_t(f))).push_back(')');
            out += lines.texts[i];
            out += '\n';
        }
        return out;
    }

    // Cuts the stream at line feeds and carries an unfinished line over to the next call. Feeding
    // "ab\ncd" and then "e\n" yields the lines "ab" and "cde". Once the damage mark is set,
    // further bytes are ignored.
    void EventLinesReader::Feed(const char* bytes, size_t size)
    {
        size_t start = 0;
        for (size_t i = 0; i < size && !m_Damaged; ++i)
        {
            if (bytes[i] != '\n')
                continue;
            if (m_Partial.empty())
                Line(bytes + start, i - start);
            else
            {
                m_Partial.append(bytes + start, i - start);
                Line(m_Partial.data(), m_Partial.size());
                m_Partial.clear();
            }
            start = i + 1;
        }
        if (!m_Damaged && start < size)
        {
            m_Partial.append(bytes + start, size - start);
            // Bounds the carried text even if no line feed ever comes; otherwise it would grow
            // with each piece.
            if (m_Partial.size() > kMaxEventLineBytes)
                m_Damaged = true;
        }
    }

    bool EventLinesReader::Finish()
    {
        m_Partial.clear();
        return !m_Damaged;
    }

    void EventLinesReader::Line(const char* begin, size_t size)
    {
        if (size == 0)
            return;
        if (size > kMaxEventLineBytes)
        {
            m_Damaged = true;
            return;
        }
        const std::string line(begin, size);
        // Header lines are recognised by their mark wherever they stand, and do not count towards
        // the event limit. If one is repeated, the last wins.
        if (line.compare(0, 4, "(s)|") == 0)
        {
            m_Out.sessionLine = line.substr(4);
            return;
        }
        if (line.compare(0, 4, "(g)|") == 0)
        {
            m_Out.groupLine = line.substr(4);
            return;
        }
        if (m_Out.texts.size() >= kMaxEventsPerContainer)
        {
            m_Damaged = true;
            return;
        }
        int32_t flags = 0;
        std::string text = line;
        if (line[0] == '(')
        {
            const size_t close = line.find(')');
            uint64_t value = 0;
            // "(3)abc" becomes the text "abc" with flags 3. If the brackets hold no plain number
            // or one above 32 bits, as in "(x)abc", the whole line stays as text with flags 0.
            if (close != std::string::npos && ParseDecimal(line.substr(1, close - 1), value) && value <= UINT32_MAX)
            {
                flags = int32_t(uint32_t(value));
                text = line.substr(close + 1);
            }
        }
        // An event with nothing in it and no flags would not survive a save: it is nothing.
        if (text.empty() && flags == 0)
            return;
        // Both vectors grow together, so the same index finds an event's text and its flags.
        m_Out.texts.push_back(std::move(text));
        m_Out.flags.push_back(flags);
    }

    std::string ContainerName(uint64_t id, const std::string& session)
    {
        char text[48];
        std::snprintf(text, sizeof text, "%llu.%08x", static_cast<unsigned long long>(id),
                      unsigned(XXH32(session.data(), session.size(), kSessionHashSeed)));
        return text;
    }

    // Stops at the first character that is no digit, so the dot and hash of a full container name
    // are ignored: "170000000000007.0a1b2c3d" gives 170000000000007. An overflowing number gives
    // 0, the same as no number, and Load refuses that.
    uint64_t ParseId(const std::string& name)
    {
        size_t i = 0;
        while (i < name.size() && (name[i] == ' ' || name[i] == '\t' || name[i] == '\n' || name[i] == '\r'))
            ++i;
        uint64_t v = 0;
        for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        {
            const uint64_t digit = uint64_t(name[i] - '0');
            if (v > (UINT64_MAX - digit) / 10)
                return 0;
            v = v * 10 + digit;
        }
        return v;
    }

    uint32_t ParseSessionKey(const std::string& name)
    {
        const size_t dot = name.find('.');
        if (dot == std::string::npos)
            return 0;
        uint32_t v = 0;
        // Reads at most eight digits, as many as fit in 32 bits, and stops at the first other
        // character. "5.1f" gives 31.
        for (size_t i = dot + 1, n = 0; i < name.size() && n < 8; ++i, ++n)
        {
            const char c = name[i];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                break;
            v = (v << 4) | uint32_t(d);
        }
        return v;
    }

    uint16_t NextSequence()
    {
        return uint16_t(s_Sequence.fetch_add(1, std::memory_order_relaxed));
    }

    // At 1700000000123 ms with sequence 7 the id is 170000000000007. The factor of 100000 exceeds
    // the largest sequence, 65535, so the sequence never spills into the seconds and Load can
    // split the id again by division and remainder.
    void EventContainer::AssignId(uint64_t nowMs)
    {
        time = uint32_t(nowMs / 1000);
        sequence = NextSequence();
        id = uint64_t(time) * 100000 + sequence;
    }

    void EventContainer::AddLine(const std::string& text, int32_t eventFlags, uint64_t nowMs)
    {
        // The first line fixes the id, so it carries the time of the first event rather than that
        // of the save. An id that is already set is kept.
        if (id == 0)
            AssignId(nowMs);
        lines.texts.push_back(text);
        lines.flags.push_back(eventFlags);
        eventsDirty = true;
    }

    // The text is kept twice: session goes to the "s" file and sessionLine into the event file.
    // GetSession falls back to the line when session is empty.
    void EventContainer::SetSession(const std::string& text)
    {
        session = text;
        lines.sessionLine = text;
        headerDirty = true;
    }

    void EventContainer::SetGroup(const std::string& text)
    {
        group = text;
        lines.groupLine = text;
        headerDirty = true;
    }

    std::string EventContainer::Path(const char* file) const
    {
        // Needs folder and name to be set, so Save must choose the name before it asks for any
        // path.
        return folder + "/" + name + "/" + file;
    }

    namespace
    {
        // One file of a container, whole and atomic; a folder in its place fails it.
        bool WriteContainerFile(const std::string& path, const std::string& bytes)
        {
            if (IsDirectory(path))
                return false;
            return hk::WriteFileAtomically(path, bytes.data(), bytes.size());
        }
    } // namespace

    bool EventContainer::Save(uint64_t nowMs)
    {
        // The name is derived once and then kept, so later saves go to the same folder even if the
        // session text changes.
        if (name.empty())
        {
            if (id == 0)
                AssignId(nowMs);
            name = ContainerName(id, GetSession());
        }
        const std::string dir = folder + "/" + name;
        hk::AtomicFileSet files;
        if (::mkdir(dir.c_str(), 0755) == 0)
            files.FlushFolder(folder); // the new folder's entry lasts as long as its files
        else if (!(errno == EEXIST && IsDirectory(dir)))
            return false;
        // The files of one save are written together: each is replaced whole, and their
        // flushes overlap instead of following one another.
        auto add = [&files](const std::string& path, const std::string& bytes)
        {
            // A folder in a file's place fails that file.
            if (IsDirectory(path))
                return -1;
            files.Add(path, bytes.data(), bytes.size());
            // The returned index is the file's place in the set, which is used to look up its
            // result after Commit. A value of -1 means the file was not added.
            return int(files.Size()) - 1;
        };
        int sessionFile = -1;
        if (headerDirty)
        {
            sessionFile = add(Path("s"), session);
            if (!group.empty())
                add(Path("g"), group);
        }
        if (readPosition != 0)
            add(Path("p"), std::to_string(readPosition));
        add(Path("c"), std::to_string(lines.Count()));
        const std::string e = FormatEventLines(lines);
        // With no events and no header lines there is nothing to write, so no event file joins the
        // set.
        const int eventsFile = e.empty() ? -1 : add(Path("e"), e);
        std::vector<bool> replaced;
        files.Commit(&replaced);
        const bool headerResult = !headerDirty || (sessionFile >= 0 && replaced[size_t(sessionFile)]);
        const bool eventsResult = eventsFile >= 0 && replaced[size_t(eventsFile)];
        if (headerResult || eventsResult)
        {
            eventsDirty = false;
            headerDirty = false;
            return true;
        }
        return false;
    }

    // Rewrites only the position, without formatting the events again. The container folder must
    // already exist, and the dirty marks are left as they are.
    bool EventContainer::SaveReadPosition()
    {
        return WriteContainerFile(Path("p"), std::to_string(readPosition));
    }

    // The folder member must be set beforehand, as Reset leaves it alone. The buffer size only
    // sets how many bytes are read at a time, because the reader joins lines that are split
    // between pieces.
    bool EventContainer::Load(const std::string& containerName, char* buffer, size_t size)
    {
        Reset();
        id = ParseId(containerName);
        // Undoes AssignId: 170000000000007 gives the time 1700000000 and the sequence 7.
        time = uint32_t(id / 100000);
        sequence = uint16_t(id % 100000);
        name = containerName;
        if (id == 0 || buffer == nullptr || size == 0)
            return false;

        bool eventsResult = false;
        const int fd = ::open(Path("e").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
        {
            struct stat st;
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                size_t(st.st_size) <= kMaxEventFileBytes)
            {
                EventLinesReader reader(lines);
                size_t total = 0;
                bool failed = false;
                for (;;)
                {
                    const ssize_t n = ::read(fd, buffer, size);
                    if (n < 0 && errno == EINTR)
                        continue;
                    // The running total is checked as well as the size from fstat, so a file that
                    // grows during the read is still bounded.
                    if (n < 0 || total + size_t(n) > kMaxEventFileBytes)
                    {
                        failed = true;
                        break;
                    }
                    if (n == 0)
                        break;
                    total += size_t(n);
                    reader.Feed(buffer, size_t(n));
                }
                eventsResult = reader.Finish() && !failed;
            }
            ::close(fd);
        }
        if (!eventsResult)
            lines.Clear();

        std::string text;
        const bool sessionResult = ReadSmallFile(Path("s"), kMaxHeaderFileBytes, text);
        if (sessionResult)
            session = text;
        if (ReadSmallFile(Path("g"), kMaxHeaderFileBytes, text))
            group = text;
        if (ReadSmallFile(Path("p"), kMaxHeaderFileBytes, text))
        {
            // A position that is not a count of the events read is damage.
            uint64_t position = 0;
            // A position equal to the count is valid and means that all events were read: with
            // three events "3" is accepted and "4" is not. Without a "p" file the position stays 0
            // from Reset.
            if (!ParseDecimal(text, position) || position > lines.Count())
            {
                Reset();
                // The name is put back after the reset so that the caller can still tell which
                // folder failed.
                name = containerName;
                return false;
            }
            readPosition = position;
        }
        if (sessionResult || eventsResult)
        {
            eventsDirty = false;
            headerDirty = false;
            return true;
        }
        return false;
    }

    // Clears the content for reuse but keeps folder and owner, which say where the container
    // belongs.
    void EventContainer::Reset()
    {
        name.clear();
        session.clear();
        group.clear();
        lines.Clear();
        id = 0;
        time = 0;
        sequence = 0;
        busy = eventsDirty = headerDirty = held = false;
        readPosition = 0;
    }

    bool EventContainer::IsFinished(const std::string& folder, const std::string& name)
    {
        struct stat st;
        // Only the presence of an entry named "d" counts; its content and kind are not looked at.
        return ::lstat((folder + "/" + name + "/d").c_str(), &st) == 0;
    }

    bool EventContainer::SetFinished(const std::string& folder, const std::string& name)
    {
        return WriteContainerFile(folder + "/" + name + "/d", std::string());
    }

    bool EventContainer::Remove(const std::string& folder, const std::string& name)
    {
        // The name must be a single folder inside the archive. An empty name or "." would delete
        // the archive folder itself, and ".." or a slash could reach outside it.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return false;
        std::error_code ec;
        std::filesystem::remove_all(folder + "/" + name, ec);
        // A folder that does not exist is no error for remove_all, so removing it twice also
        // returns true.
        return !ec;
    }

    std::vector<std::string> EventContainer::ListArchive(const std::string& folder)
    {
        std::vector<std::pair<uint64_t, std::string>> found;
        // An archive folder that cannot be opened gives an empty list.
        if (DIR* dir = ::opendir(folder.c_str()))
        {
            while (const dirent* entry = ::readdir(dir))
            {
                const std::string entryName = entry->d_name;
                if (entryName == "." || entryName == ".." || !IsDirectory(folder + "/" + entryName))
                    continue;
                const size_t dot = entryName.rfind('.');
                // A folder name without leading digits gets id 0 and sorts to the front.
                found.emplace_back(ParseId(dot == std::string::npos ? entryName : entryName.substr(0, dot)), entryName);
            }
            ::closedir(dir);
        }
        // Sorting by number puts "9.x" before "10.y", which text order would reverse. Equal ids
        // are ordered by name, so the result does not depend on the order readdir returns.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b)
                         { return a.first != b.first ? a.first < b.first : a.second < b.second; });
        std::vector<std::string> names;
        for (size_t i = 0; i < found.size(); ++i)
            if (i == 0 || found[i].first != found[i - 1].first)
                names.push_back(found[i].second);
        return names;
    }
} // namespace KolviEngine::Analytics
