#pragma once
// Opaque handles of the managed runtime as the engine sees them. The records
// behind them belong to the runtime; the engine never frees them.

#include <cstdint>

namespace xk
{
    struct ClassInfo;
    struct MethodInfo;
    struct FieldInfo;
    struct TypeInfo;
    struct ImageInfo;
    struct DomainInfo;
    struct AttrInfo;
    struct LivenessState;
} // namespace xk

typedef xk::ClassInfo* ScriptingClassPtr;
typedef xk::MethodInfo* ScriptingMethodPtr;
typedef xk::FieldInfo* ScriptingFieldPtr;
typedef xk::TypeInfo* ScriptingTypePtr;
typedef xk::ImageInfo* ScriptingImagePtr;
typedef xk::ImageInfo* ScriptingAssemblyPtr;
typedef xk::DomainInfo* ScriptingDomainPtr;
typedef xk::AttrInfo* ScriptingCustomAttrsPtr;
typedef xk::LivenessState* ScriptingLivenessStatePtr;

// Managed references: header pointers (class pointer at +0, monitor at +8,
// fields from +16).
typedef void* ScriptingObjectPtr;
typedef void* ScriptingArrayPtr;
typedef void* ScriptingStringPtr;
typedef void* ScriptingExceptionPtr;
