#pragma once
// ak::Reverb: a positioned room. While active, a listener within its minimum distance of
// its position hears its room in full, fading linearly to nothing at its maximum distance:
// the room reverberates every voice's reverb send (the voice's frames at its reverb
// properties' room level, Channel::setReverbProperties) and whatever is connected into the
// system's "SFX Reverb" unit, whose output is the sum of the rooms heard. A new reverb is
// active, at the origin, with no distances and a silent room.
//
// The kit's reverb presets: 27 rooms of its own (ReverbPresetProperties), from "off" (silent)
// to "psychotic". Their values are this kit's, chosen by ear for the character each name
// gives: levels in millibels, times in seconds (Common.h).
#include "platform/audiokit/Common.h"

namespace ak
{
    enum class ReverbPreset : int
    {
        Off,
        Generic,
        PaddedCell,
        Room,
        Bathroom,
        LivingRoom,
        StoneRoom,
        Auditorium,
        ConcertHall,
        Cave,
        Arena,
        Hangar,
        CarpetedHallway,
        Hallway,
        StoneCorridor,
        Alley,
        Forest,
        City,
        Mountains,
        Quarry,
        Plain,
        ParkingLot,
        SewerPipe,
        Underwater,
        Drugged,
        Dizzy,
        Psychotic,
        Count,
    };
    // The preset's room (Off for a value outside the table).
    ReverbProperties ReverbPresetProperties(ReverbPreset preset);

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
