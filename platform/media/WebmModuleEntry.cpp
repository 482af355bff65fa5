// The entry points of the WebM reader's module (built into kolvi-webm.so, not the program).
#include "platform/media/WebmModule.h"
#include "platform/media/WebmReader.h"

extern "C"
{
    __attribute__((visibility("default"))) media::MovieSource* kolvi_webm_open_movie(media::ByteSource* source,
                                                                                     std::string* error)
    {
        return media::WebmMovie::Open(std::unique_ptr<media::ByteSource>(source), *error).release();
    }

    __attribute__((visibility("default"))) bool kolvi_webm_movie_has_alpha(const media::MovieSource* movie)
    {
        return static_cast<const media::WebmMovie*>(movie)->Index().alphaMode;
    }
}
