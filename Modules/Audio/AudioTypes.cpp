/*
 * Implements the failure log, the main-thread check and the tagged user data of the audio module.
 * A tag is computed from the same type text when data is made and when it is read back, so an
 * owner is handed out only when the tags match.
 */
#include "Modules/Audio/AudioTypes.h"

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstdio>
#include <cstring>

namespace Audio
{
    // The tag is the CRC-32 of these exact characters, so changing one of them changes the tag
    // that making and checking have to agree on.
    const char kSoundInstanceUserDataText[] =
        "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
    const char kChannelInstanceUserDataText[] =
        "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";

    ak::Result CheckCall(ak::Result result, const char* file, int line, const char* call, int32_t instanceID)
    {
        if (result != ak::kOK)
        {
            // snprintf cuts a longer message to 1023 characters and the terminator.
            char text[1024];
            std::snprintf(text, sizeof(text), "%s(%d) : Error executing %s (%s)", file, line, call,
                          ak::ResultText(result));
            DebugStringToFile(text, file, line, kLogMessageFlagError, instanceID);
        }
        return result;
    }

    void AssertMainThread(const char* signature)
    {
        if (Thread::CurrentThreadIsMainThread())
            return;
        char text[512];
        std::snprintf(text, sizeof(text), "Function %s may only be called from main thread!", signature);
        DebugStringToFile(text, KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError);
        AbortProcess(text);
    }

    uint32_t SoundUserDataGeneric::TagOf(const char* typeText)
    {
        return CRC32::Compute(typeText, std::strlen(typeText));
    }

    void* SoundUserDataGeneric::OwnerIfTagged(const void* data, const char* typeText)
    {
        if (data == nullptr)
            return nullptr;
        // Any non-null pointer is read as this struct before its tag is compared.
        const SoundUserDataGeneric* d = static_cast<const SoundUserDataGeneric*>(data);
        return d->tag == TagOf(typeText) ? d->owner : nullptr;
    }
} // namespace Audio
