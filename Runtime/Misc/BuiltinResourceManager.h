#pragma once
// The engine's own assets by name: default shaders, fonts, primitive meshes, skins
// and splash images, stored in "kolvi default resources".
//
// Entries {name, type, local file ID, instance ID} are kept sorted by name
// (strcmp), then by the type's persistent type ID. InitializeResources (called by
// the engine's graphics initialisation) fills the engine table; instance IDs come
// from the persistent manager (PathAndLocalIDToInstanceID with the resources path,
// 0 while no persistent manager exists). Types are the registered classes of the
// table's persistent type IDs, or the registry's "[UNREGISTERED]" placeholders
// while a class is not registered (a placeholder derives from nothing, so its
// entries are never returned).
//
// GetResource(type, name): while allow-all is clear only "Soft.psd" and
// "Default-Material.mat" may be asked for. The entry with that name and exactly
// that type's persistent ID is looked up; its object is taken from the live
// objects or loaded by the persistent manager, and returned when it is of the
// requested type or derived from it. Otherwise "The resource <name> could not be
// loaded from the resource file!" is logged and null returned.
//
// Threading: main thread; the table is written only by initialisation, AddResource
// and destruction.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class Object;
namespace Kolvi
{
    class Type;
}

class BuiltinResourceManager
{
  public:
    struct Resource
    {
        const char* name;
        const Kolvi::Type* type;
        int32_t fileID;
        int32_t instanceID;
    };

    BuiltinResourceManager();
    ~BuiltinResourceManager();

    // Fills the engine's table (see above) and sorts it; the path becomes
    // "Library/kolvi default resources" and allow-all is set.
    void InitializeResources();
    // Adds one entry (`name` must outlive the manager) and keeps the table sorted.
    void AddResource(const char* name, const Kolvi::Type* type, int32_t fileID, int32_t instanceID);

    Object* GetResource(const Kolvi::Type* type, const char* name);
    // 0 when there is no entry.
    int32_t GetResourceInstanceID(const Kolvi::Type* type, const char* name) const;
    // Deletes the entry's object at once when it is loaded.
    void UnloadResource(const Kolvi::Type* type, const char* name);
    // Drops the entries of that name and type (their objects are left alone).
    void RemoveResource(const Kolvi::Type* type, const char* name);
    // Deletes every loaded object of the table and empties it.
    void DestroyAllResources();

    void SetAllowAll(bool allow) { m_AllowAll = allow; }
    bool GetAllowAll() const { return m_AllowAll; }
    const core::string& GetResourcePath() const { return m_ResourcePath; }
    const std::vector<Resource>& GetResources() const { return m_Resources; }

  private:
    const Resource* Find(const Kolvi::Type* type, const char* name) const;

    core::string m_ResourcePath;
    bool m_AllowAll;
    std::vector<Resource> m_Resources;
};

// The process-wide instance (a runtime static).
BuiltinResourceManager& GetBuiltinResourceManager();

// The native half of the managed Resources.GetBuiltinResource: an empty or null
// path sets `error` to "Invalid path" (the binding raises it as a managed argument
// error) and returns null; otherwise the process-wide GetResource. The binding
// returns the object's wrapper only when the wrapper's class is the requested
// class or derives from it.
Object* GetBuiltinResourceForScripting(const Kolvi::Type* type, const char* path, core::string* error);
