/*
 * Keeps one heap record per texture ID by pairing two structures: the process-wide ID map, which
 * finds a record, and a set of IDs, which remembers the records made here and so may be freed
 * here. Creation, removal and clearing change both under one mutex, while Query reads the map
 * without it. GetOrCreateNamed and Alias build on GetOrCreate and fill in the record it returns.
 */
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace
{
    // IDs whose records the map made; creation and removal are serialised.
    std::mutex s_Mutex;
    // Callers hold s_Mutex. The function-local static is built on first use, so it does not depend
    // on the initialisation order of other files.
    std::unordered_set<uint32_t>& Owned()
    {
        static std::unordered_set<uint32_t> owned;
        return owned;
    }

    TextureGLES* NewRecord()
    {
        void* memory = KOLVI_MALLOC(kMemGfxDevice, sizeof(TextureGLES));
        return new (memory) TextureGLES();
    }

    // Undoes NewRecord: placement new needs an explicit destructor call before the memory goes
    // back under the same label.
    void FreeRecord(TextureGLES* record)
    {
        record->~TextureGLES();
        KOLVI_FREE(kMemGfxDevice, record);
    }
} // namespace

namespace TextureIdMapGLES
{
    TextureGLES* Query(uint32_t id)
    {
        return static_cast<TextureGLES*>(GetTextureIdMap().GetResource(id));
    }

    TextureGLES* GetOrCreate(uint32_t id)
    {
        if (id > gfxresourceidmap::kMaxResourceID)
        {
            // The look-up and the store that would follow it each say so; no record is made,
            // since none could be kept.
            gfxresourceidmap::ReportOutOfRange("GetResource", id);
            gfxresourceidmap::ReportOutOfRange("SetResource", id);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(s_Mutex);
        // Looked up again under the lock, so a second creator of the same ID finds the first one's
        // record.
        if (TextureGLES* existing = static_cast<TextureGLES*>(GetTextureIdMap().GetResource(id)))
            return existing;
        TextureGLES* record = NewRecord();
        GetTextureIdMap().SetResource(id, record);
        Owned().insert(id);
        return record;
    }

    TextureGLES* GetOrCreateNamed(ApiGLES& api, uint32_t target, uint32_t id)
    {
        TextureGLES* record = GetOrCreate(id);
        if (record != nullptr && record->name == 0)
        {
            record->name = api.CreateTextureName();
            record->target = target;
        }
        return record;
    }

    TextureGLES* Alias(uint32_t id, const TextureGLES& source)
    {
        // Checked here so that a bad ID logs the store error alone; GetOrCreate would log the
        // look-up error too.
        if (id > gfxresourceidmap::kMaxResourceID)
        {
            gfxresourceidmap::ReportOutOfRange("SetResource", id);
            return nullptr;
        }
        TextureGLES* record = GetOrCreate(id);
        if (record != nullptr)
            *record = source;
        return record;
    }

    void Remove(uint32_t id)
    {
        if (id > gfxresourceidmap::kMaxResourceID)
            return;
        std::lock_guard<std::mutex> lock(s_Mutex);
        TextureGLES* record = static_cast<TextureGLES*>(GetTextureIdMap().GetResource(id));
        if (record == nullptr)
            return;
        // The entry is cleared before the record is freed, so later lock-free look-ups get null,
        // not a dangling pointer.
        GetTextureIdMap().SetResource(id, nullptr);
        // A record stored in the map by other code is not in the set: its entry is cleared but its
        // memory is left alone.
        if (Owned().erase(id) != 0)
            FreeRecord(record);
    }

    void ClearAll()
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        for (uint32_t id : Owned())
        {
            if (TextureGLES* record = static_cast<TextureGLES*>(GetTextureIdMap().GetResource(id)))
            {
                GetTextureIdMap().SetResource(id, nullptr);
                FreeRecord(record);
            }
        }
        // Emptied after the loop, because erasing inside it would invalidate the iterator.
        Owned().clear();
    }

    size_t OwnedCount()
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        return Owned().size();
    }
} // namespace TextureIdMapGLES
