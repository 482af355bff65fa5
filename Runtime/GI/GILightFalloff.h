#pragma once
// The falloff tables realtime GI lights carry to the kit: 16 values of a light's falloff at
// fixed fractions of its range, by falloff model (0 windowed inverse square, 1 inverse
// square, 2 linear, 3 and 4 the engine's attenuation, which share one default table).
// Tables of one model and range are shared (GIFalloffTables); entries 0 and 1 are always 0.
// Threading: main thread.

#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

struct GILightFalloffTable
{
    int32_t model = 3;
    float range = 0.0f;
    float values[16] = {};
};

// A table built for the model and range (the default table for models 3 and 4).
GILightFalloffTable BuildGILightFalloffTable(int32_t model, float range);
// The key tables are shared by: the model and the range, hashed.
Hash128 GILightFalloffKey(int32_t model, float range);

class GIFalloffTables
{
  public:
    // The shared table of a model and range, made on first use.
    const GILightFalloffTable& Get(int32_t model, float range);
    // Keeps only the tables whose keys are in use; the default table stays.
    template <class KeepFunction> void Prune(KeepFunction keep)
    {
        for (auto it = m_Tables.begin(); it != m_Tables.end();)
            it = keep(it->first) ? std::next(it) : m_Tables.erase(it);
    }
    size_t GetCount() const { return m_Tables.size(); }

  private:
    std::map<Hash128, std::unique_ptr<GILightFalloffTable>> m_Tables;
    std::unique_ptr<GILightFalloffTable> m_Default;
};
