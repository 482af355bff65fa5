#pragma once
// User defaults: a persistent store of typed values under string keys, with a
// registration layer of defaults that answers reads while a key holds no value of
// its own (the registration layer is never saved).
//
// Persistence: one property file (see PropertyFile.h), normally
// <home>/Library/Preferences/<domain>.json. load() reads it; synchronize() writes it
// when something changed, replacing the file atomically (AtomicFile.h). A torn,
// unreadable or non-dictionary file is treated as empty and reported with one log line
// (Log.h); it is never fatal, and the first synchronize() after a change replaces it.
// synchronizeInBackground() makes the same write on a thread of its own, so the caller does
// not wait for the disk; writes of one store reach the file in the order they were asked for.
//
// Thread: every member locks internally, so any thread may call; the shell uses the
// main thread. Returned pointers are valid until the next change of that key.
#include "platform/hostkit/Value.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hk
{
    class UserDefaults
    {
      public:
        // An empty path keeps values in memory only.
        explicit UserDefaults(std::string filePath = {});
        // Waits for a write still under way.
        ~UserDefaults();
        UserDefaults(const UserDefaults&) = delete;
        UserDefaults& operator=(const UserDefaults&) = delete;

        // The application's domain. Memory-only until ConfigureStandard names its file.
        static UserDefaults& Standard();
        // Points the standard defaults at `filePath` and loads it (registered defaults stay).
        static void ConfigureStandard(const std::string& filePath);

        const std::string& path() const { return m_Path; }
        void setPath(std::string filePath);

        // Replaces the stored values with the file's; false when the file exists but
        // cannot be used (then the store is empty). A missing file is an empty store.
        // Temporaries of the file that killed writers left behind are removed first
        // (SweepStaleTemporaries).
        bool load();
        // Writes the stored values if they changed since the last load/write. True when
        // the file is up to date afterwards (also for a memory-only store). Waits for a
        // background write first.
        bool synchronize();
        // The same write, started on a thread of its own: returns at once. The next
        // synchronize, load, path change or the store's end waits for it. A write that fails
        // (one log line) leaves the store changed, so the next synchronize writes again.
        void synchronizeInBackground();

        // Merges `defaults` into the registration layer (later registrations win).
        void registerDefaults(const Value::DictionaryType& defaults);

        // The key's own value, else its registered default, else a copy of Null.
        Value valueForKey(const std::string& key) const;
        bool hasValue(const std::string& key) const { return !valueForKey(key).isNull(); }

        // A Null value removes the key.
        void setValue(const std::string& key, Value value);
        void setInteger(const std::string& key, int64_t v) { setValue(key, Value::Integer(v)); }
        void setBool(const std::string& key, bool v) { setValue(key, Value::Bool(v)); }
        void setFloat(const std::string& key, float v) { setValue(key, Value::Real(double(v))); }
        void setDouble(const std::string& key, double v) { setValue(key, Value::Real(v)); }
        void setString(const std::string& key, std::string v) { setValue(key, Value::String(std::move(v))); }
        void setData(const std::string& key, std::vector<uint8_t> v) { setValue(key, Value::Data(std::move(v))); }
        // Removes the key's own value; a registered default then answers again.
        void removeObjectForKey(const std::string& key);

        // Registered defaults overlaid with the stored values.
        Value::DictionaryType dictionaryRepresentation() const;
        // Only the stored values (what the file holds after synchronize()).
        Value::DictionaryType persistentValues() const;

      private:
        // Joins the background writer; the caller holds m_WriteMutex.
        void waitForWriterLocked();

        // One write of the file at a time, taken before m_Mutex.
        std::mutex m_WriteMutex;
        std::thread m_Writer;
        mutable std::mutex m_Mutex;
        std::string m_Path;
        Value::DictionaryType m_Values;
        Value::DictionaryType m_Registered;
        bool m_Dirty = false;
    };
} // namespace hk
