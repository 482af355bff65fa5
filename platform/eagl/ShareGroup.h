#pragma once
// Internal to the layer: what a share group knows of layer storage (which renderbuffer
// of the group holds which layer's pixels) and of its contexts (which hold an EGL context
// now, and so can be shared with).
#include <map>
#include <mutex>
#include <vector>

namespace eagl
{
    class Context;
    class Layer;

    class ShareGroup
    {
      public:
        std::mutex mutex;
        std::map<unsigned, Layer*> layers;
        std::vector<Context*> contexts;
    };
} // namespace eagl
