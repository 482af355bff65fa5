#pragma once
// KolviEngine.Profiling.Memory.Experimental: the managed end of the engine's memory snapshot.
// When the engine takes a snapshot it asks PrepareMetadata for a blob that the application
// fills through its metadata callback, and reports the snapshot's end to FinalizeSnapshot,
// whose callback is one-shot. The blob, little-endian: description length (UTF-16 units)
// and units, platform name length and units, then with a screenshot its raw data size, the
// data, width and height, and last the screenshot's texture format (0 without one).
// Main thread.

#include "KolviEngine/Texture.h"
#include "xk/actions.h"
#include "xk/array.h"

namespace KolviEngine::Profiling::Memory::Experimental
{
    using xk::Ref;

    class SnapshotMetadata : public System::Object
    {
        XK_CLASS(SnapshotMetadata, System::Object)
      public:
        Ref<System::String> description;
        Ref<System::String> platformName;
        Ref<KolviEngine::Texture2D> screenshot;
    };

    class MemoryProfiler : public System::Object
    {
        XK_CLASS(MemoryProfiler, System::Object)
      public:
        static inline constinit Ref<System::Action2<Ref<System::String>, bool>> s_SnapshotFinished;
        static inline constinit Ref<System::Action1<Ref<SnapshotMetadata>>> s_MetadataRequested;

        static Ref<xk::Array<uint8_t>> PrepareMetadata();
        static void FinalizeSnapshot(Ref<System::String> path, bool result);
        // Each write tests every index against the array (IndexOutOfRangeException).
        static int32_t WriteInt32(Ref<xk::Array<uint8_t>> array, int32_t offset, int32_t value);
        static int32_t WriteUtf16(Ref<xk::Array<uint8_t>> array, int32_t offset, Ref<System::String> value);
    };
} // namespace KolviEngine::Profiling::Memory::Experimental
