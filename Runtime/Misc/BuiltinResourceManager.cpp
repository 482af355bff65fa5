#include "Runtime/Misc/BuiltinResourceManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Misc/BuiltinResourceManagerBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Persistence/PersistentManager.h"

#include <algorithm>
#include <cstring>

namespace
{
    enum : int32_t
    {
        kBuiltinMaterial = 21,
        kBuiltinTexture2D = 28,
        kBuiltinMesh = 43,
        kBuiltinShader = 48,
        kBuiltinComputeShader = 72,
        kBuiltinMonoBehaviour = 114,
        kBuiltinMonoScript = 115,
        kBuiltinFont = 128,
        kBuiltinSprite = 213,
    };

    struct BuiltinEntry
    {
        int32_t fileID;
        const char* name;
        int32_t persistentTypeID;
    };

    const BuiltinEntry kBuiltinEntries[] = {
        {17, "Internal-ErrorShader.shader", kBuiltinShader},
        {68, "Internal-Clear.shader", kBuiltinShader},
        {69, "Internal-Colored.shader", kBuiltinShader},
        {300, "Internal-Skinning.compute", kBuiltinComputeShader},
        {301, "Internal-BlendShape.compute", kBuiltinComputeShader},
        {10001, "Soft.psd", kBuiltinTexture2D},
        {10100, "Arial.ttf", kBuiltinMaterial},
        {10101, "Font.shader", kBuiltinShader},
        {10102, "Arial.ttf", kBuiltinFont},
        {10103, "Arial.ttf", kBuiltinTexture2D},
        {10200, "Sphere.fbx", kBuiltinMesh},
        {10202, "Cube.fbx", kBuiltinMesh},
        {10203, "Cylinder.fbx", kBuiltinMesh},
        {10204, "Plane.fbx", kBuiltinMesh},
        {10205, "Capsule.fbx", kBuiltinMesh},
        {10206, "New-Cylinder.fbx", kBuiltinMesh},
        {10207, "New-Sphere.fbx", kBuiltinMesh},
        {10208, "New-Capsule.fbx", kBuiltinMesh},
        {10209, "New-Plane.fbx", kBuiltinMesh},
        {10210, "Quad.fbx", kBuiltinMesh},
        {10211, "icosphere.fbx", kBuiltinMesh},
        {10212, "icosahedron.fbx", kBuiltinMesh},
        {10213, "pyramid.fbx", kBuiltinMesh},
        {10400, "KolviWaterMark-small.png", kBuiltinTexture2D},
        {10401, "EscToExit_back.png", kBuiltinTexture2D},
        {10402, "EscToExit_text.png", kBuiltinTexture2D},
        {10403, "KolviSplash-cube.png", kBuiltinTexture2D},
        {10404, "KolviSplash-cube.png", kBuiltinSprite},
        {10406, "KolviWaterMark-trial-big.png", kBuiltinTexture2D},
        {10407, "KolviWaterMark-trial.png", kBuiltinTexture2D},
        {10408, "KolviWaterMark-beta.png", kBuiltinTexture2D},
        {10409, "KolviWaterMark-edu.png", kBuiltinTexture2D},
        {10410, "KolviWaterMark-dev.png", kBuiltinTexture2D},
        {10411, "WarningSign.psd", kBuiltinTexture2D},
        {10413, "KolviWaterMark-proto.png", kBuiltinTexture2D},
        {10414, "KolviWaterMarkPlugin-beta.png", kBuiltinTexture2D},
        {11000, "GameSkin/GameSkin.guiskin", kBuiltinMonoBehaviour},
        {11001, "GameSkin/box.png", kBuiltinTexture2D},
        {11002, "GameSkin/button active.png", kBuiltinTexture2D},
        {11003, "GameSkin/button hover.png", kBuiltinTexture2D},
        {11004, "GameSkin/button on hover.png", kBuiltinTexture2D},
        {11005, "GameSkin/button on.png", kBuiltinTexture2D},
        {11006, "GameSkin/button.png", kBuiltinTexture2D},
        {11007, "GameSkin/horizontal scrollbar thumb.png", kBuiltinTexture2D},
        {11008, "GameSkin/horizontal scrollbar.png", kBuiltinTexture2D},
        {11009, "GameSkin/horizontalslider.png", kBuiltinTexture2D},
        {11010, "GameSkin/slider thumb active.png", kBuiltinTexture2D},
        {11011, "GameSkin/slider thumb.png", kBuiltinTexture2D},
        {11012, "GameSkin/slidert humb hover.png", kBuiltinTexture2D},
        {11013, "GameSkin/toggle active.png", kBuiltinTexture2D},
        {11014, "GameSkin/toggle hover.png", kBuiltinTexture2D},
        {11015, "GameSkin/toggle on hover.png", kBuiltinTexture2D},
        {11016, "GameSkin/toggle on.png", kBuiltinTexture2D},
        {11017, "GameSkin/toggle on active.png", kBuiltinTexture2D},
        {11018, "GameSkin/toggle.png", kBuiltinTexture2D},
        {11019, "GameSkin/vertical scrollbar thumb.png", kBuiltinTexture2D},
        {11020, "GameSkin/vertical scrollbar.png", kBuiltinTexture2D},
        {11021, "GameSkin/verticalslider.png", kBuiltinTexture2D},
        {11022, "GameSkin/window on.png", kBuiltinTexture2D},
        {11023, "GameSkin/window.png", kBuiltinTexture2D},
        {11024, "GameSkin/textfield.png", kBuiltinTexture2D},
        {11025, "GameSkin/textfield on.png", kBuiltinTexture2D},
        {11026, "GameSkin/textfield hover.png", kBuiltinTexture2D},
        {11993, "TemplateAsset", kBuiltinMonoScript},
        {11995, "VisualTreeAsset", kBuiltinMonoScript},
        {11998, "StyleSheet", kBuiltinMonoScript},
        {12001, "GUISkin", kBuiltinMonoScript},
        {15000, "VR/KolviSplash-HolographicTrackingLoss.png", kBuiltinTexture2D},
        {13312, "Tile", kBuiltinMonoScript},
        {13313, "TileBase", kBuiltinMonoScript},
        {19000, "TextSettings", kBuiltinMonoScript},
        {19001, "FontAsset", kBuiltinMonoScript},
        {19002, "TextSpriteAsset", kBuiltinMonoScript},
        {19003, "TextGradientPreset", kBuiltinMonoScript},
        {19004, "TextStyleSheet", kBuiltinMonoScript},
    };

    int32_t BuiltinTypeKey(const Kolvi::Type* type)
    {
        return type != nullptr ? type->GetPersistentTypeID() : kUndefinedPersistentTypeID;
    }

    bool BuiltinResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
    {
        const int byName = std::strcmp(a.name, b.name);
        if (byName != 0)
            return byName < 0;
        return BuiltinTypeKey(a.type) < BuiltinTypeKey(b.type);
    }

    const Kolvi::Type* TypeForPersistentID(int32_t id)
    {
        const Kolvi::Type* type = Kolvi::Type::FindTypeByPersistentTypeID(id);
        return type != nullptr ? type : GetOrCreateUnregisteredType(id);
    }

    const ProfilerMarker& InitializeBuiltinResourcesMarker()
    {
        static ProfilerMarker marker(kProfilerCategoryLoading, "Initialize All BuiltinResources");
        return marker;
    }

    RuntimeStatic<BuiltinResourceManager> g_BuiltinResourceManager(kMemResource);
    // Registered with the other internal calls when the managed runtime starts.
    const bool g_BindingsRegistrarAdded = (AddInternalCallRegistrar(&RegisterBuiltinResourceBindings), true);
} // namespace

BuiltinResourceManager::BuiltinResourceManager() : m_AllowAll(false) {}

BuiltinResourceManager::~BuiltinResourceManager() {}

void BuiltinResourceManager::InitializeResources()
{
    ProfilerMarkerScope scope(InitializeBuiltinResourcesMarker());
    m_ResourcePath = "Library/kolvi default resources";
    m_AllowAll = true;
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    m_Resources.clear();
    m_Resources.reserve(sizeof(kBuiltinEntries) / sizeof(kBuiltinEntries[0]));
    for (const BuiltinEntry& entry : kBuiltinEntries)
    {
        const int32_t instanceID =
            persistentManager != nullptr
                ? persistentManager->PathAndLocalIDToInstanceID(m_ResourcePath.c_str(), entry.fileID)
                : 0;
        m_Resources.push_back(
            Resource{entry.name, TypeForPersistentID(entry.persistentTypeID), entry.fileID, instanceID});
    }
    std::stable_sort(m_Resources.begin(), m_Resources.end(), BuiltinResourceLess);
}

void BuiltinResourceManager::AddResource(const char* name, const Kolvi::Type* type, int32_t fileID, int32_t instanceID)
{
    const Resource resource{name != nullptr ? name : "", type, fileID, instanceID};
    m_Resources.insert(std::upper_bound(m_Resources.begin(), m_Resources.end(), resource, BuiltinResourceLess),
                       resource);
}

const BuiltinResourceManager::Resource* BuiltinResourceManager::Find(const Kolvi::Type* type, const char* name) const
{
    if (name == nullptr || type == nullptr)
        return nullptr;
    const Resource key{name, type, 0, 0};
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), key, BuiltinResourceLess);
    if (it == m_Resources.end() || std::strcmp(it->name, name) != 0 || BuiltinTypeKey(it->type) != BuiltinTypeKey(type))
        return nullptr;
    return &*it;
}

int32_t BuiltinResourceManager::GetResourceInstanceID(const Kolvi::Type* type, const char* name) const
{
    const Resource* resource = Find(type, name);
    return resource != nullptr ? resource->instanceID : 0;
}

Object* BuiltinResourceManager::GetResource(const Kolvi::Type* type, const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (!m_AllowAll && std::strcmp(name, "Soft.psd") != 0 && std::strcmp(name, "Default-Material.mat") != 0)
        return nullptr;

    const int32_t instanceID = GetResourceInstanceID(type, name);
    Object* object = instanceID != 0 ? DereferenceObjectByInstanceID(instanceID) : nullptr;
    if (object != nullptr && object->IsDerivedFrom(type))
        return object;

    core::string message("The resource ");
    message += name;
    message += " could not be loaded from the resource file!";
    DebugStringToFile(message.c_str(), "Runtime/Misc/ResourceManager", __LINE__, kLogMessageFlagError);
    return nullptr;
}

void BuiltinResourceManager::UnloadResource(const Kolvi::Type* type, const char* name)
{
    const int32_t instanceID = GetResourceInstanceID(type, name);
    if (instanceID == 0)
        return;
    if (Object* object = FindObjectByInstanceID(instanceID))
        Object::DestroyAndFree(object);
}

void BuiltinResourceManager::RemoveResource(const Kolvi::Type* type, const char* name)
{
    const int32_t key = BuiltinTypeKey(type);
    m_Resources.erase(std::remove_if(m_Resources.begin(), m_Resources.end(),
                                     [&](const Resource& r)
                                     { return BuiltinTypeKey(r.type) == key && std::strcmp(r.name, name) == 0; }),
                      m_Resources.end());
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const Resource& resource : m_Resources)
    {
        if (resource.instanceID == 0)
            continue;
        if (Object* object = FindObjectByInstanceID(resource.instanceID))
            Object::DestroyAndFree(object);
    }
    m_Resources.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    return *g_BuiltinResourceManager.Get();
}

Object* GetBuiltinResourceForScripting(const Kolvi::Type* type, const char* path, core::string* error)
{
    if (path == nullptr || path[0] == '\0')
    {
        if (error != nullptr)
            *error = "Invalid path";
        return nullptr;
    }
    return GetBuiltinResourceManager().GetResource(type, path);
}
