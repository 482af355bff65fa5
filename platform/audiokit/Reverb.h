#pragma once
// ak::Reverb: a positioned reverb zone's settings. Kept as given; the kit's mix applies no
// reverb of its own.
#include "platform/audiokit/Common.h"

namespace ak
{
    class Reverb
    {
      public:
        Result release();
        Result set3DAttributes(const Vector* position, float minDistance, float maxDistance);
        Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance);
        Result setProperties(const ReverbProperties* properties);
        Result getProperties(ReverbProperties* properties);
        Result setActive(bool active);
        Result getActive(bool* active);

      protected:
        Reverb() = default;
        ~Reverb() = default;
    };
} // namespace ak
