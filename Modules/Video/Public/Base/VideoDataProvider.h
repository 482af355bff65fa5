#pragma once
// Where a playback's bytes come from: a byte range of a file (a clip's resource inside the
// bundle, a path or "file://" URL), read through the engine's file layer, so that relative
// paths resolve as every other engine file does. Web URLs answer a network error: this build
// has no web client for media.
//
// Thread: the opener's; a provider is then used by one thread at a time.
#include "Modules/Video/Public/Base/VideoPlayback.h"

#include "platform/media/MovieReader.h"

#include <memory>
#include <string>

namespace Video
{
    // `size` 0: to the end of the file. Null with `status` 2 (unreadable, or a range past
    // the end) or 9 (a web URL).
    std::unique_ptr<media::ByteSource> OpenVideoDataProvider(const std::string& path, uint64_t offset, uint64_t size,
                                                             PlaybackStatus* status);
    // True for "scheme://..." where the scheme is letters only.
    bool IsURL(const std::string& path);
} // namespace Video
