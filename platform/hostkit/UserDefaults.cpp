/*
 * Keeps a stored and a registered layer of values in memory and moves the stored one to and from a
 * single property file. Reads and changes of values take m_Mutex alone; whatever touches the file
 * or its path takes m_WriteMutex first, joins the background writer and only then takes m_Mutex. A
 * change sets m_Dirty and a save clears it, so a save with nothing new writes nothing.
 */
#include "platform/hostkit/UserDefaults.h"
#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/Log.h"
#include "platform/hostkit/PropertyFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace hk
{
    UserDefaults::UserDefaults(std::string filePath) : m_Path(std::move(filePath)) {}

    UserDefaults::~UserDefaults()
    {
        std::lock_guard<std::mutex> write(m_WriteMutex);
        waitForWriterLocked();
    }

    // Must run before the caller takes m_Mutex: a writer whose save failed needs that mutex to set
    // m_Dirty, so joining it with the mutex held would never end. The joinable test skips a store
    // with no writer, where join would throw.
    void UserDefaults::waitForWriterLocked()
    {
        if (m_Writer.joinable())
            m_Writer.join();
    }

    UserDefaults& UserDefaults::Standard()
    {
        static UserDefaults defaults;
        return defaults;
    }

    void UserDefaults::ConfigureStandard(const std::string& filePath)
    {
        Standard().setPath(filePath);
        Standard().load();
    }

    void UserDefaults::setPath(std::string filePath)
    {
        std::lock_guard<std::mutex> write(m_WriteMutex);
        waitForWriterLocked();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Path = std::move(filePath);
        // The values in memory count as unsaved for the new path, so the next synchronize writes
        // them there. ConfigureStandard loads straight afterwards, which drops them and clears the
        // mark.
        m_Dirty = true;
    }

    bool UserDefaults::load()
    {
        std::lock_guard<std::mutex> write(m_WriteMutex);
        waitForWriterLocked();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Values.clear();
        // Cleared before the early returns, so an unusable file stays on disk until a value is
        // changed.
        m_Dirty = false;
        if (m_Path.empty())
            return true;
        SweepStaleTemporaries(m_Path);
        struct stat st
        {
        };
        // Only a missing file ends quietly here; after any other stat failure the read below
        // decides.
        if (::stat(m_Path.c_str(), &st) != 0 && errno == ENOENT)
            return true;
        Value root;
        std::string error;
        if (!ReadPropertyFileAtPath(m_Path, root, &error))
        {
            LogLine("hostkit: preferences file %s is unreadable (%s); starting with empty preferences", m_Path.c_str(),
                    error.c_str());
            return false;
        }
        if (!root.isDictionary())
        {
            LogLine("hostkit: preferences file %s does not hold a dictionary; starting with empty preferences",
                    m_Path.c_str());
            return false;
        }
        m_Values = root.dictionary();
        return true;
    }

    namespace
    {
        bool WritePreferencesFile(const std::string& path, const std::string& text)
        {
            // "/a/b.json" creates "/a"; "b.json" and "/b.json" have no folder to create.
            const size_t slash = path.find_last_of('/');
            if (slash != std::string::npos && slash > 0)
                CreateDirectories(path.substr(0, slash));
            return WriteFileAtomically(path, text.data(), text.size());
        }
    } // namespace

    bool UserDefaults::synchronize()
    {
        std::lock_guard<std::mutex> write(m_WriteMutex);
        waitForWriterLocked();
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Dirty || m_Path.empty())
            return true;
        if (!WritePreferencesFile(m_Path, WritePropertyFile(Value::Dictionary(m_Values))))
            return false;
        m_Dirty = false;
        return true;
    }

    void UserDefaults::synchronizeInBackground()
    {
        std::lock_guard<std::mutex> write(m_WriteMutex);
        waitForWriterLocked();
        std::string path, text;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Dirty || m_Path.empty())
                return;
            path = m_Path;
            text = WritePropertyFile(Value::Dictionary(m_Values));
            // Cleared together with the snapshot, not after the write: a value set while the disk
            // works marks the store again and is not lost.
            m_Dirty = false;
        }
        // Takes m_Mutex on failure, so it may run only once the block above has released it, also
        // when called directly in the catch.
        const auto writeOrMarkChanged = [this](const std::string& file, const std::string& bytes)
        {
            if (WritePreferencesFile(file, bytes))
                return;
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Dirty = true;
        };
        try
        {
            // The thread gets its own copies of both strings. The join above matters here too:
            // assigning over a joinable thread ends the program.
            m_Writer = std::thread(writeOrMarkChanged, path, text);
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the caller waits for the write instead.
            writeOrMarkChanged(path, text);
        }
    }

    void UserDefaults::registerDefaults(const Value::DictionaryType& defaults)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& [k, v] : defaults)
            m_Registered[k] = v;
    }

    Value UserDefaults::valueForKey(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Values.find(key);
        if (it != m_Values.end())
            return it->second;
        it = m_Registered.find(key);
        if (it != m_Registered.end())
            return it->second;
        return Value();
    }

    void UserDefaults::setValue(const std::string& key, Value value)
    {
        // Handled before locking, since removeObjectForKey takes the same non-recursive mutex.
        if (value.isNull())
        {
            removeObjectForKey(key);
            return;
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Values.find(key);
        // Setting an equal value leaves m_Dirty alone and so causes no write.
        if (it != m_Values.end() && it->second == value)
            return;
        m_Values[key] = std::move(value);
        m_Dirty = true;
    }

    void UserDefaults::removeObjectForKey(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Values.erase(key) > 0)
            m_Dirty = true;
    }

    Value::DictionaryType UserDefaults::dictionaryRepresentation() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Value::DictionaryType all = m_Registered;
        for (const auto& [k, v] : m_Values)
            all[k] = v;
        return all;
    }

    Value::DictionaryType UserDefaults::persistentValues() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Values;
    }
} // namespace hk
