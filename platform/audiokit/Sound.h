#pragma once
// ak::Sound: what a voice plays. A sample holds its decoded frames in memory in its own
// format (PCM8, PCM16, PCM24, PCM32 or float, interleaved); a compressed sample keeps the
// file's bytes and decodes them while it plays; a stream decodes ahead on the stream thread
// and plays on one voice at a time; a user sound is filled by its PCM callbacks (or by
// lock/unlock). A bank (ClipContainer.h) is a sound whose sub-sounds are the sounds.
//
// Non-blocking sounds answer OpenState::Loading until the stream thread has made them;
// every other call then answers kErrNotReady.
//
// lock/unlock give the bytes of a sample without the system's lock: between the two calls
// the mixer waits for this sound, and the caller must call nothing else of the kit.
#include "platform/audiokit/Common.h"

namespace ak
{
    class Sound
    {
      public:
        // Releases the sound (and its sub-sounds); voices playing it stop first.
        Result release();
        Result getOpenState(OpenState* state, unsigned int* percentBuffered, bool* starving, bool* diskBusy);
        Result getNumSubSounds(int* count);
        Result getSubSound(int index, Sound** subSound);
        Result setUserData(void* userData);
        Result getUserData(void** userData);
        Result getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits);
        Result getLength(unsigned int* length, TimeUnit unit);
        Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
        Result setDefaults(float frequency, float volume, float pan, int priority);
        Result getName(char* name, int nameLength);
        // The byte range [offset, offset + length) of a sample, clamped to its end; when it
        // runs past the end the rest comes as a second part from the start.
        Result lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                    unsigned int* len2);
        Result unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
        // Loop range of a sample or compressed sample in PCM frames (end inclusive).
        Result setLoopPoints(unsigned int start, TimeUnit startUnit, unsigned int end, TimeUnit endUnit);
        Result getLoopPoints(unsigned int* start, TimeUnit startUnit, unsigned int* end, TimeUnit endUnit);
        Result getMode(Mode* mode);
        Result getSystemObject(System** system);

      protected:
        Sound() = default;
        ~Sound() = default;
    };
} // namespace ak
