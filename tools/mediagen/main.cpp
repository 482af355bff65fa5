// kolvi-mediagen: writes the movies the bundles and tests play, so that none is kept in
// the repository.
//   kolvi-mediagen OUTPUT_FOLDER
// Writes, at 30 frames per second:
//   red.mp4      320x180, 30 frames of solid red, no sound
//   colours.mp4  320x180, red, green, blue and white for 15 frames each, with a 440 Hz
//                stereo tone at 48000 Hz from the first frame to the last
// Exit 0 on success; 1 with the reason.
#include "platform/media/Mp4Recorder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    constexpr int kWidth = 320, kHeight = 180, kRate = 30;

    struct Colour
    {
        uint8_t r, g, b;
    };

    bool Write(const std::string& path, const std::vector<Colour>& frames, bool tone)
    {
        media::RecorderSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = kRate;
        settings.keyFrameInterval = 15;
        if (tone)
        {
            settings.audioSampleRate = 48000;
            settings.audioChannels = 2;
        }
        std::string error;
        std::unique_ptr<media::Mp4Recorder> recorder = media::Mp4Recorder::Create(path, settings, error);
        if (recorder == nullptr)
        {
            fprintf(stderr, "kolvi-mediagen: %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            for (size_t p = 0; p < rgba.size(); p += 4)
            {
                rgba[p] = frames[i].r;
                rgba[p + 1] = frames[i].g;
                rgba[p + 2] = frames[i].b;
                rgba[p + 3] = 255;
            }
            const int64_t timeUs = int64_t(i) * 1000000 / kRate;
            if (!recorder->CommitFrame(rgba.data(), size_t(kWidth) * 4, media::RowOrder::TopFirst, timeUs))
                break;
            if (tone)
            {
                const int perFrame = 48000 / kRate;
                std::vector<float> samples(size_t(perFrame) * 2);
                for (int s = 0; s < perFrame; ++s)
                {
                    const double t = double(int64_t(i) * perFrame + s) / 48000.0;
                    const float v = float(0.25 * std::sin(2.0 * M_PI * 440.0 * t));
                    samples[size_t(s) * 2] = samples[size_t(s) * 2 + 1] = v;
                }
                if (!recorder->CommitSamples(samples.data(), samples.size(), timeUs))
                    break;
            }
        }
        const std::string written = recorder->WaitFinished(&error);
        if (written.empty())
        {
            fprintf(stderr, "kolvi-mediagen: %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        return true;
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: kolvi-mediagen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<Colour> red(30, Colour{255, 0, 0});
    std::vector<Colour> colours;
    for (const Colour c : {Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 0, 255}, Colour{255, 255, 255}})
        colours.insert(colours.end(), 15, c);
    if (!Write(folder + "/red.mp4", red, false) || !Write(folder + "/colours.mp4", colours, true))
        return 1;
    return 0;
}
