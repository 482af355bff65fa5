#pragma once
// Shared by the audio module: how audio-kit failures are reported, the main-thread rule of
// the sound classes, the user data every engine sound and voice carries in the kit, and the
// weak records through which handles and sound instances refer to their targets.
//
// Reporting: a failed kit call whose failure changes nothing is logged as the error
// "%s(%d) : Error executing %s (%s)" (source file, line, the call as written, the kit's
// text) and execution goes on (AUDIO_CALL). A call that decides success reports through the
// audio manager instead (AudioManager::ReportError).
//
// Threads: the reporting works on any thread; the weak records count atomically.
#include "Runtime/Logging/LogAssert.h"

#include "platform/audiokit/Common.h"

#include <atomic>
#include <cstdint>

namespace Audio
{
    // Logs the failure of `call` (when result is not 0) and hands the result back.
    ak::Result CheckCall(ak::Result result, const char* file, int line, const char* call, int32_t instanceID = 0);

    // Logs "Function %s may only be called from main thread!" and stops the process when
    // called off the main thread.
    void AssertMainThread(const char* signature);

    // "static const char *SoundUserDataGeneric::GetUserDataString() [T = <type>]", and its
    // CRC-32 as the tag.
    struct SoundUserDataGeneric
    {
        uint32_t tag = 0;
        void* owner = nullptr;
        const char* typeText = nullptr;

        static uint32_t TagOf(const char* typeText);
        template <class T> static SoundUserDataGeneric Make(T* owner, const char* typeText)
        {
            SoundUserDataGeneric d;
            d.tag = TagOf(typeText);
            d.owner = owner;
            d.typeText = typeText;
            return d;
        }
        // The owner when `data` is user data whose tag is that of `typeText`; else null.
        static void* OwnerIfTagged(const void* data, const char* typeText);
    };

    extern const char kSoundInstanceUserDataText[];
    extern const char kChannelInstanceUserDataText[];

    // A counted record that refers to an object without owning it: the object clears the
    // pointer when it goes; the record lives while anybody counts on it.
    template <class T> struct WeakRecord
    {
        std::atomic<int32_t> count{1};
        T* target = nullptr;

        static WeakRecord* Create(T* target)
        {
            WeakRecord* r = new WeakRecord();
            r->target = target;
            return r;
        }
        void Retain() { count.fetch_add(1, std::memory_order_relaxed); }
        // Frees the record with the last count.
        void Release()
        {
            if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }
    };
} // namespace Audio

#define AUDIO_CALL(call) ::Audio::CheckCall((call), KOLVI_LOG_FILE, __LINE__, #call)
#define AUDIO_CALL_OBJECT(call, instanceID) ::Audio::CheckCall((call), KOLVI_LOG_FILE, __LINE__, #call, (instanceID))
#define AUDIO_MAIN_THREAD_ONLY() ::Audio::AssertMainThread(__PRETTY_FUNCTION__)
