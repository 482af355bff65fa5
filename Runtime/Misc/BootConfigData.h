#pragma once
// The boot configuration: keys with zero or more text values, read from the
// "boot.config" file of the bundle's Data folder and from the command line.
//
// File format: one "key=value" per line (CR LF or LF); blanks around key and
// value are dropped; a line without '=' records the key with no value; empty
// lines and lines with an empty key are skipped. A key given more than once
// collects all its values in order.
//
// Command line: an argument of '-' followed by a character that is not a digit
// starts a key (the text after the '-'); the following arguments up to the
// next key are its values; values before the first key go to the empty key.
//
// Thread safety: filled once on the main thread at start-up, read-only after.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class BootConfigData
{
  public:
    BootConfigData();

    // Reads the file at the printf-formed path, replaces the configuration
    // with its lines, then adds the arguments. False, with the configuration
    // untouched, when the file cannot be opened or read or is not a regular
    // file (a folder, a device or a FIFO in its place).
    bool InitFromFileAndArguments(const char* const* argv, int argc, const char* pathFormat, ...)
        __attribute__((format(printf, 4, 5)));
    // Replaces the configuration with the arguments.
    void InitFromArguments(const char* const* argv, int argc);

    void Clear();
    // Adds the key=value lines of a text.
    void AddText(const char* text, size_t length);
    void AddArguments(const char* const* argv, int argc);
    // Records the key (when new) and, when value is not null, appends it.
    void Append(core::string_ref key, const char* value, size_t valueLength);

    bool HasKey(const char* key) const;
    // The index-th value of the key, or null.
    const char* GetValue(const char* key, size_t index = 0) const;
    size_t GetValueCount(const char* key) const;

  private:
    struct Entry
    {
        core::string key;
        dynamic_array<core::string> values;
    };
    const Entry* Find(core::string_ref key) const;

    // Entries in the order their keys first appeared; the index finds a key's entry
    // without a scan, so a file of many keys reads in linear time.
    dynamic_array<Entry> m_Entries;
    core::hash_map<core::string, size_t> m_Index;
};

// The process-wide boot configuration read at start-up.
BootConfigData& GetBootConfig();

// An integer option: the first value by a decimal scan; defaultValue when the
// key or its value is missing.
int32_t GetBootConfigInt(const BootConfigData& config, const char* key, int32_t defaultValue);
// A boolean option: true when the key is present with no value, an empty value
// or "true", "yes", "1", "on"; false for "false", "no", "0", "off" (ASCII case
// ignored); otherwise defaultValue.
bool GetBootConfigBool(const BootConfigData& config, const char* key, bool defaultValue);
