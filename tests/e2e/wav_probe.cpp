// Reads back a sound file the player wrote and answers questions about its first channel,
// one line per question:
//   wav_probe FILE QUESTION...
//   info              -> frames=N rate=R channels=C
//   freq:T0:T1        -> freq=F       (zero crossings between T0 and T1 seconds, in Hz)
//   peak:T0:T1        -> peak=P       (largest magnitude between T0 and T1 seconds)
//   peak2:T0:T1       -> peak2=P      (the same of the second channel; 0 for a mono file)
//   step:T0:T1        -> step=S at=FRAME (largest jump between neighbouring samples, and where:
//                        a sound cut off in one sample clicks with a step of its own size)
//   onset:T0:LEVEL    -> onset=FRAME  (first frame from T0 seconds on above LEVEL; -1 if none)
//   onsets:LEVEL:GAP  -> onsets=F1,F2,... (every frame above LEVEL after at least GAP seconds
//                        at or below it; the first one counts from the start)
// Exits 2 when the file does not open or a question is malformed.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    struct Sound
    {
        int rate = 0;
        int channels = 0;
        std::vector<float> first;  // the first channel
        std::vector<float> second; // the second (empty for a mono file)
    };

    bool Load(const char* path, Sound& sound)
    {
        SF_INFO info = {};
        SNDFILE* file = sf_open(path, SFM_READ, &info);
        if (file == nullptr)
            return false;
        sound.rate = info.samplerate;
        sound.channels = info.channels;
        std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
        const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
        sf_close(file);
        sound.first.resize(static_cast<size_t>(read));
        for (sf_count_t i = 0; i < read; ++i)
            sound.first[i] = frames[i * info.channels];
        if (info.channels > 1)
        {
            sound.second.resize(static_cast<size_t>(read));
            for (sf_count_t i = 0; i < read; ++i)
                sound.second[i] = frames[i * info.channels + 1];
        }
        return true;
    }

    // Splits "name:a:b" into its parts.
    std::vector<std::string> Parts(const std::string& text)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;)
        {
            const size_t colon = text.find(':', start);
            parts.push_back(text.substr(start, colon - start));
            if (colon == std::string::npos)
                return parts;
            start = colon + 1;
        }
    }

    size_t FrameAt(const Sound& sound, double seconds)
    {
        const double frame = std::floor(seconds * sound.rate);
        if (frame <= 0)
            return 0;
        return std::min(sound.first.size(), static_cast<size_t>(frame));
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: wav_probe FILE QUESTION...\n");
        return 2;
    }
    Sound sound;
    if (!Load(argv[1], sound))
    {
        std::fprintf(stderr, "wav_probe: %s does not open as a sound file\n", argv[1]);
        return 2;
    }
    for (int i = 2; i < argc; ++i)
    {
        const std::vector<std::string> q = Parts(argv[i]);
        if (q[0] == "info" && q.size() == 1)
        {
            std::printf("frames=%zu rate=%d channels=%d\n", sound.first.size(), sound.rate, sound.channels);
        }
        else if (q[0] == "peak2" && q.size() == 3)
        {
            const size_t from = FrameAt(sound, std::atof(q[1].c_str()));
            const size_t to = FrameAt(sound, std::atof(q[2].c_str()));
            float peak = 0;
            for (size_t f = from; f < to && f < sound.second.size(); ++f)
                peak = std::max(peak, std::fabs(sound.second[f]));
            std::printf("peak2=%.3f\n", peak);
        }
        else if ((q[0] == "freq" || q[0] == "peak") && q.size() == 3)
        {
            const size_t from = FrameAt(sound, std::atof(q[1].c_str()));
            const size_t to = FrameAt(sound, std::atof(q[2].c_str()));
            if (q[0] == "peak")
            {
                float peak = 0;
                for (size_t f = from; f < to; ++f)
                    peak = std::max(peak, std::fabs(sound.first[f]));
                std::printf("peak=%.3f\n", peak);
                continue;
            }
            // Rising crossings: the first and the last bound whole periods.
            long first = -1, last = -1, count = 0;
            for (size_t f = from + 1; f < to; ++f)
            {
                if (sound.first[f - 1] < 0 && sound.first[f] >= 0)
                {
                    if (first < 0)
                        first = static_cast<long>(f);
                    last = static_cast<long>(f);
                    ++count;
                }
            }
            const double freq = count > 1 ? (count - 1) * static_cast<double>(sound.rate) / (last - first) : 0.0;
            std::printf("freq=%.1f\n", freq);
        }
        else if (q[0] == "step" && q.size() == 3)
        {
            const size_t from = std::max<size_t>(FrameAt(sound, std::atof(q[1].c_str())), 1);
            const size_t to = FrameAt(sound, std::atof(q[2].c_str()));
            float step = 0;
            size_t at = 0;
            for (size_t f = from; f < to; ++f)
            {
                const float d = std::fabs(sound.first[f] - sound.first[f - 1]);
                if (d > step)
                {
                    step = d;
                    at = f;
                }
            }
            std::printf("step=%.3f at=%zu\n", step, at);
        }
        else if (q[0] == "onset" && q.size() == 3)
        {
            const float level = static_cast<float>(std::atof(q[2].c_str()));
            long onset = -1;
            for (size_t f = FrameAt(sound, std::atof(q[1].c_str())); f < sound.first.size(); ++f)
            {
                if (std::fabs(sound.first[f]) > level)
                {
                    onset = static_cast<long>(f);
                    break;
                }
            }
            std::printf("onset=%ld\n", onset);
        }
        else if (q[0] == "onsets" && q.size() == 3)
        {
            const float level = static_cast<float>(std::atof(q[1].c_str()));
            const size_t gap = static_cast<size_t>(std::max(0.0, std::atof(q[2].c_str()) * sound.rate));
            std::string list;
            size_t quiet = gap;
            for (size_t f = 0; f < sound.first.size(); ++f)
            {
                if (std::fabs(sound.first[f]) <= level)
                {
                    ++quiet;
                    continue;
                }
                if (quiet >= gap)
                    list += (list.empty() ? "" : ",") + std::to_string(f);
                quiet = 0;
            }
            std::printf("onsets=%s\n", list.c_str());
        }
        else
        {
            std::fprintf(stderr, "wav_probe: unknown question %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
