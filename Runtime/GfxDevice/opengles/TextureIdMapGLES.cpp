#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"

#include <mutex>
#include <new>
#include <vector>

namespace
{
    GfxResourceIDMap<GLESTexture>& Map()
    {
        static GfxResourceIDMap<GLESTexture> map;
        return map;
    }

    // IDs whose records the map made; creation and removal are serialised so that two
    // threads never make two records for one ID.
    std::mutex s_Mutex;
    std::vector<uint32_t> s_Owned;
} // namespace

namespace TextureIdMapGLES
{
    GLESTexture* QueryNativeTexture(uint32_t id)
    {
        return Map().GetResource(id);
    }

    GLESTexture* GetOrCreateTexture(uint32_t id)
    {
        if (id > gfxresourceidmap::kMaxResourceID)
        {
            gfxresourceidmap::ReportOutOfRange("SetResource", id);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (GLESTexture* existing = Map().GetResource(id))
            return existing;
        void* memory = KOLVI_MALLOC(kMemGfxDevice, sizeof(GLESTexture));
        GLESTexture* record = new (memory) GLESTexture();
        Map().SetResource(id, record);
        s_Owned.push_back(id);
        return record;
    }

    void RemoveTexture(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        GLESTexture* record = Map().GetResource(id);
        if (record == nullptr)
            return;
        Map().SetResource(id, nullptr);
        for (size_t i = 0; i < s_Owned.size(); ++i)
        {
            if (s_Owned[i] != id)
                continue;
            s_Owned[i] = s_Owned.back();
            s_Owned.pop_back();
            record->~GLESTexture();
            KOLVI_FREE(kMemGfxDevice, record);
            break;
        }
    }

    void ClearTextures()
    {
        std::vector<uint32_t> owned;
        {
            std::lock_guard<std::mutex> lock(s_Mutex);
            owned = s_Owned;
        }
        for (uint32_t id : owned)
            RemoveTexture(id);
    }
} // namespace TextureIdMapGLES
