#pragma once
// Internal to the layer: what a share group knows of layer storage (which renderbuffer
// of the group holds which layer's pixels).
#include <map>
#include <mutex>

namespace eagl
{
    class Layer;

    class ShareGroup
    {
      public:
        std::mutex mutex;
        std::map<unsigned, Layer*> layers;
    };
} // namespace eagl
