/*
 * Swaps each NaN in a just-read field for its earlier value, then logs a single warning however
 * many components were bad.
 */
#include "Modules/ParticleSystem/ParticleSystemModule.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

bool RepairStoredNaN(const char* field, float* values, const float* held, int count)
{
    bool repaired = false;
    for (int i = 0; i < count; ++i)
    {
        // Only NaN differs from itself, so infinities are kept.
        if (values[i] == values[i])
            continue;
        values[i] = held[i];
        repaired = true;
    }
    if (!repaired)
        return false;
    core::string used;
    // Lists intact components too: {NaN, 2} with held {1, 5} reports "(1, 2)".
    for (int i = 0; i < count; ++i)
        used += Format(i == 0 ? "%g" : ", %g", double(values[i]));
    if (count > 1)
        used = "(" + used + ")";
    WarningString(
        Format("Particle System: the stored %s is not a number; %s is used instead", field, used.c_str()).c_str());
    return true;
}
