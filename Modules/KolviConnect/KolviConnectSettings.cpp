/*
 * Holds the connect services' switches and URLs in serialized form, links the purchasing and
 * analytics switches, and looks up a stored user id. The manager's Transfer handles its own fields
 * and then each block's Transfer, so together they define the stored layout. The linked SetEnabled
 * overrides reach each other through the manager context and not through m_Owner, so the link
 * works only while a settings object is installed there. ReadStoredUserId picks the values file
 * and leaves the text search to FindStoredUserId. The module functions register the class and keep
 * a single initialized flag.
 */
#include "Modules/KolviConnect/KolviConnectSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(KolviConnectSettings, "KolviConnectSettings", "KolviConnect", 310, nullptr,
                                        nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(KolviConnectSettings)

namespace
{
    // Set by Initialize, cleared by Cleanup and reported by IsInitialized. Class registration does
    // not depend on it.
    bool g_ConnectInitialized = false;

    // Blocks find each other through the manager context, as the owner may be a copy.
    KolviConnectSettings* ConnectSettingsOfContext()
    {
        return GetKolviConnectSettingsPtr();
    }

    // Whole small file; empty when it cannot be read. Values files are tiny: anything past
    // a megabyte is not one.
    bool ReadConnectValuesFile(const std::string& path, core::string& out)
    {
        // Without blocking: a FIFO in the file's place waits for no writer (fstat refuses it).
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        // Checked on the open descriptor, so the answer concerns the very file that is read next.
        // Only regular files of up to 1 << 20 = 1048576 bytes pass, which also turns down
        // directories and devices.
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= (1 << 20);
        std::string text;
        // An empty regular file skips the read and still counts as a success with empty text.
        if (ok && st.st_size > 0)
        {
            text.resize(size_t(st.st_size));
            size_t done = 0;
            // read may deliver less than asked, so each pass continues at done. An interrupted
            // call is repeated, and end of file or another error ends the loop.
            while (done < text.size())
            {
                const ssize_t n = read(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            // Cuts off the part that was never filled, for instance when the file shrank after
            // fstat.
            text.resize(done);
        }
        close(fd);
        out = core::string(text.c_str(), text.size());
        return ok;
    }
} // namespace

// In all these Transfer functions the order of the fields and the places of Align are the stored
// format, and the names are what the type-checked reader matches. Here the Align after m_Enabled
// pads the single byte before the 32-bit buffer size.
template <class TransferFunction> void CrashReportingSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_EventUrl, "m_EventUrl");
    transfer.Align();
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
    transfer.Transfer(m_LogBufferSize, "m_LogBufferSize");
    transfer.Align();
}

template <class TransferFunction> void KolviPurchasingSettings::Transfer(TransferFunction& transfer)
{
    // The two flags are stored side by side and padded once. An Align between them would move
    // m_TestMode in the stream.
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
}

template <class TransferFunction> void KolviAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Align();
}

template <class TransferFunction> void KolviAdsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    // Startup comes before test mode here, the other way round than in the analytics block.
    // Swapping the two would exchange their values in data already stored.
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_GameId, "m_GameId");
    transfer.Align();
}

template <class TransferFunction> void PerformanceReportingSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

void KolviPurchasingSettings::SetEnabled(bool enabled)
{
    // The block's own flag is set before the other block is touched. Analytics' SetEnabled(true)
    // then finds itself enabled and does not call back, so the chain ends after one step. Without
    // a manager in the context only this flag changes.
    BaseConnectSettings::SetEnabled(enabled);
    KolviConnectSettings* settings = ConnectSettingsOfContext();
    if (enabled && settings != nullptr && !settings->m_KolviAnalyticsSettings.m_Enabled)
        settings->m_KolviAnalyticsSettings.SetEnabled(true);
}

void KolviAnalyticsSettings::SetEnabled(bool enabled)
{
    BaseConnectSettings::SetEnabled(enabled);
    KolviConnectSettings* settings = ConnectSettingsOfContext();
    // Tests m_Enabled after the base call has stored it, so this runs only when analytics ends up
    // off. Purchasing's SetEnabled(false) changes just its own flag. Turning analytics on never
    // touches purchasing.
    if (!m_Enabled && settings != nullptr && settings->m_KolviPurchasingSettings.m_Enabled)
        settings->m_KolviPurchasingSettings.SetEnabled(false);
}

KolviConnectSettings::KolviConnectSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The list points at members of this very object, so the pointers are good only as long as it
    // lives. A new block must be added here to be given an owner and to take part in Reset and
    // Cleanup.
    blocks = {&m_CrashReportingSettings, &m_KolviPurchasingSettings, &m_KolviAnalyticsSettings, &m_KolviAdsSettings,
              &m_PerformanceReportingSettings};
    for (BaseConnectSettings* block : blocks)
        block->SetOwner(this);
}

KolviConnectSettings::~KolviConnectSettings()
{
    // The destructor's body runs before the members are destroyed, so the blocks are still whole
    // here.
    for (BaseConnectSettings* block : blocks)
        block->Cleanup();
}

void KolviConnectSettings::Reset()
{
    Super::Reset();
    // The three URLs of the manager are left alone on purpose, and the crash block's Reset
    // likewise keeps its own event URL.
    m_Enabled = m_TestMode = false;
    m_TestInitMode = 0;
    for (BaseConnectSettings* block : blocks)
        block->Reset();
}

template <class TransferFunction> void KolviConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_EventOldUrl, "m_EventOldUrl");
    transfer.Align();
    transfer.Transfer(m_EventUrl, "m_EventUrl");
    transfer.Align();
    transfer.Transfer(m_ConfigUrl, "m_ConfigUrl");
    transfer.Align();
    transfer.Transfer(m_TestInitMode, "m_TestInitMode");
    transfer.Align();
    // The blocks are stored under names without the m_ prefix. A file that lacks one of these
    // names leaves that block as it was when read by the type-checked reader.
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_KolviPurchasingSettings, "KolviPurchasingSettings");
    transfer.Transfer(m_KolviAnalyticsSettings, "KolviAnalyticsSettings");
    transfer.Transfer(m_KolviAdsSettings, "KolviAdsSettings");
    transfer.Transfer(m_PerformanceReportingSettings, "PerformanceReportingSettings");
}

KolviConnectSettings* GetKolviConnectSettingsPtr()
{
    Object* o = GetManagerFromContext(kKolviConnectSettings);
    // The slot hands out a plain Object, so its type is checked before the cast. An empty slot and
    // an object of another class both give null.
    return o != nullptr && o->Is<KolviConnectSettings>() ? static_cast<KolviConnectSettings*>(o) : nullptr;
}

core::string FindStoredUserId(const core::string& valuesText)
{
    const std::string text(valuesText.c_str(), valuesText.size());
    // This is a plain text search and not a JSON parser: the key must be spelled exactly so,
    // without blanks around the colon. In {"userid":"abc","x":1} it is found at 1 and is 10
    // characters long (sizeof also counts the terminator), so begin is 11, the closing quote is at
    // 14 and the id is the 3 characters "abc".
    static const char kKey[] = "\"userid\":\"";
    const size_t key = text.find(kKey);
    if (key == std::string::npos)
        return core::string();
    const size_t begin = key + sizeof(kKey) - 1;
    const size_t end = text.find('"', begin);
    // An id without its closing quote is treated as absent and not returned in part.
    if (end == std::string::npos)
        return core::string();
    return core::string(text.c_str() + begin, end - begin);
}

core::string ReadStoredUserId()
{
    const std::string root(GetPersistentDataPath().c_str());
    const std::string project(GetPlayerSettings().cloudProjectId.c_str());
    core::string text;
    // The second path is tried only when the first file cannot be read. A readable first file
    // without an id gives an empty result, and the second is not consulted.
    if (!ReadConnectValuesFile(root + "/Kolvi/" + project + "/Analytics/values", text) &&
        !ReadConnectValuesFile(root + "/Kolvi/" + project + "/Cloud/Analytics/values", text))
        return core::string();
    return FindStoredUserId(text);
}

namespace KolviConnectModule
{
    void RegisterClasses()
    {
        // The check makes repeated calls harmless; the tests call this before every case.
        if (!TypeOf<KolviConnectSettings>()->IsRegistered())
            RegisterClass_KolviConnectSettings();
    }

    void Register()
    {
        RegisterClasses();
    }

    void Initialize()
    {
        g_ConnectInitialized = true;
    }

    void Cleanup()
    {
        g_ConnectInitialized = false;
    }

    bool IsInitialized()
    {
        return g_ConnectInitialized;
    }
} // namespace KolviConnectModule
