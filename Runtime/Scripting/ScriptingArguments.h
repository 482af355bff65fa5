#pragma once
// The argument block of a native-to-managed call: up to 12 arguments with kind
// tags. Value kinds live in the block's own slots and the runtime receives
// their addresses; references (strings, objects, arrays) are passed as they
// are; structs and raw pointers pass the caller's pointer, which must stay
// valid until the call is made. Adders do not check the capacity.
//
// Owns nothing and keeps nothing alive beyond the call. One thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>

struct ScriptingArguments
{
    enum
    {
        kMaxArgs = 12
    };
    enum Kind : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kDouble = 3,
        kString = 4,
        kObject = 5,
        kStruct = 6,
        kArray = 7,
        kEnum = 8,
        kInt64 = 9,
        kIntPtr = 10,
        kUInt64 = 11,
        kRawPointer = 12,
    };

    union Value
    {
        uint8_t b;
        int32_t i;
        float f;
        double d;
        int64_t i64;
        uint64_t u64;
        intptr_t ip;
    };

    Value values[kMaxArgs];
    void* arguments[kMaxArgs];
    int32_t kinds[kMaxArgs];
    int32_t count;

    ScriptingArguments() { Clear(); }
    ScriptingArguments(const ScriptingArguments& other) { CopyConstruct(other); }
    ScriptingArguments& operator=(const ScriptingArguments& other)
    {
        Assign(other);
        return *this;
    }

    void Clear();

    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddUInt64(uint64_t value);
    void AddIntPtr(intptr_t value);
    // Creates a managed string.
    void AddString(const char* utf8);
    void AddStringObject(ScriptingStringPtr string);
    void AddObject(ScriptingObjectPtr object);
    void AddArray(ScriptingArrayPtr array);
    void AddStruct(void* data);
    void AddRawPointer(void* pointer);

    int GetCount() const { return count; }
    bool GetBooleanAt(int index) const { return values[index].b == 1; }
    // Lowers the count to the method's parameter count; returns that count.
    int LimitCountToMethod(ScriptingMethodPtr method);
    bool CountMatchesMethod(ScriptingMethodPtr method) const;

    void CopyConstruct(const ScriptingArguments& other);
    void Assign(const ScriptingArguments& other);
    void CopyArguments(const ScriptingArguments& other);

  private:
    void AddValue(Kind kind);
    void AddReference(Kind kind, void* reference);
};
