#pragma once
// Metadata flag words (the standard managed-metadata values) and the constant
// member records that class tables are made of. The runtime turns them into its
// own records (ClassInfo, FieldInfo, MethodInfo) when a class is first used.

#include "xk/object.h"

namespace xk
{
    // Type attributes.
    enum : uint32_t
    {
        TA_NotPublic = 0x0,
        TA_Public = 0x1,
        TA_NestedPublic = 0x2,
        TA_NestedPrivate = 0x3,
        TA_Interface = 0x20,
        TA_Abstract = 0x80,
        TA_Sealed = 0x100,
        TA_Serializable = 0x2000,
    };
    // Field attributes.
    enum : uint32_t
    {
        FA_Private = 0x1,
        FA_Assembly = 0x3,
        FA_Family = 0x4,
        FA_Public = 0x6,
        FA_AccessMask = 0x7,
        FA_Static = 0x10,
        FA_InitOnly = 0x20,
        FA_Literal = 0x40,
        FA_NotSerialized = 0x80,
    };
    // Method attributes.
    enum : uint32_t
    {
        MA_Private = 0x1,
        MA_Assembly = 0x3,
        MA_Family = 0x4,
        MA_Public = 0x6,
        MA_AccessMask = 0x7,
        MA_Static = 0x10,
        MA_Final = 0x20,
        MA_Virtual = 0x40,
        MA_HideBySig = 0x80,
        MA_Abstract = 0x400,
        MA_SpecialName = 0x800,
        MA_RTSpecialName = 0x1000,
    };
    // Element-type codes.
    enum : uint8_t
    {
        ET_Void = 0x01,
        ET_Boolean = 0x02,
        ET_Char = 0x03,
        ET_I1 = 0x04,
        ET_U1 = 0x05,
        ET_I2 = 0x06,
        ET_U2 = 0x07,
        ET_I4 = 0x08,
        ET_U4 = 0x09,
        ET_I8 = 0x0a,
        ET_U8 = 0x0b,
        ET_R4 = 0x0c,
        ET_R8 = 0x0d,
        ET_String = 0x0e,
        ET_ValueType = 0x11,
        ET_Class = 0x12,
        ET_GenericInst = 0x15,
        ET_I = 0x18,
        ET_U = 0x19,
        ET_Object = 0x1c,
        ET_SzArray = 0x1d,
    };
    // Parameter attribute bit of out parameters.
    inline constexpr uint16_t kParamOut = 0x2;

    // Uniform invoker: `fn` points at the erased member or function pointer, `self`
    // is the header pointer (value data for struct methods, null for statics),
    // `args` follow the argument convention (pointer to the value for value kinds,
    // the header pointer for references). Returns the header pointer of the result
    // (boxed for values, null for void).
    using Invoker = void* (*)(const void* fn, void* self, void** args);

    struct SigDesc
    {
        TypeFn ret;
        const TypeFn* params;
        int32_t count;
    };

    struct AttrEntry
    {
        ClassFn klass;
        void* (*construct)(); // returns the header pointer of a new attribute object
    };
    using AttrListFn = const AttrEntry* (*)(int32_t* count);

    enum MemberKind : uint8_t
    {
        kMemNone = 0,
        kMemField,
        kMemStaticField,
        kMemMethod,
        kMemInterface,
        kMemNestedIn,
        kMemFinalizer,
        kMemCctor,
        kMemClassAttrs,
        kMemEnumValue,
    };

    struct MemberDesc
    {
        uint8_t kind = kMemNone;
        const char* name = nullptr;
        uint32_t flags = 0;
        TypeFn type = nullptr; // fields
        int32_t offset = 0;    // fields: header-relative
        int32_t size = 0;      // fields: sizeof the C++ member
        const void* staticAddr = nullptr;
        const void* fn = nullptr; // methods: erased pointer
        Invoker invoker = nullptr;
        const SigDesc* sig = nullptr;
        ClassFn klass = nullptr;   // interface, nested-in
        void (*plain)() = nullptr; // cctor
        AttrListFn attrs = nullptr;
        int64_t value = 0; // enum values
    };
} // namespace xk
