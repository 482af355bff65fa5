/*
 * Turns preset numbers into room settings and carries out the calls made on reverb handles.
 * ReverbPresetProperties copies a table row into a ReverbProperties, which a caller can pass to
 * setProperties. The Reverb methods only read or change fields of the ReverbState behind the
 * handle; no sound is processed here. Each of them starts with AK_REVERB_GUARD, which checks the
 * handle and holds the owning system's lock until the method returns, so a group of fields is
 * changed as one step for anyone else using that lock.
 */
#include "platform/audiokit/KitState.h"

#include <cmath>

namespace ak
{
    namespace
    {
        // The field order is the column order of the table below, whose rows are filled by
        // position; moving a field here without moving its column would put values in the wrong
        // settings. Integer fields are levels in millibels, so a room of -1200 is a gain of
        // 10^(-0.6), about 0.25.
        struct ReverbPresetRow
        {
            int room, roomHF, roomLF;
            float decayTime, decayHFRatio;
            int reflections;
            float reflectionsDelay;
            int reverb;
            float reverbDelay, hfReference, lfReference, diffusion, density;
        };
        // In the order of ReverbPreset. Every room is 12 dB below the dry sound; the rest
        // gives each its character: a short dead tail for the padded cell, bright early
        // echoes for the bathroom, long dark tails for the hangar and the arena, late sparse
        // echoes outdoors (forest, mountains, plain), a muffled near room under water.
        // clang-format off
        constexpr ReverbPresetRow kReverbPresetRows[int(ReverbPreset::Count)] = {
            // room roomHF roomLF decay  HFratio refl  reflDelay reverb revDelay HFref   LFref diff  dens
            {-10000,     0, 0,  1.00f, 1.00f, -10000, 0.020f, -10000, 0.040f, 5000.0f, 250.0f, 100.0f, 100.0f}, // off
            {-1200,   -300, 0,  1.60f, 0.80f,  -2400, 0.010f,      0, 0.015f, 5000.0f, 250.0f, 100.0f, 100.0f}, // generic
            {-1200,  -4000, 0,  0.20f, 0.20f,  -1800, 0.002f,    200, 0.003f, 5000.0f, 250.0f, 100.0f, 100.0f}, // padded cell
            {-1200,   -700, 0,  0.45f, 0.80f,  -1500, 0.003f,    100, 0.004f, 5000.0f, 250.0f, 100.0f, 100.0f}, // room
            {-1200,  -1300, 0,  1.50f, 0.55f,   -300, 0.007f,   1000, 0.012f, 5000.0f, 250.0f, 100.0f,  60.0f}, // bathroom
            {-1200,  -5000, 0,  0.55f, 0.10f,  -2700, 0.003f,  -1400, 0.004f, 5000.0f, 250.0f, 100.0f, 100.0f}, // living room
            {-1200,   -350, 0,  2.40f, 0.65f,   -700, 0.012f,    500, 0.018f, 5000.0f, 250.0f, 100.0f, 100.0f}, // stone room
            {-1200,   -500, 0,  3.90f, 0.60f,  -1200, 0.020f,   -200, 0.028f, 5000.0f, 250.0f, 100.0f, 100.0f}, // auditorium
            {-1200,   -450, 0,  3.40f, 0.70f,  -1100, 0.018f,   -400, 0.030f, 5000.0f, 250.0f, 100.0f, 100.0f}, // concert hall
            {-1200,      0, 0,  2.90f, 1.30f,   -600, 0.014f,   -300, 0.022f, 5000.0f, 250.0f, 100.0f, 100.0f}, // cave
            {-1200,   -700, 0,  7.00f, 0.35f,  -1400, 0.022f,   -100, 0.032f, 5000.0f, 250.0f, 100.0f, 100.0f}, // arena
            {-1200,   -900, 0,  9.50f, 0.25f,   -900, 0.025f,   -400, 0.022f, 5000.0f, 250.0f, 100.0f, 100.0f}, // hangar
            {-1200,  -5500, 0,  0.30f, 0.10f,  -2200, 0.002f,  -1800, 0.030f, 5000.0f, 250.0f, 100.0f, 100.0f}, // carpeted hallway
            {-1200,   -250, 0,  1.50f, 0.60f,  -1600, 0.007f,      0, 0.012f, 5000.0f, 250.0f, 100.0f, 100.0f}, // hallway
            {-1200,   -300, 0,  2.60f, 0.75f,  -1700, 0.013f,    100, 0.020f, 5000.0f, 250.0f, 100.0f, 100.0f}, // stone corridor
            {-1200,   -300, 0,  1.50f, 0.80f,  -1300, 0.006f,   -500, 0.012f, 5000.0f, 250.0f,  30.0f, 100.0f}, // alley
            {-1200,  -3000, 0,  1.50f, 0.55f,  -2400, 0.160f,  -2000, 0.090f, 5000.0f, 250.0f,  80.0f, 100.0f}, // forest
            {-1200,   -900, 0,  1.50f, 0.65f,  -2300, 0.008f,  -2400, 0.012f, 5000.0f, 250.0f,  50.0f, 100.0f}, // city
            {-1200,  -2600, 0,  1.50f, 0.25f,  -2800, 0.290f,  -2600, 0.100f, 5000.0f, 250.0f,  27.0f, 100.0f}, // mountains
            {-1200,  -1000, 0,  1.50f, 0.85f,  -9000, 0.060f,    400, 0.025f, 5000.0f, 250.0f, 100.0f, 100.0f}, // quarry
            {-1200,  -2000, 0,  1.50f, 0.20f,  -2500, 0.180f,  -2600, 0.100f, 5000.0f, 250.0f,  21.0f, 100.0f}, // plain
            {-1200,      0, 0,  1.70f, 1.50f,  -1400, 0.009f,  -1300, 0.014f, 5000.0f, 250.0f, 100.0f, 100.0f}, // parking lot
            {-1200,  -1100, 0,  2.80f, 0.15f,    400, 0.015f,    700, 0.021f, 5000.0f, 250.0f,  80.0f, 100.0f}, // sewer pipe
            {-1200,  -4200, 0,  1.50f, 0.10f,   -400, 0.008f,   1100, 0.012f, 5000.0f, 250.0f, 100.0f, 100.0f}, // underwater
            {-1200,      0, 0,  8.50f, 1.40f,   -100, 0.003f,    400, 0.030f, 5000.0f, 250.0f,  50.0f, 100.0f}, // drugged
            {-1200,   -500, 0, 17.00f, 0.60f,  -1400, 0.020f,   -600, 0.030f, 5000.0f, 250.0f,  60.0f, 100.0f}, // dizzy
            {-1200,   -200, 0,  7.50f, 0.90f,  -1000, 0.020f,    700, 0.004f, 5000.0f, 250.0f,  50.0f, 100.0f}, // psychotic
        };
        // clang-format on
    } // namespace

    // The result is a separate copy, so a caller may adjust single fields before handing it to
    // Reverb::setProperties without touching the table.
    ReverbProperties ReverbPresetProperties(ReverbPreset preset)
    {
        // The enum can hold any int through a cast, so both ends are checked before indexing.
        // Count itself is outside the table and, like a negative number, selects row 0.
        const int index = int(preset) >= 0 && int(preset) < int(ReverbPreset::Count) ? int(preset) : 0;
        const ReverbPresetRow& row = kReverbPresetRows[index];
        ReverbProperties p;
        // The environment number runs one behind the preset number: Off gives -1, Generic (1)
        // gives 0 and Psychotic (26) gives 25.
        p.environment = index == 0 ? -1 : index - 1;
        p.room = row.room;
        p.roomHF = row.roomHF;
        p.roomLF = row.roomLF;
        p.decayTime = row.decayTime;
        p.decayHFRatio = row.decayHFRatio;
        p.reflections = row.reflections;
        p.reflectionsDelay = row.reflectionsDelay;
        p.reverb = row.reverb;
        p.reverbDelay = row.reverbDelay;
        p.hfReference = row.hfReference;
        p.lfReference = row.lfReference;
        p.diffusion = row.diffusion;
        p.density = row.density;
        return p;
    }

// Declares owner, system, guard and self in the calling method, so it has to stand at the top of
// the body, once, and those names are taken. LiveOwner finds the system before its lock is held;
// another thread could release the reverb in between, so Owns asks again under the lock. Only
// after that is the handle cast to ReverbState. The lock is recursive, so a thread that already
// holds it can call these methods.
#define AK_REVERB_GUARD()                                                                                              \
    SystemState* owner = LiveOwner(static_cast<const Reverb*>(this));                                                  \
    if (owner == nullptr)                                                                                              \
        return kErrInvalidHandle;                                                                                      \
    SystemState& system = *owner;                                                                                      \
    std::lock_guard<std::recursive_mutex> guard(system.lock);                                                          \
    if (!system.Owns(static_cast<const Reverb*>(this)))                                                                \
        return kErrInvalidHandle;                                                                                      \
    ReverbState& self = *static_cast<ReverbState*>(this);                                                              \
    (void)self;

    // Takes the reverb out of both of the system's lists under one hold of the lock, so no other
    // holder sees it in just one of them. The handle must not be used again after success.
    Result Reverb::release()
    {
        AK_REVERB_GUARD();
        // The key is the address as a Reverb pointer, the same form the guard passes to Owns.
        system.liveObjects.erase(static_cast<const Reverb*>(this));
        for (size_t i = 0; i < system.reverbs.size(); ++i)
            if (system.reverbs[i].get() == &self)
            {
                // This destroys the list's smart pointer to the state, so self is not to be
                // touched from here on. The erase also shifts later entries down, and the loop
                // stops at once.
                system.reverbs.erase(system.reverbs.begin() + long(i));
                break;
            }
        return kOK;
    }

    // Everything is checked before anything is stored, so a rejected call leaves the old position
    // and distances as they were.
    Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
    {
        AK_REVERB_GUARD();
        // NaN makes every comparison false and would pass the two range tests, hence the isfinite
        // checks. Equal distances are accepted, including 0 and 0; a minimum of 5 with a maximum
        // of 4 is refused.
        if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0.0f ||
            maxDistance < minDistance)
            return kErrInvalidParam;
        // A null position means "keep the present one", so the distances can be changed alone.
        if (position != nullptr)
            self.position = *position;
        self.minDistance = minDistance;
        self.maxDistance = maxDistance;
        return kOK;
    }

    // Each output is optional and a null one is skipped, unlike getProperties and getActive, where
    // a null pointer is an error.
    Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
    {
        AK_REVERB_GUARD();
        if (position != nullptr)
            *position = self.position;
        if (minDistance != nullptr)
            *minDistance = self.minDistance;
        if (maxDistance != nullptr)
            *maxDistance = self.maxDistance;
        return kOK;
    }

    // Stores the settings as given, without clamping, so getProperties returns the same numbers.
    // Limits are applied later, in ReverbEngine::Configure, to the engine's own copy.
    Result Reverb::setProperties(const ReverbProperties* properties)
    {
        AK_REVERB_GUARD();
        if (properties == nullptr)
            return kErrInvalidParam;
        self.properties = *properties;
        // Marks the settings as new, in the same hold of the lock that stored them. The flag goes
        // up even when the values equal the old ones; moving the reverb or switching it on or off
        // leaves it alone.
        self.roomChanged = true;
        return kOK;
    }

    Result Reverb::getProperties(ReverbProperties* properties)
    {
        AK_REVERB_GUARD();
        if (properties == nullptr)
            return kErrInvalidParam;
        *properties = self.properties;
        return kOK;
    }

    // Only the flag changes: position, distances and properties stay, so switching back on
    // restores the same room.
    Result Reverb::setActive(bool active)
    {
        AK_REVERB_GUARD();
        self.active = active;
        return kOK;
    }

    // Reports the flag set by setActive, not whether a listener is near enough to hear the room.
    Result Reverb::getActive(bool* active)
    {
        AK_REVERB_GUARD();
        if (active == nullptr)
            return kErrInvalidParam;
        *active = self.active;
        return kOK;
    }
} // namespace ak
