// The WebM reader on outside bytes: indexing, then decoding every picture and its sound.
#include "platform/media/WebmReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto movie = media::WebmMovie::Open(media::MemoryBytes(std::vector<uint8_t>(data, data + size)), error);
    if (movie == nullptr)
        return 0;
    media::Picture picture;
    std::vector<float> sound;
    for (int i = 0; i < 64 && movie->ReadPicture(picture) == media::ReadResult::kPicture; ++i)
        movie->TakeAudio(0, sound);
    movie->Seek(0.0);
    movie->ReadPicture(picture);
    return 0;
}
