/*
 * Registers the settings class and finds its single instance in the manager context. The pointer
 * lookup may answer null, the reference lookup creates what is missing, and the free query
 * functions use the former so that asking never creates settings.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Mono/ManagedApplicationEvents.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_REGISTER_CLASS(PlayerSettings, "PlayerSettings", kPersistentTypeID_PlayerSettings)
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::Reset()
{
    Super::Reset();
    m_ActiveColorSpace = 0;
    m_ColorGamuts.clear();
    runInBackground = false;
    defaultScreenOrientation = 4;
}

void PlayerSettings::SetDeepLinkURL(const char* url)
{
    // Null is stored as empty text, and the managed side is handed the stored text, so it never
    // receives null.
    m_DeepLinkURL = url != nullptr ? url : "";
    ManagedApplicationDeepLinkActivated(m_DeepLinkURL.c_str());
}

PlayerSettings* GetPlayerSettingsOrNull()
{
    return static_cast<PlayerSettings*>(GetManagerFromContextOfType(kPlayerSettings, TypeOf<PlayerSettings>()));
}

PlayerSettings& GetPlayerSettings()
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (settings == nullptr)
    {
        // Classes are registered before the object is produced. Placing it in the context makes
        // later lookups find it, so GetActiveColorSpace goes from -1 to 0.
        RegisterObjectModelClasses();
        settings = Object::Produce<PlayerSettings>();
        SetManagerInContext(kPlayerSettings, settings);
    }
    return *settings;
}

int32_t GetActiveColorSpace()
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    return settings != nullptr ? settings->GetActiveColorSpace() : -1;
}

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    return settings != nullptr && settings->GetRunInBackground();
}
