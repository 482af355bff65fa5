/*
 * Compares managed references to native objects by address, and lets the engine read, seek and
 * measure a managed stream. Equals and the inequality operator both go through op_Equality, so one
 * rule decides all comparisons. Each of the three stream callbacks runs the same sequence: check
 * the result address, validate the stream, make one stream call, then copy the result to the
 * address. As the copy comes last, a call that raises leaves the caller's memory untouched.
 */
#include "KolviEngine/TrackedReference.h"

#include "xk/exception.h"
#include "xk/register.h"

#include <cstring>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::TrackedReference, "KolviEngine.CoreModule.dll", "KolviEngine", "TrackedReference", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_METHOD(op_Equality, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(op_Inequality, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ManagedStreamHelpers, "KolviEngine.CoreModule.dll", "KolviEngine", "ManagedStreamHelpers", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(ValidateLoadFromStream, xk::MA_Assembly | xk::MA_Static)
    XK_METHOD(ManagedStreamRead, xk::MA_Assembly | xk::MA_Static)
    XK_METHOD(ManagedStreamSeek, xk::MA_Assembly | xk::MA_Static)
    XK_METHOD(ManagedStreamLength, xk::MA_Assembly | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::LowerResBlitTexture, "KolviEngine.CoreModule.dll", "KolviEngine", "LowerResBlitTexture", xk::TA_NotPublic)
    XK_CTOR()
    XK_METHOD(LowerResBlitTextureDontStripMe, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::PreloadData, "KolviEngine.CoreModule.dll", "KolviEngine", "PreloadData", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(PreloadDataDontStripMe, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ScriptingUtility, "KolviEngine.CoreModule.dll", "KolviEngine", "ScriptingUtility", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(IsManagedCodeWorking, xk::MA_Private | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::LowLevel::PlayerLoopSystem, "KolviEngine.CoreModule.dll", "KolviEngine.LowLevel", "PlayerLoopSystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(type, xk::FA_Public)
    XK_FIELD(subSystemList, xk::FA_Public)
    XK_FIELD(updateDelegate, xk::FA_Public)
    XK_FIELD(updateFunction, xk::FA_Public)
    XK_FIELD(loopConditionFunction, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::LowLevel::PlayerLoopSystem::UpdateFunction, "KolviEngine.CoreModule.dll", "", "UpdateFunction", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::LowLevel::PlayerLoopSystem)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // The tests use raw() to ask whether the reference itself is null, before either m_Ptr is
    // read. A null reference and an object whose address is 0 count as equal, whichever side each
    // is on.
    bool TrackedReference::op_Equality(Ref<TrackedReference> x, Ref<TrackedReference> y)
    {
        if (!x.raw() && !y.raw())
            return true;
        if (!x.raw())
            return y->m_Ptr == 0;
        if (!y.raw())
            return x->m_Ptr == 0;
        // Both objects exist here, so two separate wrappers of one address, say 0x5000, are equal.
        // GetHashCode is taken from the same field, which keeps equal wrappers on equal hash
        // codes.
        return x->m_Ptr == y->m_Ptr;
    }

    bool TrackedReference::Equals(Ref<System::Object> o)
    {
        return op_Equality(xk::As<TrackedReference>(o), Ref<TrackedReference>(this));
    }

    // Seekability is required even for a plain read or a length query, because the three callbacks
    // share this check. A forward-only stream is therefore refused by all of them.
    void ManagedStreamHelpers::ValidateLoadFromStream(Ref<System::IO::Stream> stream)
    {
        if (!stream)
            xk::ThrowArgumentNull("stream");
        if (!stream->get_CanRead())
            xk::ThrowArgument("Stream does not support reading.");
        if (!stream->get_CanSeek())
            xk::ThrowArgument("Stream does not support seeking.");
    }

    namespace
    {
        void RefuseNoResult(intptr_t address)
        {
            if (address == 0)
                xk::ThrowArgument("Return value address cannot be 0.");
        }
    } // namespace

    // The result may be smaller than count: with 2 bytes left and a count of 4, a stream can
    // return 2, and that number is what the engine receives.
    void ManagedStreamHelpers::ManagedStreamRead(Ref<xk::Array<uint8_t>> buffer, int32_t offset, int32_t count,
                                                 Ref<System::IO::Stream> stream, intptr_t returnValueAddress)
    {
        RefuseNoResult(returnValueAddress);
        ValidateLoadFromStream(stream);
        const int32_t read = stream->Read(buffer, offset, count);
        // The result is 4 bytes here but 8 in the seek and length callbacks, so the caller's slot
        // must match the callback. memcpy also puts no alignment demand on the address.
        std::memcpy(reinterpret_cast<void*>(returnValueAddress), &read, sizeof read);
    }

    void ManagedStreamHelpers::ManagedStreamSeek(int64_t offset, uint32_t origin, Ref<System::IO::Stream> stream,
                                                 intptr_t returnValueAddress)
    {
        RefuseNoResult(returnValueAddress);
        ValidateLoadFromStream(stream);
        // The origin follows the .NET values 0 for begin, 1 for current and 2 for end. An offset
        // of -4 from the end of a 100-byte stream gives position 96, which is the absolute
        // position written back.
        const int64_t position = stream->Seek(offset, System::IO::SeekOrigin(int32_t(origin)));
        std::memcpy(reinterpret_cast<void*>(returnValueAddress), &position, sizeof position);
    }

    void ManagedStreamHelpers::ManagedStreamLength(Ref<System::IO::Stream> stream, intptr_t returnValueAddress)
    {
        RefuseNoResult(returnValueAddress);
        ValidateLoadFromStream(stream);
        const int64_t length = stream->get_Length();
        std::memcpy(reinterpret_cast<void*>(returnValueAddress), &length, sizeof length);
    }
} // namespace KolviEngine
