#pragma once
// Managed types that exist for the engine's sake:
//   - TrackedReference: the base of managed objects standing for a native object by its raw
//     address; identity is that address (zero is none and equals null);
//   - ManagedStreamHelpers: the callbacks through which the engine reads a stream that managed
//     code supplies (checked in order: result address, stream, readable, seekable; the first
//     failing check raises and nothing is read or written);
//   - LowerResBlitTexture and PreloadData: engine object types kept in the build for the
//     engine's lookup;
//   - ScriptingUtility: what the engine calls to see that managed code runs at all;
//   - LowLevel.PlayerLoopSystem's UpdateFunction: the delegate a managed player-loop system
//     runs through.

#include "KolviEngine/Object.h"
#include "xk/array.h"
#include "xk/delegate.h"
#include "xk/io.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;

    class TrackedReference : public System::Object
    {
        XK_CLASS(TrackedReference, System::Object)
      public:
        intptr_t m_Ptr = 0;

        static bool op_Equality(Ref<TrackedReference> x, Ref<TrackedReference> y);
        static bool op_Inequality(Ref<TrackedReference> x, Ref<TrackedReference> y) { return !op_Equality(x, y); }
        bool Equals(Ref<System::Object> o) override;
        int32_t GetHashCode() override { return int32_t(uint32_t(uint64_t(m_Ptr))); }
    };

    class ManagedStreamHelpers : public System::Object
    {
        XK_CLASS(ManagedStreamHelpers, System::Object)
      public:
        static void ValidateLoadFromStream(Ref<System::IO::Stream> stream);
        static void ManagedStreamRead(Ref<xk::Array<uint8_t>> buffer, int32_t offset, int32_t count,
                                      Ref<System::IO::Stream> stream, intptr_t returnValueAddress);
        static void ManagedStreamSeek(int64_t offset, uint32_t origin, Ref<System::IO::Stream> stream,
                                      intptr_t returnValueAddress);
        static void ManagedStreamLength(Ref<System::IO::Stream> stream, intptr_t returnValueAddress);
    };

    class LowerResBlitTexture : public Object
    {
        XK_CLASS(LowerResBlitTexture, Object)
      public:
        void LowerResBlitTextureDontStripMe() {}
    };

    class PreloadData : public Object
    {
        XK_CLASS(PreloadData, Object)
      public:
        void PreloadDataDontStripMe() {}
    };

    class ScriptingUtility : public System::Object
    {
        XK_CLASS(ScriptingUtility, System::Object)
      public:
        // Reaching this at all is the answer.
        static bool IsManagedCodeWorking() { return true; }
    };
} // namespace KolviEngine

namespace KolviEngine::LowLevel
{
    struct PlayerLoopSystem
    {
        XK_STRUCT(PlayerLoopSystem)
        class UpdateFunction : public xk::DelegateOf<void()>
        {
            XK_CLASS(UpdateFunction, xk::DelegateOf<void()>)
        };

        Ref<System::Type> type;
        Ref<xk::Array<PlayerLoopSystem>> subSystemList;
        Ref<UpdateFunction> updateDelegate;
        intptr_t updateFunction = 0;
        intptr_t loopConditionFunction = 0;
    };
} // namespace KolviEngine::LowLevel
