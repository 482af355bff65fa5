#pragma once
// Shared helpers of the JSON back ends' tests: a log capture and one-field reads.

#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"

#include <string>
#include <vector>

// Collects the messages of error entries posted while it lives.
class JSONLogCapture
{
  public:
    JSONLogCapture()
    {
        Errors().clear();
        Sources().clear();
        RegisterLogCallback(&Collect);
    }
    ~JSONLogCapture() { UnregisterLogCallback(&Collect); }
    int Count(const char* message) const
    {
        int n = 0;
        for (const std::string& e : Errors())
            n += e == message ? 1 : 0;
        return n;
    }
    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    // "FILE:LINE" of each error, in the order of Errors().
    static std::vector<std::string>& Sources()
    {
        static std::vector<std::string> sources;
        return sources;
    }

  private:
    static void Collect(const LogEntry& entry, LogType type, bool)
    {
        if (type != kLogTypeError)
            return;
        Errors().push_back(entry.message);
        Sources().push_back(std::string(entry.file != nullptr ? entry.file : "") + ":" + std::to_string(entry.line));
    }
};

// Reads member "v" of `json` into a value that starts as `initial`.
template <class T> struct JSONFieldRead
{
    T value;
    bool found;
};

template <class T>
JSONFieldRead<T> ReadJSONField(const char* json, T initial, uint32_t metaFlags = 0, uint32_t options = 0)
{
    JSONRead reader(json, options);
    reader.Transfer(initial, "v", metaFlags);
    return JSONFieldRead<T>{initial, reader.DidReadLastProperty()};
}

// The compact text of a writer that transferred `value` as member "v".
template <class T> core::string WriteJSONField(T value, uint32_t metaFlags = 0, uint32_t options = 0)
{
    JSONWrite writer(options);
    writer.Transfer(value, "v", metaFlags);
    core::string text;
    writer.OutputToString(text);
    return text;
}
