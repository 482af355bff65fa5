// Recording devices. This machine has no microphone the kit could open, so the kit offers one
// substitute input: "Test Microphone", which plays a sine tone (KOLVI_MICROPHONE_TONE hertz,
// 440 by default, at half scale) or, when KOLVI_MICROPHONE_FILE names a sound file, that
// file's first channel over and over. Recording writes the input into a 16-bit mono sample
// sound at the pace of the kit's clock (the host's pacing clock: the headless player's virtual
// time), as a ring when looping; without looping it stops at the sound's end.
#include "platform/audiokit/KitState.h"
#include "platform/audiokit/SoundFileLibrary.h"
#include "platform/audiokit/System.h"
#include "platform/hostkit/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ak
{
    namespace
    {
        // The device list is fixed: one device, number 0, and this is the name getRecordDriverInfo
        // gives for it.
        const char kMicrophoneName[] = "Test Microphone";
        const double kRecordingPi = 3.14159265358979323846;

        // The substitute input: the file's samples (its first channel) at their own rate, or none
        // for the tone.
        struct MicrophoneInput
        {
            // Empty means there is no usable file, and At then makes the tone.
            std::vector<float> samples;
            int rate = 0;
            double toneHertz = 440.0;

            // The value depends on the frame number and the frequency alone, with no running
            // phase, so recording can go on from any frame without a jump. The frequency must be
            // above zero because both branches divide by it; WriteFrames passes at least 1.
            float At(uint64_t frame, int frequency) const
            {
                if (!samples.empty() && rate > 0)
                {
                    // Converts the recording's frame number to the file's own rate, so the file
                    // keeps its pitch and speed. With a 48000 Hz file and a 24000 Hz sound, frame
                    // 10 takes file sample 20. Fractions are cut off, not interpolated, and the
                    // modulo below makes the file repeat.
                    const uint64_t source = uint64_t(double(frame) * double(rate) / double(frequency));
                    return samples[size_t(source % samples.size())];
                }
                return 0.5f * float(std::sin(2.0 * kRecordingPi * toneHertz * double(frame) / double(frequency)));
            }
        };

        // The tone is settled before the file is tried, so it is ready as the fallback when the
        // file is absent or cannot be read.
        MicrophoneInput LoadInput()
        {
            MicrophoneInput input;
            if (const char* tone = std::getenv("KOLVI_MICROPHONE_TONE"))
            {
                // Text that is not a number comes out of atof as 0, which the range test turns
                // away, leaving 440 in place.
                const double hertz = std::atof(tone);
                if (std::isfinite(hertz) && hertz > 0.0 && hertz < 24000.0)
                    input.toneHertz = hertz;
            }
            const char* path = std::getenv("KOLVI_MICROPHONE_FILE");
            if (path == nullptr || path[0] == '\0')
                return input;
            std::string why;
            // A failed read leaves samples empty, and that alone switches At back to the tone.
            if (!ReadMicrophoneFile(path, input.samples, input.rate, why))
                KitLog(LogLevel::Warning,
                       "The microphone file %s could not be read (%s): the microphone plays its tone", path,
                       why.c_str());
            return input;
        }

        // The environment and the file are read once, on the first call, and kept for the life of
        // the process; later changes to the variables have no effect. That first call comes from
        // WriteFrames, so the file is loaded while the sound's sampleLock is held.
        const MicrophoneInput& Input()
        {
            static const MicrophoneInput s_Input = LoadInput();
            return s_Input;
        }

        // Returns a pointer into self.recordings, good only until recordStart or recordStop
        // changes the list, so the caller holds the system lock while using it. recordStart keeps
        // at most one entry per device.
        RecordingState* FindRecording(SystemState& self, int device)
        {
            for (RecordingState& r : self.recordings)
                if (r.device == device)
                    return &r;
            return nullptr;
        }

        // The target is the total number of frames due since the start, not an increment: with 300
        // written and a target of 500, frames 300 to 499 are added. A target at or below r.written
        // adds nothing.
        void WriteFrames(RecordingState& r, uint64_t target)
        {
            SoundState& sound = *r.sound;
            std::lock_guard<std::mutex> guard(sound.sampleLock);
            // Takes the smaller of the declared frames and what the bytes hold, at two bytes a
            // frame, so the copy below stays inside the data. 1000 frames backed by 1800 bytes
            // count as 900.
            const uint64_t length = std::min<uint64_t>(sound.frames, sound.data.size() / 2);
            // Without this, a looping recording would take a remainder by zero.
            if (length == 0)
            {
                r.ended = true;
                return;
            }
            const int frequency = std::max(1, int(sound.frequency));
            const MicrophoneInput& input = Input();
            for (; r.written < target; ++r.written)
            {
                // r.written grows without wrapping, and only the write offset wraps. In a ring of
                // 4 frames, frame 6 lands in slot 2; without looping, frame 4 ends the recording
                // instead.
                if (!r.loop && r.written >= length)
                {
                    r.ended = true;
                    break;
                }
                // Float sound files may hold peaks beyond full scale, which would not fit in 16
                // bits: 1.2 becomes 1.0 and is stored as 32767.
                const float v = std::clamp(input.At(r.written, frequency), -1.0f, 1.0f);
                const int16_t sample = int16_t(std::lrint(v * 32767.0f));
                std::memcpy(sound.data.data() + size_t(r.written % length) * 2, &sample, 2);
            }
        }
    } // namespace

    // On failure samples is empty and why completes the sentence logged by LoadInput.
    bool ReadMicrophoneFile(const char* path, std::vector<float>& samples, int& rate, std::string& why)
    {
        samples.clear();
        rate = 0;
        // This must come before any SoundFile() call, and it supplies why itself when it fails.
        if (!LoadSoundFileLibrary(why))
            return false;
        // Only a regular file, opened without blocking: a FIFO named as the file waits for no
        // writer (the first recording waited for ever).
        hk::UniqueFd fd(-1);
        std::string reason;
        if (const hk::FileReadResult opened = hk::OpenRegularFile(path, fd, nullptr, &reason);
            opened != hk::FileReadResult::Read)
        {
            why = "it " + hk::DescribeFileReadResult(opened, reason);
            return false;
        }
        SF_INFO info;
        // libsndfile expects the format field to be zero when it opens a file for reading.
        std::memset(&info, 0, sizeof(info));
        // The library closes the descriptor with the file.
        SNDFILE* file = SoundFile().sf_open_fd(fd.Release(), SFM_READ, &info, SF_TRUE);
        if (file == nullptr)
        {
            why = SoundFile().sf_strerror(nullptr);
            return false;
        }
        // A minute of sound at most: the input loops anyway.
        const sf_count_t frames = std::min<sf_count_t>(info.frames, sf_count_t(info.samplerate) * 60);
        // A header without channels, rate or frames skips the read and ends in the empty check
        // below. At 44100 Hz the limit above is 2646000 frames.
        if (info.channels > 0 && info.samplerate > 0 && frames > 0)
        {
            std::vector<float> interleaved(size_t(frames) * size_t(info.channels));
            const sf_count_t read = SoundFile().sf_readf_float(file, interleaved.data(), frames);
            // Fewer frames may arrive than were asked for, so the loop follows the count read. In
            // stereo data, frame 1 of the first channel is element 2.
            for (sf_count_t f = 0; f < read; ++f)
                samples.push_back(interleaved[size_t(f) * size_t(info.channels)]);
            rate = info.samplerate;
        }
        // Closed before the empty check, so both outcomes release the file.
        SoundFile().sf_close(file);
        if (samples.empty())
        {
            why = "it holds no samples";
            return false;
        }
        return true;
    }

    // Takes no system lock itself, although recordStart and recordStop change the list under it;
    // the caller has to hold it.
    void AdvanceRecordings(SystemState& self)
    {
        const double now = PacingClockSeconds();
        for (RecordingState& r : self.recordings)
        {
            if (r.ended || r.sound == nullptr)
                continue;
            // A clock reading before the start counts as zero, since a negative number has no
            // valid conversion to the unsigned target.
            const double elapsed = std::max(0.0, now - r.startSeconds);
            // Working from the whole elapsed time keeps rounding from building up between updates:
            // at 11025 Hz, 0.03 s is 330.75 frames, giving a target of 331.
            WriteFrames(r, uint64_t(std::floor(elapsed * double(std::max(1.0f, r.sound->frequency)) + 0.5)));
        }
    }

    Result System::getRecordNumDrivers(int* count)
    {
        if (count == nullptr)
            return kErrInvalidParam;
        *count = 1;
        return kOK;
    }

    Result System::getRecordDriverInfo(int id, char* name, int nameLength, Guid* guid)
    {
        if (id != 0)
            return kErrInvalidParam;
        if (name != nullptr && nameLength > 0)
        {
            // strncpy adds no terminator when it cuts the name, so the last byte is set by hand. A
            // nameLength of 5 yields "Test".
            std::strncpy(name, kMicrophoneName, size_t(nameLength) - 1);
            name[nameLength - 1] = '\0';
        }
        if (guid != nullptr)
            *guid = Guid();
        return kOK;
    }

    Result System::getRecordDriverCaps(int id, uint32_t* caps, int* minFrequency, int* maxFrequency)
    {
        if (id != 0)
            return kErrInvalidParam;
        if (caps != nullptr)
            *caps = kCapsOutputFormatPCM16;
        if (minFrequency != nullptr)
            *minFrequency = 8000;
        if (maxFrequency != nullptr)
            *maxFrequency = 192000;
        return kOK;
    }

    Result System::recordStart(int id, Sound* sound, bool loop)
    {
        SystemState& self = *StateOf(this);
        std::lock_guard<std::recursive_mutex> guard(self.lock);
        if (!self.initialized)
            return kErrUninitialized;
        SoundState* target = static_cast<SoundState*>(sound);
        // WriteFrames stores one two-byte value per frame, so any other format or channel count
        // would be filled wrongly.
        if (id != 0 || target == nullptr || target->kind != SoundKind::Sample || target->format != SoundFormat::PCM16 ||
            target->channels != 1)
            return kErrInvalidParam;
        // A second start on the device starts over into the new sound.
        self.recordings.erase(std::remove_if(self.recordings.begin(), self.recordings.end(),
                                             [&](const RecordingState& r) { return r.device == id; }),
                              self.recordings.end());
        RecordingState r;
        r.device = id;
        r.sound = target;
        r.loop = loop;
        // Frames are counted from this moment; nothing is written until AdvanceRecordings next
        // runs.
        r.startSeconds = PacingClockSeconds();
        self.recordings.push_back(r);
        return kOK;
    }

    // Stopping a device that is not recording also succeeds. The sound keeps whatever was written
    // up to the last AdvanceRecordings.
    Result System::recordStop(int id)
    {
        SystemState& self = *StateOf(this);
        std::lock_guard<std::recursive_mutex> guard(self.lock);
        self.recordings.erase(std::remove_if(self.recordings.begin(), self.recordings.end(),
                                             [&](const RecordingState& r) { return r.device == id; }),
                              self.recordings.end());
        return kOK;
    }

    Result System::getRecordPosition(int id, unsigned int* position)
    {
        if (position == nullptr)
            return kErrInvalidParam;
        *position = 0;
        SystemState& self = *StateOf(this);
        std::lock_guard<std::recursive_mutex> guard(self.lock);
        const RecordingState* r = FindRecording(self, id);
        // Device 0 with no recording reports position 0 and success; any other number is an error.
        if (r == nullptr || r->sound == nullptr)
            return id == 0 ? kOK : kErrInvalidParam;
        // At least 1, so the remainder below is defined for an empty sound. With 1000 frames and
        // 2300 written, a ring reports 300, while a recording without looping stays at 1000.
        const uint64_t length = std::max<uint64_t>(1, r->sound->frames);
        *position = unsigned(r->loop ? r->written % length : std::min(r->written, length));
        return kOK;
    }
} // namespace ak
