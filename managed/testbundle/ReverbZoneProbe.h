#pragma once
// ReverbZoneProbe: plays a short tone twice in the reverb-zone bundle, once with the
// listener inside the scene's zone and once after moving it beyond the zone's maximum
// distance (the spatializer bundle uses it too: the listener moves past its source). On
// Start it makes a quarter-second 1 kHz sine at amplitude 0.5 for its own source and
// schedules it at `firstAt` seconds of AudioSettings.dspTime; at `moveAt` it moves
// `listener` to (`awayX`, 0, 0) and schedules the tone again at `secondAt`. Logs (`label`
// is "Reverb" unless the scene gives another):
//   [<label>] first at=<seconds> playing=<bool>
//   [<label>] listener moved x=<x> at=<seconds>
//   [<label>] second at=<seconds> playing=<bool>

#include "KolviEngine/AudioSource.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"

namespace TestBundle
{
    using xk::Ref;

    class ReverbZoneProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ReverbZoneProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> listener;
        double firstAt = 0.5;
        double moveAt = 2.2;
        double secondAt = 2.5;
        float awayX = 100.0f;
        Ref<System::String> label;

        void Start();
        void Update();

      private:
        Ref<System::String> Tag();
        int32_t m_Step = 0;
    };
} // namespace TestBundle
