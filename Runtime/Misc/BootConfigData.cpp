/*
 * Splits configuration text and command-line arguments into keys with value lists and answers
 * typed look-ups on them. AddText and AddArguments both feed Append, which creates an entry when a
 * key is new and otherwise adds to the existing one; queries go through Find, which turns a key
 * into a position in m_Entries. m_Entries and m_Index must change together, since each index value
 * is such a position.
 */
#include "Runtime/Misc/BootConfigData.h"

#include "Runtime/Utilities/Word.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A lone "-" and negative numbers such as "-5" count as values; "-x" is a key.
    bool StartsKey(const char* argument)
    {
        return argument != nullptr && argument[0] == '-' && argument[1] != '\0' &&
               !(argument[1] >= '0' && argument[1] <= '9');
    }

    bool ReadWholeFile(const char* path, dynamic_array<char>& out)
    {
        // Non-blocking, so that a FIFO in the file's place does not wait for a writer;
        // only a regular file is read (a device would never end).
        int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        // Checked on the open descriptor, so it covers the very file that is read. A folder can be
        // opened read-only and is refused here.
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        char buffer[4096];
        while (ok)
        {
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // Zero is the end of the file; a negative count fails the whole read, even when
                // earlier blocks are already in out.
                ok = n == 0;
                break;
            }
            out.insert(out.end(), buffer, buffer + n);
        }
        ::close(fd);
        return ok;
    }
} // namespace

BootConfigData::BootConfigData() {}

void BootConfigData::Clear()
{
    m_Entries.clear();
    m_Index.clear();
}

const BootConfigData::Entry* BootConfigData::Find(core::string_ref key) const
{
    auto it = m_Index.find(core::string(key.data(), key.size()));
    // The pointer goes into m_Entries, so appending a new key can invalidate it.
    return it != m_Index.end() ? &m_Entries[it->second] : nullptr;
}

void BootConfigData::Append(core::string_ref key, const char* value, size_t valueLength)
{
    Entry* entry = const_cast<Entry*>(Find(key));
    if (entry == nullptr)
    {
        // The size is taken before emplace_back and so equals the position the new entry is about
        // to get.
        m_Index.insert(std::make_pair(core::string(key.data(), key.size()), m_Entries.size()));
        entry = &m_Entries.emplace_back();
        entry->key.assign(key.data(), key.size());
    }
    // For a new key, null leaves GetValueCount at 0, while a non-null empty text makes it 1.
    if (value != nullptr)
        entry->values.push_back(core::string(value, valueLength));
}

void BootConfigData::AddText(const char* text, size_t length)
{
    core::string_ref rest(text, length);
    while (!rest.empty())
    {
        size_t end = rest.find('\n');
        core::string_ref line = rest.substr(0, end);
        rest = end == core::string_ref::npos ? core::string_ref() : rest.substr(end + 1);

        // Only the first '=' splits: "equals=x=y" gives the value "x=y".
        const size_t equals = line.find('=');
        core::string_ref key = TrimStringRef(line.substr(0, equals), " \t\r");
        if (key.empty())
            continue;
        if (equals == core::string_ref::npos)
        {
            Append(key, nullptr, 0);
            continue;
        }
        core::string_ref value = TrimStringRef(line.substr(equals + 1), " \t\r");
        // The literal keeps the pointer non-null for "key=", so that Append records an empty value
        // instead of none.
        Append(key, value.empty() ? "" : value.data(), value.size());
    }
}

void BootConfigData::AddArguments(const char* const* argv, int argc)
{
    core::string key;
    for (int i = 0; i < argc && argv != nullptr; ++i)
    {
        const char* argument = argv[i];
        if (argument == nullptr)
            continue;
        if (StartsKey(argument))
        {
            key.assign(argument + 1);
            // Recorded at once, so a switch with no values still answers HasKey.
            Append(key, nullptr, 0);
            continue;
        }
        Append(key, argument, std::strlen(argument));
    }
}

void BootConfigData::InitFromArguments(const char* const* argv, int argc)
{
    Clear();
    AddArguments(argv, argc);
}

bool BootConfigData::InitFromFileAndArguments(const char* const* argv, int argc, const char* pathFormat, ...)
{
    va_list args;
    va_start(args, pathFormat);
    core::string path = VFormat(pathFormat, args);
    va_end(args);

    // Read into a local buffer, so that a failure part-way leaves the old entries alone.
    dynamic_array<char> contents;
    if (!ReadWholeFile(path.c_str(), contents))
        return false;
    Clear();
    AddText(contents.data(), contents.size());
    // Added after the file's lines: for a key in both, index 0 stays the file's value.
    AddArguments(argv, argc);
    return true;
}

bool BootConfigData::HasKey(const char* key) const
{
    return key != nullptr && Find(key) != nullptr;
}

const char* BootConfigData::GetValue(const char* key, size_t index) const
{
    const Entry* entry = key != nullptr ? Find(key) : nullptr;
    if (entry == nullptr || index >= entry->values.size())
        return nullptr;
    return entry->values[index].c_str();
}

size_t BootConfigData::GetValueCount(const char* key) const
{
    const Entry* entry = key != nullptr ? Find(key) : nullptr;
    return entry != nullptr ? entry->values.size() : 0;
}

BootConfigData& GetBootConfig()
{
    // Never deleted, so the reference stays valid during static destruction.
    static BootConfigData* s_Config = new BootConfigData();
    return *s_Config;
}

int32_t GetBootConfigInt(const BootConfigData& config, const char* key, int32_t defaultValue)
{
    const char* value = config.GetValue(key, 0);
    if (value == nullptr)
        return defaultValue;
    // Text without a number does not bring back the default: "junk" gives 0.
    return StringToInt(value, std::strlen(value));
}

bool GetBootConfigBool(const BootConfigData& config, const char* key, bool defaultValue)
{
    if (!config.HasKey(key))
        return defaultValue;
    const char* value = config.GetValue(key, 0);
    if (value == nullptr || value[0] == '\0')
        return true;
    static const char* const kTrue[] = {"true", "yes", "1", "on"};
    static const char* const kFalse[] = {"false", "no", "0", "off"};
    for (const char* text : kTrue)
    {
        if (StrICmp(value, text) == 0)
            return true;
    }
    for (const char* text : kFalse)
    {
        if (StrICmp(value, text) == 0)
            return false;
    }
    return defaultValue;
}
