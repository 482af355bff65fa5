/*
 * Runs a script's audio filter method on the kit's mixer thread, between a unit's input and its
 * output. The main thread creates the unit with a heap record that points back to the filter; the
 * read callback goes from the unit's user data to that record, then to the behaviour and its
 * method. Cleanup clears the pointer under the record's mutex, so a late callback finds no filter
 * and passes the audio through. The record outlives the filter and is freed on the background
 * queue after the unit's release. Samples cross into managed code in an array shared by all
 * filters, so a callback takes the record mutex first and the shared filter mutex second.
 */
#include "Modules/Audio/AudioCustomFilter.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioTypes.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include "platform/audiokit/DSP.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The unit's user data: the filter (null once the filter let go) behind its mutex. Made
    // with the unit, freed by the unit's release callback.
    struct FilterRecord
    {
        // Read by the mixer thread and cleared by Cleanup, in both places with the mutex held.
        AudioCustomFilter* filter = nullptr;
        Mutex mutex;
    };

    // Rewrites the length field in the array's header, so the storage is reused without a new
    // allocation. The count must stay within what was allocated; the Take methods check that
    // before they call this.
    void SetArrayLength(ScriptingArrayPtr array, int32_t count)
    {
        *reinterpret_cast<int32_t*>(static_cast<char*>(array) + ScriptingLayout::kArrayLengthOffset) = count;
    }

    // Mixer thread: hands the unit's input to OnAudioFilterRead and its result on.
    ak::Result FilterRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                          int outChannels)
    {
        // Copying the input first makes every early return below a plain pass-through. The smaller
        // channel count bounds the copy for both buffers: 1024 frames with 2 channels in and out
        // are 2048 floats.
        const size_t samples = size_t(length) * size_t(std::min(inChannels, outChannels));
        std::memcpy(out, in, samples * sizeof(float));
        void* userData = nullptr;
        if (state->instance->getUserData(&userData) != ak::kOK || userData == nullptr)
            return ak::kOK;
        FilterRecord* record = static_cast<FilterRecord*>(userData);
        // Held until the callback returns, script call included: Cleanup, which needs this mutex
        // to clear the filter, therefore waits until a running OnAudioFilterRead has finished.
        Mutex::AutoLock recordLock(record->mutex);
        AudioCustomFilter* filter = record->filter;
        AudioManager* manager = GetAudioManagerPtr();
        if (filter == nullptr || manager == nullptr || inChannels != outChannels)
            return ak::kOK;
        MonoBehaviour* behaviour = filter->GetBehaviour();
        MonoScriptCache* cache = behaviour != nullptr ? behaviour->GetScriptCache() : nullptr;
        ScriptingMethodPtr method = cache != nullptr ? cache->GetMethod(kMessageOnAudioFilterRead) : nullptr;
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (method == nullptr || instance == nullptr)
            return ak::kOK;
        ScriptCallbackBuffers* shared = manager->GetScriptBuffers();
        if (shared == nullptr)
            return ak::kOK;
        ScriptCallbackBuffers& buffers = *shared;
        // The mixer thread is not created by the scripting runtime, so it is attached for this
        // scope before managed code runs on it.
        ScriptingThreadAttachScope attach(ScriptingGetDomain());
        // One array serves all filters, so the mutex covers the whole span from filling it to
        // copying the result out.
        Mutex::AutoLock bufferLock(buffers.FilterMutex());
        const int32_t count = int32_t(samples);
        // A block larger than the array leaves this call as a pass-through; the array is never
        // grown here, only by Resize on the main thread.
        if (count > buffers.FilterCapacity())
            return ak::kOK;
        ScriptingArrayPtr array = buffers.TakeFilterArray(count);
        if (array == nullptr)
            return ak::kOK;
        std::memcpy(ScriptingArrayElementPtr(array, 0, 4), in, samples * sizeof(float));
        ScriptingInvocation invocation(instance, method);
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        invocation.Arguments().AddArray(array);
        invocation.Arguments().AddInt(inChannels);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // After a script exception the array may be half processed, so it is dropped and out keeps
        // the input copied at the top.
        if (exception == nullptr)
            std::memcpy(out, ScriptingArrayElementPtr(array, 0, 4), samples * sizeof(float));
        return ak::kOK;
    }

    void FilterRecordDestroy(void* data)
    {
        FilterRecord* record = static_cast<FilterRecord*>(data);
        KOLVI_DELETE(record, kMemAudio);
    }

    // The kit may release a unit inside its mix: the record (its mutex and memory) goes on
    // the background queue, never inside the callback.
    ak::Result FilterRelease(ak::DSPState* state)
    {
        void* userData = nullptr;
        if (state->instance->getUserData(&userData) == ak::kOK && userData != nullptr)
        {
            // Clearing the user data before the record is queued keeps a later fetch from finding
            // a record that is about to be deleted.
            state->instance->setUserData(nullptr);
            GetBackgroundJobQueue().ScheduleDependsOn(&FilterRecordDestroy, userData);
        }
        return ak::kOK;
    }
} // namespace

AudioCustomFilter* AudioCustomFilterOf(MonoBehaviour& behaviour)
{
    return static_cast<AudioCustomFilter*>(behaviour.GetAudioCustomFilter());
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

// Does nothing while audio is off, so it can be called again later. With a unit already present it
// only makes sure that the script buffers exist and notes the current domain.
void AudioCustomFilter::CreateDSP()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    if (m_DSP == nullptr)
    {
        ak::DSPDescription dspdesc;
        dspdesc.read = &FilterRead;
        dspdesc.release = &FilterRelease;
        FilterRecord* record = KOLVI_NEW(FilterRecord, kMemAudio)();
        record->filter = this;
        dspdesc.userData = record;
        if (AUDIO_CALL(GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)) != ak::kOK)
        {
            // No unit took the record over, so it is freed here. After a successful create it
            // belongs to the unit, and FilterRelease disposes of it.
            KOLVI_DELETE(record, kMemAudio);
            m_DSP = nullptr;
            return;
        }
        m_DSP->setBypass(true);
    }
    manager->EnsureScriptBuffers();
    m_Domain = ScriptingGetDomain();
}

// Can still answer null when audio is off or the kit refuses the unit; the next call then tries
// again.
ak::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

// The order matters: the playing source is stopped while the unit still exists, the record loses
// its filter, and only then is the unit released. Calling this twice is harmless, and CreateDSP
// can build a new unit afterwards.
void AudioCustomFilter::Cleanup()
{
    if (m_DSP != nullptr)
    {
        if (m_PlayingSource != nullptr)
            m_PlayingSource->Stop(true);
        void* userData = nullptr;
        if (m_DSP->getUserData(&userData) == ak::kOK && userData != nullptr)
        {
            FilterRecord* record = static_cast<FilterRecord*>(userData);
            // The lock ends with this block, before release(): the release callback may queue the
            // record for deletion, and its mutex must not be held by then.
            Mutex::AutoLock lock(record->mutex);
            record->filter = nullptr;
        }
        AUDIO_CALL(m_DSP->release());
        m_DSP = nullptr;
    }
    m_Domain = nullptr;
}

// --- ScriptCallbackBuffers ---

struct ScriptCallbackBuffers::Handles
{
    // Strong handles keep both arrays alive between callbacks, when no managed code refers to
    // them.
    ScriptingGCHandle reader;
    ScriptingGCHandle filter;
};

ScriptCallbackBuffers::ScriptCallbackBuffers()
{
    m_Handles = KOLVI_NEW(Handles, kMemAudio)();
    Resize();
}

ScriptCallbackBuffers::~ScriptCallbackBuffers()
{
    // Waits for any callback that is still using an array, in the same filter-then-reader order as
    // Resize.
    Mutex::AutoLock filterLock(m_FilterMutex);
    Mutex::AutoLock readerLock(m_ReaderMutex);
    KOLVI_DELETE(m_Handles, kMemAudio);
}

void ScriptCallbackBuffers::Resize()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    // Ask the kit before taking the buffer mutexes: the mixer thread holds the kit while it
    // waits for the filter mutex.
    unsigned int length = 0;
    int outputChannels = 0, inputChannels = 0;
    manager->GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr);
    CommonScriptingClasses* classes = GetCommonScriptingClasses();
    if (classes == nullptr || classes->floatSingle == nullptr)
        return;
    // Room for one mixer block at the wider channel count: a length of 1024 with 2 outputs and 1
    // input gives 2048 floats. The array gets at least one element, while the capacity stays at
    // the computed value.
    const int32_t filterCapacity = int32_t(length) * std::max(outputChannels, inputChannels);
    ScriptingArrayPtr reader = ScriptingArrayNew(classes->floatSingle, 4, kReaderCapacity);
    ScriptingArrayPtr filter = ScriptingArrayNew(classes->floatSingle, 4, std::max(filterCapacity, 1));
    // Both arrays are already allocated, so the audio threads wait only for the swap. Capacity and
    // handle change under the same lock and thus always match for a caller that holds it.
    Mutex::AutoLock filterLock(m_FilterMutex);
    Mutex::AutoLock readerLock(m_ReaderMutex);
    m_ReaderCapacity = reader != nullptr ? kReaderCapacity : 0;
    m_Handles->reader.AcquireStrong(reader);
    m_FilterCapacity = filter != nullptr ? filterCapacity : 0;
    m_Handles->filter.AcquireStrong(filter);
}

ScriptingArrayPtr ScriptCallbackBuffers::TakeReaderArray(int32_t count)
{
    ScriptingArrayPtr array = m_Handles != nullptr ? m_Handles->reader.Resolve() : nullptr;
    // The count is checked against the stored capacity, not the array's present length, which may
    // be a smaller count from an earlier call: after a take of 1000, a take of 4096 still fits.
    if (array == nullptr || count < 0 || count > m_ReaderCapacity)
        return nullptr;
    if (ScriptingArrayLength(array) != count)
        SetArrayLength(array, count);
    return array;
}

ScriptingArrayPtr ScriptCallbackBuffers::TakeFilterArray(int32_t count)
{
    ScriptingArrayPtr array = m_Handles != nullptr ? m_Handles->filter.Resolve() : nullptr;
    if (array == nullptr || count < 0 || count > m_FilterCapacity)
        return nullptr;
    if (ScriptingArrayLength(array) != count)
        SetArrayLength(array, count);
    return array;
}
