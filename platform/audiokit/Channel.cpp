/*
 * Applies and reads the per-voice settings kept in ChannelState on behalf of callers holding a
 * Channel pointer. Every Channel method first runs AK_VOICE_GUARD, which resolves the pointer to
 * its owning system, takes that system's lock until the method returns, and leaves the locals
 * voice and system for the body. Most setters check their input and store it in the voice; stop,
 * setPosition, setChannelGroup, addDSP and setMode also reach into the system, the sound's stream
 * or the unit graph. Stream state is guarded by a second lock, taken inside the system's lock.
 */
#include "platform/audiokit/KitState.h"

#include <algorithm>
#include <cmath>

namespace ak
{
    namespace
    {
        // False for NaN and both infinities. Setters test this before std::clamp, because NaN
        // compares false with both bounds and would pass through a clamp unchanged.
        bool Finite(float v)
        {
            return std::isfinite(v);
        }
    } // namespace

// Calls on a voice that ended but whose end callback has not run yet still answer: setters
// are kept, queries give what was last set (and not playing).
#define AK_VOICE_GUARD()                                                                                               \
    SystemState* owner = LiveOwner(static_cast<const Channel*>(this));                                                 \
    if (owner == nullptr)                                                                                              \
        return kErrInvalidHandle;                                                                                      \
    std::lock_guard<std::recursive_mutex> guard(owner->lock);                                                          \
    ChannelState* voice = owner->LiveVoice(this);                                                                      \
    if (voice == nullptr)                                                                                              \
        return kErrInvalidHandle;                                                                                      \
    SystemState& system = *voice->system;                                                                              \
    (void)system;

    Result Channel::stop()
    {
        // The macro declares owner, guard, voice and system in the method's own scope, so a body
        // can't reuse those names. The mutex is recursive: code called from here on the same
        // thread may enter Channel methods again without deadlocking. A voice that ran out but
        // still awaits its callback passes the guard too, so EndVoice can be given a voice that
        // has already ended.
        AK_VOICE_GUARD();
        // A stopped voice hears of its end at once; voices that run out hear of it in update.
        system.EndVoice(voice);
        system.DeliverEnd(voice);
        return kOK;
    }

    Result Channel::setPaused(bool paused)
    {
        AK_VOICE_GUARD();
        voice->paused = paused;
        return kOK;
    }

    Result Channel::getPaused(bool* paused)
    {
        AK_VOICE_GUARD();
        if (paused == nullptr)
            return kErrInvalidParam;
        *paused = voice->paused;
        return kOK;
    }

    Result Channel::setVolume(float volume)
    {
        AK_VOICE_GUARD();
        if (!Finite(volume))
            return kErrInvalidFloat;
        // Out-of-range values are pulled in and still answer kOK: 1.5 is stored as 1, and
        // getVolume then gives 1.
        voice->volume = std::clamp(volume, 0.0f, 1.0f);
        return kOK;
    }

    Result Channel::getVolume(float* volume)
    {
        AK_VOICE_GUARD();
        if (volume == nullptr)
            return kErrInvalidParam;
        *volume = voice->volume;
        return kOK;
    }

    // The rate is limited to eight times kMaxSoundRate in either direction rather than refused,
    // and 0 is accepted. This changes the voice only; the sound's own frequency, which the
    // position conversions use, stays as it is.
    Result Channel::setFrequency(float frequency)
    {
        AK_VOICE_GUARD();
        if (!Finite(frequency))
            return kErrInvalidFloat;
        // Negative rates play decoded samples backwards (anything else stands still).
        voice->frequency = std::clamp(frequency, -float(kMaxSoundRate) * 8.0f, float(kMaxSoundRate) * 8.0f);
        return kOK;
    }

    Result Channel::getFrequency(float* frequency)
    {
        AK_VOICE_GUARD();
        if (frequency == nullptr)
            return kErrInvalidParam;
        *frequency = voice->frequency;
        return kOK;
    }

    Result Channel::setPan(float pan)
    {
        AK_VOICE_GUARD();
        if (!Finite(pan))
            return kErrInvalidFloat;
        voice->pan = std::clamp(pan, -1.0f, 1.0f);
        return kOK;
    }

    // Stores one 64-bit delay per DelayType, given as two 32-bit halves. The index check keeps the
    // type within the four slots, 0 to 3, since an enum can be cast from another integer.
    Result Channel::setDelay(DelayType type, unsigned int hi, unsigned int lo)
    {
        AK_VOICE_GUARD();
        const int index = int(type);
        if (index < 0 || index > 3)
            return kErrInvalidParam;
        // hi is widened before the shift, as shifting a 32-bit value by 32 is undefined. hi = 1
        // and lo = 5 give 4294967301.
        const uint64_t value = (uint64_t(hi) << 32) | lo;
        // The value is kept for getDelay in all cases, while delaySet marks only nonzero delays of
        // types other than EndMS.
        voice->delay[index] = value;
        // A DSP-clock delay of 0 clears it.
        voice->delaySet[index] = type != DelayType::EndMS && value != 0;
        return kOK;
    }

    // Splits the stored value back into the halves given to setDelay. Both pointers are required,
    // and a slot whose delaySet flag is off still answers its stored value.
    Result Channel::getDelay(DelayType type, unsigned int* hi, unsigned int* lo)
    {
        AK_VOICE_GUARD();
        const int index = int(type);
        if (index < 0 || index > 3 || hi == nullptr || lo == nullptr)
            return kErrInvalidParam;
        *hi = unsigned(voice->delay[index] >> 32);
        *lo = unsigned(voice->delay[index]);
        return kOK;
    }

    Result Channel::setMute(bool mute)
    {
        AK_VOICE_GUARD();
        voice->mute = mute;
        return kOK;
    }

    Result Channel::getMute(bool* mute)
    {
        AK_VOICE_GUARD();
        if (mute == nullptr)
            return kErrInvalidParam;
        *mute = voice->mute;
        return kOK;
    }

    // Both ends are valid, so 256 is accepted. Values outside are refused and the old priority
    // stays, unlike volume and pan, which are clamped.
    Result Channel::setPriority(int priority)
    {
        AK_VOICE_GUARD();
        if (priority < 0 || priority > 256)
            return kErrInvalidParam;
        voice->priority = priority;
        return kOK;
    }

    Result Channel::getPriority(int* priority)
    {
        AK_VOICE_GUARD();
        if (priority == nullptr)
            return kErrInvalidParam;
        *priority = voice->priority;
        return kOK;
    }

    namespace
    {
        // Tells the voice's played unit and the units of its own chain of a new position
        // (frames); answers the first failure of their callbacks.
        Result TellUnitsOfPosition(ChannelState& voice, uint64_t frame)
        {
            Result result = kOK;
            // Units already called, so that one that is both the played unit and part of the chain
            // hears of the position once.
            std::vector<UnitState*> told;
            auto tell = [&](UnitState* u)
            {
                // Built-in kinds, and custom units without a setPosition callback, are passed over
                // without counting as a failure.
                if (u == nullptr || u->kind != UnitKind::Custom || u->description.setPosition == nullptr ||
                    std::find(told.begin(), told.end(), u) != told.end())
                    return;
                told.push_back(u);
                // The callback takes an unsigned int, so frames beyond 4294967295 are capped there
                // instead of wrapping to a small number. It runs with the system's lock held by
                // setPosition.
                const Result r = u->description.setPosition(&u->state, unsigned(std::min<uint64_t>(frame, ~0u)));
                // Only the first failure is kept; the remaining units are still told.
                if (result == kOK)
                    result = r;
            };
            tell(voice.sourceUnit);
            // Walks from the chain's head towards its inputs, following only the first input of
            // each unit, and stops before voice.unit or where a unit has no inputs.
            for (UnitState* u = voice.head; u != nullptr && u != voice.unit;
                 u = u->inputs.empty() ? nullptr : u->inputs[0]->input)
                tell(u);
            return result;
        }
    } // namespace

    // Converts the position to a frame, then moves a stream by request, decoded samples directly,
    // or, for a voice without a sound, only its units. With neither sound nor played unit it
    // succeeds and does nothing, whatever the time unit.
    Result Channel::setPosition(unsigned int position, TimeUnit unit)
    {
        AK_VOICE_GUARD();
        SoundState* sound = voice->sound;
        if (sound == nullptr)
        {
            if (voice->sourceUnit == nullptr)
                return kOK;
            // A voice playing a unit: positions count the mixer's frames.
            uint64_t frame = position;
            // At a mixer rate of 48000, 500 ms becomes frame 24000. Byte positions are refused
            // here, as there is no sound format to measure a frame by.
            if (unit == TimeUnit::MS)
                frame = uint64_t(double(position) * double(system.sampleRate) / 1000.0);
            else if (unit != TimeUnit::PCM)
                return kErrInvalidParam;
            return TellUnitsOfPosition(*voice, frame);
        }
        uint64_t frame = position;
        // Uses the sound's rate, not the voice's playback rate: 1500 ms of a 44100 Hz sound is
        // frame 66150 even when setFrequency has sped the voice up.
        if (unit == TimeUnit::MS)
            frame = uint64_t(double(position) * double(sound->frequency) / 1000.0);
        else if (unit == TimeUnit::PCMBytes)
        {
            // Bytes in one frame, 4 for 16-bit stereo, so byte 4002 falls in frame 1000. The lower
            // bounds of 1 keep the divisor from being zero for formats under 8 bits or a channel
            // count of 0.
            const int bytes = std::max(1, BitsOfFormat(sound->format) / 8) * std::max(1, sound->channels);
            frame = position / unsigned(bytes);
        }
        else if (unit != TimeUnit::PCM)
            return kErrInvalidParam;
        // A sound of 1000 frames takes positions 0 to 999. A length of 0 skips the check.
        if (sound->frames > 0 && frame >= sound->frames)
            return kErrInvalidPosition;
        if (sound->stream != nullptr)
        {
            // Taken while the system's lock is held, as in setMode. Code that took these two locks
            // in the opposite order could deadlock with this.
            std::lock_guard<std::mutex> streamGuard(sound->stream->lock);
            sound->stream->seekPending = true;
            sound->stream->seekFrame = frame;
            voice->streamFraction = 0.0;
            // The seek itself is only requested here, but the played count moves at once, so
            // getPosition answers the new place without waiting for the stream thread.
            voice->streamPlayed = frame;
            system.KickStreamThread();
        }
        else
            voice->sourcePosition = double(frame);
        // The voice has already moved by now; a failure from a unit's callback is reported but
        // doesn't undo that.
        return TellUnitsOfPosition(*voice, frame);
    }

    // Reads the current frame and converts it to the requested unit, the reverse of setPosition. A
    // voice without a sound answers 0.
    Result Channel::getPosition(unsigned int* position, TimeUnit unit)
    {
        AK_VOICE_GUARD();
        if (position == nullptr)
            return kErrInvalidParam;
        SoundState* sound = voice->sound;
        if (sound == nullptr)
        {
            *position = 0;
            return kOK;
        }
        uint64_t frame = sound->stream != nullptr ? voice->streamPlayed : uint64_t(voice->sourcePosition);
        // streamPlayed can run past the sound's length, so it is wrapped: 2500 frames played of a
        // 1000-frame sound gives 500.
        if (sound->frames > 0 && sound->stream != nullptr)
            frame %= sound->frames;
        if (sound->frames > 0)
            frame = std::min(frame, sound->frames);
        uint64_t value = frame;
        // A rate of 0 gives 0 instead of dividing by it. Frame 66150 at 44100 Hz gives 1500 ms.
        if (unit == TimeUnit::MS)
            value = sound->frequency > 0 ? uint64_t(double(frame) * 1000.0 / double(sound->frequency)) : 0;
        else if (unit == TimeUnit::PCMBytes)
            value = frame * uint64_t(std::max(1, BitsOfFormat(sound->format) / 8)) * uint64_t(sound->channels);
        else if (unit != TimeUnit::PCM)
            return kErrInvalidParam;
        *position = unsigned(std::min<uint64_t>(value, 0xFFFFFFFFu));
        return kOK;
    }

    Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
    {
        AK_VOICE_GUARD();
        if (properties == nullptr)
            return kErrInvalidParam;
        voice->reverb = *properties;
        return kOK;
    }

    Result Channel::getReverbProperties(ReverbChannelProperties* properties)
    {
        AK_VOICE_GUARD();
        if (properties == nullptr)
            return kErrInvalidParam;
        *properties = voice->reverb;
        return kOK;
    }

    Result Channel::setChannelGroup(ChannelGroup* group)
    {
        AK_VOICE_GUARD();
        GroupState* target = group == nullptr ? system.masterGroup : static_cast<GroupState*>(group);
        // Ownership is checked before the group is used, so a group of another system is refused.
        if (!system.OwnsGroup(target))
            return kErrInvalidParam;
        // An ended voice joins no group: the call succeeds, and getChannelGroup then gives null.
        if (voice->ended)
        {
            voice->group = nullptr;
            return kOK;
        }
        if (voice->group == target)
            return kOK;
        // Detached first, so the voice is never listed in two groups at once.
        system.DetachVoice(voice);
        system.AttachVoice(voice, target);
        return kOK;
    }

    Result Channel::getChannelGroup(ChannelGroup** group)
    {
        AK_VOICE_GUARD();
        if (group == nullptr)
            return kErrInvalidParam;
        *group = voice->group;
        return kOK;
    }

    Result Channel::setCallback(ChannelCallback callback)
    {
        AK_VOICE_GUARD();
        voice->callback = callback;
        return kOK;
    }

    Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
    {
        AK_VOICE_GUARD();
        // Both vectors are checked before either is stored, so a bad velocity leaves the position
        // unchanged too. A null pointer means that value is kept as it was.
        if ((position != nullptr && !(Finite(position->x) && Finite(position->y) && Finite(position->z))) ||
            (velocity != nullptr && !(Finite(velocity->x) && Finite(velocity->y) && Finite(velocity->z))))
            return kErrInvalidFloat;
        if (position != nullptr)
            voice->position = *position;
        if (velocity != nullptr)
            voice->velocity = *velocity;
        return kOK;
    }

    Result Channel::get3DAttributes(Vector* position, Vector* velocity)
    {
        AK_VOICE_GUARD();
        if (position != nullptr)
            *position = voice->position;
        if (velocity != nullptr)
            *velocity = voice->velocity;
        return kOK;
    }

    Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
    {
        AK_VOICE_GUARD();
        if (!Finite(minDistance) || !Finite(maxDistance))
            return kErrInvalidFloat;
        // Equal distances are allowed: 5 and 5 pass, 5 and 4 are refused.
        if (minDistance < 0.0f || maxDistance < minDistance)
            return kErrInvalidParam;
        voice->minDistance = minDistance;
        voice->maxDistance = maxDistance;
        return kOK;
    }

    Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
    {
        AK_VOICE_GUARD();
        if (minDistance != nullptr)
            *minDistance = voice->minDistance;
        if (maxDistance != nullptr)
            *maxDistance = voice->maxDistance;
        return kOK;
    }

    Result Channel::set3DSpread(float angle)
    {
        AK_VOICE_GUARD();
        if (!Finite(angle))
            return kErrInvalidFloat;
        if (angle < 0.0f || angle > 360.0f)
            return kErrInvalidParam;
        voice->spread = angle;
        return kOK;
    }

    Result Channel::get3DSpread(float* angle)
    {
        AK_VOICE_GUARD();
        if (angle == nullptr)
            return kErrInvalidParam;
        *angle = voice->spread;
        return kOK;
    }

    Result Channel::set3DPanLevel(float level)
    {
        AK_VOICE_GUARD();
        if (!Finite(level))
            return kErrInvalidFloat;
        // Refused rather than clamped, so 1.2 leaves the earlier level in place.
        if (level < 0.0f || level > 1.0f)
            return kErrInvalidParam;
        voice->level3D = level;
        return kOK;
    }

    // Moves a unit into this voice's chain, taking it out of wherever it was connected. Ended
    // voices are refused here although the guard lets them through.
    Result Channel::addDSP(DSP* dsp, DSPConnection** connection)
    {
        AK_VOICE_GUARD();
        // The ownership test comes first, so internal is read only from a unit this system knows.
        if (!system.OwnsUnit(dsp) || static_cast<UnitState*>(dsp)->internal)
            return kErrInvalidParam;
        if (voice->ended)
            return kErrInvalidHandle;
        UnitState* unit = static_cast<UnitState*>(dsp);
        // Drops all of the unit's old links on both sides before it is inserted. The loops end
        // only because each Disconnect shortens the list; taking from the back avoids iterating
        // over a list that is changing.
        while (!unit->inputs.empty())
            system.Disconnect(unit->inputs.back());
        while (!unit->outputs.empty())
            system.Disconnect(unit->outputs.back());
        system.InsertAfterHead(voice->head, unit);
        // Hands back the unit's first input link after insertion. Callers who don't need it may
        // pass null.
        if (connection != nullptr)
            *connection = unit->inputs.empty() ? nullptr : unit->inputs[0];
        return kOK;
    }

    // A paused voice still counts as playing; only its end changes the answer. Once the handle is
    // invalid the call fails and leaves *playing untouched, so callers must check the result.
    Result Channel::isPlaying(bool* playing)
    {
        AK_VOICE_GUARD();
        if (playing == nullptr)
            return kErrInvalidParam;
        *playing = !voice->ended;
        return kOK;
    }

    Result Channel::isVirtual(bool* isVirtual)
    {
        AK_VOICE_GUARD();
        if (isVirtual == nullptr)
            return kErrInvalidParam;
        *isVirtual = voice->isVirtual;
        return kOK;
    }

    Result Channel::setMode(Mode mode)
    {
        AK_VOICE_GUARD();
        // Loop and the 2-D/3-D choice; the other bits are the sound's.
        const Mode loopBits = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
        const Mode spaceBits = kMode2D | kMode3D;
        // Each set of bits is replaced as a whole, and only if the call names one of it. A voice
        // with kModeLoopNormal and kMode3D given just kModeLoopOff becomes kModeLoopOff and
        // kMode3D.
        if ((mode & loopBits) != 0)
            voice->mode = (voice->mode & ~loopBits) | (mode & loopBits);
        if ((mode & spaceBits) != 0)
            voice->mode = (voice->mode & ~spaceBits) | (mode & spaceBits);
        // A stream has its own loop flag, which must follow the voice's merged mode. Only
        // kModeLoopNormal turns it on; kModeLoopBidi leaves a stream not looping.
        if (voice->sound != nullptr && voice->sound->stream != nullptr)
        {
            std::lock_guard<std::mutex> streamGuard(voice->sound->stream->lock);
            voice->sound->stream->loop = (voice->mode & kModeLoopNormal) != 0;
        }
        return kOK;
    }

    Result Channel::getMode(Mode* mode)
    {
        AK_VOICE_GUARD();
        if (mode == nullptr)
            return kErrInvalidParam;
        *mode = voice->mode;
        return kOK;
    }

    Result Channel::setUserData(void* userData)
    {
        AK_VOICE_GUARD();
        voice->userData = userData;
        return kOK;
    }

    Result Channel::getUserData(void** userData)
    {
        AK_VOICE_GUARD();
        if (userData == nullptr)
            return kErrInvalidParam;
        *userData = voice->userData;
        return kOK;
    }

    // Gives null with kOK for a voice that plays a unit instead of a sound.
    Result Channel::getCurrentSound(Sound** sound)
    {
        AK_VOICE_GUARD();
        if (sound == nullptr)
            return kErrInvalidParam;
        *sound = voice->sound;
        return kOK;
    }

    // The parameter can't be called system here, as it is in the header, because the guard macro
    // declares a local of that name.
    Result Channel::getSystemObject(System** systemOut)
    {
        AK_VOICE_GUARD();
        if (systemOut == nullptr)
            return kErrInvalidParam;
        *systemOut = &system;
        return kOK;
    }
} // namespace ak
