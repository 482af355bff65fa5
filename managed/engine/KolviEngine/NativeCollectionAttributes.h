/*
 * Declares empty attribute classes in two namespaces, each with nothing but the XK_CLASS line that
 * ties it to System::Attribute. NativeArray<T> lists four of the LowLevel::Unsafe ones in its
 * class description, and that is where reflection finds them.
 */
#pragma once
// The tag attributes of the native collections: they mark containers and job fields for
// checks this system does not make (no job safety system here), so they carry nothing and
// nothing reads them but reflection. NativeArray<T> carries the container tags.

#include "xk/attributes.h"

namespace Kolvi::Collections
{
    // Distinct from NativeContainerSupportsDeallocateOnJobCompletionAttribute below, which is the
    // one NativeArray<T> carries. Neither frees anything: a block lives until Dispose is called.
    class DeallocateOnJobCompletionAttribute : public System::Attribute
    {
        XK_CLASS(DeallocateOnJobCompletionAttribute, System::Attribute)
    };
    // Element access is the same with or without this tag: NativeArray<T> accepts any index in [0,
    // Length) from any thread.
    class NativeDisableParallelForRestrictionAttribute : public System::Attribute
    {
        XK_CLASS(NativeDisableParallelForRestrictionAttribute, System::Attribute)
    };
    class NativeFixedLengthAttribute : public System::Attribute
    {
        XK_CLASS(NativeFixedLengthAttribute, System::Attribute)
    };
    class NativeMatchesParallelForLengthAttribute : public System::Attribute
    {
        XK_CLASS(NativeMatchesParallelForLengthAttribute, System::Attribute)
    };
    // Does not make an array read-only, as set_Item tests only the element pointer and the index.
    class ReadOnlyAttribute : public System::Attribute
    {
        XK_CLASS(ReadOnlyAttribute, System::Attribute)
    };
    class WriteOnlyAttribute : public System::Attribute
    {
        XK_CLASS(WriteOnlyAttribute, System::Attribute)
    };
} // namespace Kolvi::Collections

namespace Kolvi::Collections::LowLevel::Unsafe
{
    // The first of the four tags on NativeArray<T>. The others are the three
    // NativeContainerSupports classes below.
    class NativeContainerAttribute : public System::Attribute
    {
        XK_CLASS(NativeContainerAttribute, System::Attribute)
    };
    class NativeContainerIsAtomicWriteOnlyAttribute : public System::Attribute
    {
        XK_CLASS(NativeContainerIsAtomicWriteOnlyAttribute, System::Attribute)
    };
    class NativeContainerIsReadOnlyAttribute : public System::Attribute
    {
        XK_CLASS(NativeContainerIsReadOnlyAttribute, System::Attribute)
    };
    class NativeContainerNeedsThreadIndexAttribute : public System::Attribute
    {
        XK_CLASS(NativeContainerNeedsThreadIndexAttribute, System::Attribute)
    };
    class NativeContainerSupportsDeallocateOnJobCompletionAttribute : public System::Attribute
    {
        XK_CLASS(NativeContainerSupportsDeallocateOnJobCompletionAttribute, System::Attribute)
    };
    // Has no Attribute suffix, unlike its neighbours. NativeArray<T> refers to it by this exact
    // name, so the two must change together.
    class NativeContainerSupportsDeferredConvertListToArray : public System::Attribute
    {
        XK_CLASS(NativeContainerSupportsDeferredConvertListToArray, System::Attribute)
    };
    class NativeContainerSupportsMinMaxWriteRestrictionAttribute : public System::Attribute
    {
        XK_CLASS(NativeContainerSupportsMinMaxWriteRestrictionAttribute, System::Attribute)
    };
    class NativeDisableContainerSafetyRestrictionAttribute : public System::Attribute
    {
        XK_CLASS(NativeDisableContainerSafetyRestrictionAttribute, System::Attribute)
    };
    class NativeDisableUnsafePtrRestrictionAttribute : public System::Attribute
    {
        XK_CLASS(NativeDisableUnsafePtrRestrictionAttribute, System::Attribute)
    };
    class NativeSetClassTypeToNullOnScheduleAttribute : public System::Attribute
    {
        XK_CLASS(NativeSetClassTypeToNullOnScheduleAttribute, System::Attribute)
    };
    // Only a mark: the class has no code that would write a thread index into a field.
    class NativeSetThreadIndexAttribute : public System::Attribute
    {
        XK_CLASS(NativeSetThreadIndexAttribute, System::Attribute)
    };
} // namespace Kolvi::Collections::LowLevel::Unsafe
