#pragma once
// The project-wide settings of the engine's cloud services (global manager, slot 17): whether
// they are on, test mode, the service URLs, and one block each for crash reporting,
// purchasing, analytics, ads and performance reporting. At run time it only answers
// questions; the analytics core is its one reader. A missing manager means no settings.
//
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"

#include <cstdint>
#include <vector>

class KolviConnectSettings;

class BaseConnectSettings
{
  public:
    virtual ~BaseConnectSettings() = default;
    virtual void SetOwner(KolviConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() {}
    virtual void Cleanup() {}
    virtual void SetEnabled(bool enabled)
    {
        if (m_Enabled != enabled)
            m_Enabled = enabled;
    }
    void SetEnabledDirect(bool enabled) { BaseConnectSettings::SetEnabled(enabled); }
    void ForceEnabled(bool enabled) { m_Enabled = enabled; }

    KolviConnectSettings* m_Owner = nullptr;
    bool m_Enabled = false;
};

class CrashReportingSettings : public BaseConnectSettings
{
  public:
    DECLARE_SERIALIZE(CrashReportingSettings)
    void Reset() override
    {
        m_Enabled = false;
        m_LogBufferSize = 10;
    }
    core::string m_EventUrl;
    uint32_t m_LogBufferSize = 10;
};

class KolviPurchasingSettings : public BaseConnectSettings
{
  public:
    DECLARE_SERIALIZE(KolviPurchasingSettings)
    void Reset() override { m_Enabled = m_TestMode = false; }
    // Turning purchasing on turns analytics on: purchases are reported through it.
    void SetEnabled(bool enabled) override;
    bool m_TestMode = false;
};

class KolviAnalyticsSettings : public BaseConnectSettings
{
  public:
    DECLARE_SERIALIZE(KolviAnalyticsSettings)
    void Reset() override
    {
        m_Enabled = m_TestMode = false;
        m_InitializeOnStartup = true;
    }
    // Turning analytics off turns purchasing off.
    void SetEnabled(bool enabled) override;
    bool m_TestMode = false;
    bool m_InitializeOnStartup = true;
};

class KolviAdsSettings : public BaseConnectSettings
{
  public:
    DECLARE_SERIALIZE(KolviAdsSettings)
    void Reset() override
    {
        m_Enabled = m_TestMode = false;
        m_InitializeOnStartup = true;
        m_GameId.clear();
    }
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId;
};

class PerformanceReportingSettings : public BaseConnectSettings
{
  public:
    DECLARE_SERIALIZE(PerformanceReportingSettings)
    void Reset() override { m_Enabled = false; }
};

class KolviConnectSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(KolviConnectSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    KolviConnectSettings(MemLabelId label, ObjectCreationMode mode);
    // Restores the defaults but keeps the service URLs.
    void Reset() override;

    CrashReportingSettings m_CrashReportingSettings;
    KolviPurchasingSettings m_KolviPurchasingSettings;
    KolviAnalyticsSettings m_KolviAnalyticsSettings;
    KolviAdsSettings m_KolviAdsSettings;
    PerformanceReportingSettings m_PerformanceReportingSettings;
    std::vector<BaseConnectSettings*> blocks;
    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_EventOldUrl;
    core::string m_EventUrl;
    core::string m_ConfigUrl;
    int32_t m_TestInitMode = 0;

  protected:
    ~KolviConnectSettings() override;
};

// The manager of the context, or null.
KolviConnectSettings* GetKolviConnectSettingsPtr();

// The user id an earlier run stored in the analytics values of the cloud project
// ("<persistent data>/Kolvi/<project id>/Analytics/values", else ".../Cloud/Analytics/values");
// empty when there is none.
core::string ReadStoredUserId();
// The same from a given values text.
core::string FindStoredUserId(const core::string& valuesText);

namespace KolviConnectModule
{
    void RegisterClasses();
    void Register();
    void Initialize();
    void Cleanup();
    bool IsInitialized();
} // namespace KolviConnectModule
