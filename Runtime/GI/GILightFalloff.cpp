/*
 * Samples a light's falloff into 16-entry tables and shares them between lights of the same model
 * and range. GIFalloffTables builds a table on first request and files it under the hash of model
 * and range, apart from the default table, which it holds separately.
 */
#include "Runtime/GI/GILightFalloff.h"

#include "Runtime/Graphics/GeneratedTextures.h"

#include <algorithm>

namespace
{
    // The fractions of the range entries 2 to 14 sample.
    const float kSampleFractions[13] = {0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f,
                                        0.2857143f,  0.25f,       0.21821789f, 0.18898223f, 0.1611646f,
                                        0.13363062f, 0.10482848f, 0.07142857f};
} // namespace

GILightFalloffTable BuildGILightFalloffTable(int32_t model, float range)
{
    GILightFalloffTable table;
    table.model = model;
    table.range = range;
    // The near end of the table: fractions shrink as the index grows, and this entry is fixed for
    // every model.
    table.values[15] = 1.0f;
    for (int k = 2; k <= 14; ++k)
    {
        const float s = kSampleFractions[k - 2];
        const float d = s * range;
        // The lower bound keeps the division finite at range 0.
        const float d2 = std::max(d * d, 0.0001f);
        float v;
        switch (model)
        {
        case 0:
        {
            // With range 10, entry 8 has s = 0.25, so d2 = 6.25, r = 0.0625 and t = 0.996, giving
            // about 0.159.
            const float r = d * d * (1.0f / std::max(range * range, 0.0001f));
            const float t = std::min(1.0f, std::max(0.0f, 1.0f - r * r));
            v = (1.0f / d2) * t * t;
            break;
        }
        case 1:
            v = 1.0f / d2;
            break;
        case 2:
            v = float(k - 1) / 13.0f * range;
            break;
        default:
            v = LightAttenuationFalloff(s * s);
            break;
        }
        table.values[k] = v;
    }
    return table;
}

Hash128 GILightFalloffKey(int32_t model, float range)
{
    Hash128 h;
    h.Append(&model, 4);
    h.Append(&range, 4);
    return h;
}

const GILightFalloffTable& GIFalloffTables::Get(int32_t model, float range)
{
    // Their values depend on the fraction alone, so one table fits any range.
    if (model == 3 || model == 4)
    {
        if (!m_Default)
            m_Default.reset(new GILightFalloffTable(BuildGILightFalloffTable(3, 0.0f)));
        return *m_Default;
    }
    // The map owns tables through pointers, so a returned reference survives later insertions
    // until Prune drops its key.
    std::unique_ptr<GILightFalloffTable>& table = m_Tables[GILightFalloffKey(model, range)];
    if (!table)
        table.reset(new GILightFalloffTable(BuildGILightFalloffTable(model, range)));
    return *table;
}
