#pragma once
// The managed object layouts the engine relies on, as inline reads. Objects are
// header pointers: class pointer +0, monitor +8, first field +16. Strings keep
// their int32 length at +16 and UTF-16 units from +20; arrays their bounds at
// +16, length word at +24 and elements from +32; boxed data starts at +16.

#include <cstdint>

namespace ScriptingLayout
{
    constexpr int kObjectHeaderSize = 16;
    constexpr int kStringLengthOffset = 16;
    constexpr int kStringCharsOffset = 20;
    constexpr int kArrayLengthOffset = 24;
    constexpr int kArrayHeaderSize = 32;
} // namespace ScriptingLayout

// Native pointer of an engine-object wrapper (first field); null for null.
inline void* ScriptingObjectGetCachedPtr(void* object)
{
    return object ? *reinterpret_cast<void**>(static_cast<char*>(object) + ScriptingLayout::kObjectHeaderSize)
                  : nullptr;
}
inline void ScriptingObjectSetCachedPtr(void* object, void* native)
{
    *reinterpret_cast<void**>(static_cast<char*>(object) + ScriptingLayout::kObjectHeaderSize) = native;
}

inline const char16_t* ScriptingStringGetChars(void* string)
{
    return reinterpret_cast<const char16_t*>(static_cast<char*>(string) + ScriptingLayout::kStringCharsOffset);
}
inline int32_t ScriptingStringGetLength(void* string)
{
    return string ? *reinterpret_cast<int32_t*>(static_cast<char*>(string) + ScriptingLayout::kStringLengthOffset) : 0;
}

// 0 for null; the low 32 bits of the length word.
inline int32_t ScriptingArrayLength(void* array)
{
    return array ? *reinterpret_cast<int32_t*>(static_cast<char*>(array) + ScriptingLayout::kArrayLengthOffset) : 0;
}
inline uint32_t ScriptingArrayLengthUnsigned(void* array)
{
    return static_cast<uint32_t>(ScriptingArrayLength(array));
}
// Requires a non-null array.
inline int32_t ScriptingArrayLengthNoNullCheck(void* array)
{
    return *reinterpret_cast<int32_t*>(static_cast<char*>(array) + ScriptingLayout::kArrayLengthOffset);
}
// No bounds check.
inline void* ScriptingArrayElementPtr(void* array, int32_t index, int32_t elementSize)
{
    return static_cast<char*>(array) + ScriptingLayout::kArrayHeaderSize + int64_t(index) * elementSize;
}
inline void** ScriptingArrayElementPtrRef(void* array, int32_t index)
{
    return static_cast<void**>(ScriptingArrayElementPtr(array, index, 8));
}
