/*
 * Matches sprites to atlases by tag, in two directions. A lookup that finds no live atlas files
 * the sprite's instance ID under each of its tags and marks the new ones to be requested; Update
 * later passes those tags to the callbacks, and Register binds whoever waits under the atlas's
 * tag. Atlases and sprites are held as instance IDs and resolved when used, so a destroyed object
 * shows up as null instead of a dangling pointer. Callbacks and binding can re-enter the manager,
 * so the loops that run them walk copies.
 */
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <algorithm>
#include <cstring>

namespace
{
    RuntimeStatic<SpriteAtlasManager> s_SpriteAtlasManager(kMemSpriteAtlas, 16);

    // The managed SpriteAtlasManager's entry points, found through the core class table.
    class ManagedSpriteAtlasManager : public SpriteAtlasManager::ManagedCallbacks
    {
      public:
        bool RequestAtlas(const char* tag, bool* threw) override;
        void PostRegisteredAtlas(SpriteAtlas& atlas) override;
    };

    // Gives three outcomes: listened, nobody listened (false), or threw (false with *threw set). A
    // managed method that cannot be found counts as nobody listening.
    bool ManagedSpriteAtlasManager::RequestAtlas(const char* tag, bool* threw)
    {
        *threw = false;
        ScriptingMethodPtr method = GetCoreScriptingClasses().spriteAtlasManager_RequestAtlas;
        if (method == nullptr)
            return false;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddString(tag);
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        bool listened = invocation.InvokeReturningBool(&exception);
        if (exception != nullptr)
        {
            *threw = true;
            Scripting::LogException(
                exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.", true);
            return false;
        }
        return listened;
    }

    void ManagedSpriteAtlasManager::PostRegisteredAtlas(SpriteAtlas& atlas)
    {
        ScriptingMethodPtr method = GetCoreScriptingClasses().spriteAtlasManager_PostRegisteredAtlas;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddObject(Scripting::GetManagedWrapperForObject(&atlas));
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            Scripting::LogException(
                exception, atlas.GetInstanceID(),
                "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback.", true);
    }

    SpriteAtlas* ResolveAtlas(int32_t instanceID)
    {
        return PPtr<SpriteAtlas>(instanceID).Dereference();
    }

    // Sorting first matters twice: std::unique drops only neighbouring duplicates, and
    // FindAtlasForSprite relies on the lowest ID being first. {7, 3, 7} becomes {3, 7}.
    void SortUnique(dynamic_array<int32_t>& ids)
    {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
} // namespace

SpriteAtlasManager& GetSpriteAtlasManager()
{
    return *s_SpriteAtlasManager.Get();
}

SpriteAtlasManager::SpriteAtlasManager(MemLabelId label, ManagedCallbacks* callbacks)
    : m_Callbacks(callbacks), m_AtlasesByTag(label), m_WaitingSpritesByTag(label), m_RequestedTags(label)
{
    static ManagedSpriteAtlasManager s_Managed;
    if (m_Callbacks == nullptr)
        m_Callbacks = &s_Managed;
}

SpriteAtlasManager::~SpriteAtlasManager() = default;

void SpriteAtlasManager::Register(int32_t atlasInstanceID)
{
    SpriteAtlas* atlas = ResolveAtlas(atlasInstanceID);
    if (atlas == nullptr)
        return;
    const core::string& tag = atlas->GetTag();
    auto registered = m_AtlasesByTag.find(tag);
    if (registered != m_AtlasesByTag.end())
    {
        // Registering an atlas again appends its ID a second time; SortUnique folds it back to one
        // entry.
        registered->second.push_back(atlasInstanceID);
        SortUnique(registered->second);
    }
    else
    {
        dynamic_array<int32_t> ids(kMemSpriteAtlas);
        ids.push_back(atlasInstanceID);
        m_AtlasesByTag.insert(tag, ids);
    }

    auto waiting = m_WaitingSpritesByTag.find(tag);
    if (waiting != m_WaitingSpritesByTag.end())
    {
        // Binding may ask this manager again (a sprite whose tags name other atlases):
        // walk a copy and drop the entry first.
        dynamic_array<int32_t> sprites(std::move(waiting->second));
        // Erasing after the loop would also discard sprites that start waiting for this tag while
        // others are being bound. This is also the last use of tag, a reference into the atlas,
        // before sprite code runs.
        m_WaitingSpritesByTag.erase(tag);
        for (int32_t spriteID : sprites)
            if (Sprite* sprite = PPtr<Sprite>(spriteID).Dereference())
                sprite->SetSpriteAtlas(PPtr<SpriteAtlas>(atlasInstanceID));
    }

    // Binding runs sprite code; look the atlas up again rather than trust the pointer.
    if (SpriteAtlas* live = ResolveAtlas(atlasInstanceID))
        m_Callbacks->PostRegisteredAtlas(*live);
}

// Matches by tag alone; whether the atlas holds a record for the sprite is not checked here.
SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(const Sprite& sprite)
{
    dynamic_array<int32_t> candidates(kMemTempAlloc);
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        auto registered = m_AtlasesByTag.find(tag);
        if (registered == m_AtlasesByTag.end())
            continue;
        for (int32_t id : registered->second)
        {
            // A dead ID is only flagged, because this loop is walking the list it would be erased
            // from.
            if (ResolveAtlas(id) != nullptr)
                candidates.push_back(id);
            else
                m_DeadAtlasFound = true;
        }
    }
    // An atlas is collected once for each matching tag, so without this a sprite tagged {ui, ui}
    // would get it twice and trigger the warning below.
    SortUnique(candidates);
    if (candidates.empty())
    {
        QueueAtlasRequest(sprite.GetInstanceID());
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        core::string tags;
        for (int32_t id : candidates)
        {
            tags += ResolveAtlas(id)->GetTag();
            tags += ",";
        }
        PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagScriptingWarning, sprite.GetInstanceID(),
                              "Sprite %s matches more than one atlases (%s). Default to first atlas.", sprite.GetName(),
                              tags.c_str());
    }
    return ResolveAtlas(candidates[0]);
}

// The sprite waits under each of its tags, and Register clears just the entry of its own atlas's
// tag.
void SpriteAtlasManager::QueueAtlasRequest(int32_t spriteInstanceID)
{
    Sprite* sprite = PPtr<Sprite>(spriteInstanceID).Dereference();
    if (sprite == nullptr)
        return;
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        auto waiting = m_WaitingSpritesByTag.find(tag);
        if (waiting != m_WaitingSpritesByTag.end())
        {
            // The tag already has waiters, so it was listed for request when the first of them
            // arrived; no new request is raised.
            waiting->second.push_back(spriteInstanceID);
            continue;
        }
        dynamic_array<int32_t> sprites(kMemSpriteAtlas);
        sprites.push_back(spriteInstanceID);
        m_WaitingSpritesByTag.insert(tag, sprites);
        // A tag can still be listed without waiters: a failed pass keeps it, and Register may then
        // remove its waiting entry.
        if (std::find(m_RequestedTags.begin(), m_RequestedTags.end(), tag) == m_RequestedTags.end())
            m_RequestedTags.push_back(tag);
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::Update()
{
    if (m_DeadAtlasFound)
    {
        PurgeDeadAtlases();
        m_DeadAtlasFound = false;
    }
    if (m_RequestsPending)
        FireRequests();
}

void SpriteAtlasManager::PurgeDeadAtlases()
{
    // Emptied tags are noted and erased after the walk, since erasing from the map would disturb
    // the iteration.
    dynamic_array<core::string> emptied(kMemTempAlloc);
    for (auto& entry : m_AtlasesByTag)
    {
        dynamic_array<int32_t>& ids = entry.second;
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return ResolveAtlas(id) == nullptr; }),
                  ids.end());
        if (ids.empty())
            emptied.push_back(entry.first);
    }
    for (const core::string& tag : emptied)
        m_AtlasesByTag.erase(tag);
}

// Asks for the listed tags in byte order. A pass that runs to its end removes what it asked; one
// that stops early keeps the whole list, including tags already answered in that pass.
void SpriteAtlasManager::FireRequests()
{
    if (m_RequestedTags.empty())
        return;
    // Byte-wise order; a prefix sorts before the longer string.
    std::sort(m_RequestedTags.begin(), m_RequestedTags.end(),
              [](const core::string& a, const core::string& b)
              {
                  // The casts matter where char is signed: bytes from 0x80 up would otherwise be
                  // negative and sort before ASCII. B (0x42) comes before ab (0x61).
                  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                      [](char x, char y) { return uint8_t(x) < uint8_t(y); });
              });
    m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end()), m_RequestedTags.end());
    // Listeners may register atlases (and queue requests) while we walk: walk a copy.
    dynamic_array<core::string> tags(m_RequestedTags);
    for (const core::string& tag : tags)
    {
        bool threw = false;
        const bool listened = m_Callbacks->RequestAtlas(tag.c_str(), &threw);
        if (threw)
        {
            // The tags stay but the flag drops, so Update does not repeat the failing request
            // every frame; the next tag to gain its first waiter sets the flag and the whole list
            // is asked again.
            m_RequestsPending = false;
            return;
        }
        if (!listened)
        {
            WarningStringFormat("SpriteAtlasManager.atlasRequested wasn't listened to while %s requested.",
                                tag.c_str());
            m_RequestsPending = false;
            return;
        }
    }
    // Tags queued by listeners during the pass wait for the next one.
    m_RequestedTags.erase(std::remove_if(m_RequestedTags.begin(), m_RequestedTags.end(),
                                         [&](const core::string& tag)
                                         { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }),
                          m_RequestedTags.end());
    m_RequestsPending = !m_RequestedTags.empty();
}

// The pointer leads into the map, so do not keep it across a Register or Update. Null means no
// entry.
const dynamic_array<int32_t>* SpriteAtlasManager::GetAtlasesForTag(const core::string& tag) const
{
    auto it = m_AtlasesByTag.find(tag);
    return it != m_AtlasesByTag.end() ? &it->second : nullptr;
}

const dynamic_array<int32_t>* SpriteAtlasManager::GetWaitingSprites(const core::string& tag) const
{
    auto it = m_WaitingSpritesByTag.find(tag);
    return it != m_WaitingSpritesByTag.end() ? &it->second : nullptr;
}
