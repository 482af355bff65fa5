/*
 * Connects the modules' own register, initialise and cleanup functions to the table of statically
 * linked modules, and offers that table to the engine's start-up. InstallStaticModules hands over
 * a single table object; when its SetUpModules runs, the hooks are stored by module name first and
 * the modules are registered after that. The hooks are held in the static module table, not here,
 * so this code keeps no state besides the table object.
 */
#include "Modules/StaticModules/StaticModules.h"

#include "Modules/Animation/AnimationModule.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/ImageConversion/ImageConversion.h"
#include "Modules/Input/InputModule.h"
#include "Modules/JSONSerialize/JSONSerializeModule.h"
#include "Modules/KolviConnect/KolviConnectSettings.h"
#include "Modules/KolviWebRequest/KolviWebRequestModule.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/TLS/TlsModule.h"
#include "Modules/ScreenCapture/CaptureScreenshot.h"
#include "Modules/TextCore/Native/FontEngine/FontEngineBindings.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/UI/UIModule.h"
#include "Modules/Velto/VeltoUtility.h"
#include "Modules/Video/VideoModule.h"
#include "Modules/VR/VRModule.h"
#include "Modules/XR/XRModule.h"
#include "Modules/StaticModules/StaticallyLinkedModules.h"
#include "Runtime/Core/Modules/ModuleTable.h"

namespace
{
    // An adapter without state: each override forwards to a free function, so start-up reaches
    // this build's modules through IModuleTable alone.
    class StaticModuleTable final : public IModuleTable
    {
      public:
        void RegisterRuntimeModules() override { velto::RegisterLegacyNetworkTransportModule(); }
        void SetUpModules() override
        {
            // The hooks must come first: the set-up ends by invoking every module's registration
            // work, and a hook stored after that would miss its turn.
            InstallStaticModuleHooks();
            SetUpStaticallyLinkedModules();
        }
        // The leading :: is needed; without it the name would find this member function and call
        // itself forever.
        void RegisterAllClasses() override { ::RegisterAllClasses(); }
    };
    // Static storage, because InstallStaticModules hands out its address and the table must
    // outlive that call.
    StaticModuleTable s_StaticModuleTable;
} // namespace

// Each name must match a record's name exactly, as the lookup compares whole strings and stores
// nothing for an unknown one. The order of the calls here has no effect, since modules run in the
// order of the records. Calling again stores the same pointers.
void InstallStaticModuleHooks()
{
    SetStaticModuleHooks("Animation", &AnimationModule::Register, &AnimationModule::Initialize,
                         &AnimationModule::Cleanup);
    SetStaticModuleHooks("Audio", &AudioModule::Register, &AudioModule::Initialize, &AudioModule::Cleanup);
    SetStaticModuleHooks("ParticleSystem", &ParticleSystemModuleRegistration::Register,
                         &ParticleSystemModuleRegistration::Initialize, &ParticleSystemModuleRegistration::Cleanup);
    SetStaticModuleHooks("Physics", &PhysicsModule::Register, &PhysicsModule::Initialize, &PhysicsModule::Cleanup);
    SetStaticModuleHooks("Physics2D", &Physics2DModule::Register, &Physics2DModule::Initialize,
                         &Physics2DModule::Cleanup);
    SetStaticModuleHooks("TextRendering", &TextRenderingModule::Register, &TextRenderingModule::Initialize,
                         &TextRenderingModule::Cleanup);
    SetStaticModuleHooks("UI", &UIModule::Register, &UIModule::Initialize, &UIModule::Cleanup);
    SetStaticModuleHooks("JSONSerialize", &JSONSerializeModule::Register, &JSONSerializeModule::Initialize,
                         &JSONSerializeModule::Cleanup);
    SetStaticModuleHooks("IMGUI", &IMGUIModule::Register, &IMGUIModule::Initialize, &IMGUIModule::Cleanup);
    SetStaticModuleHooks("Input", &InputModule::Register, &InputModule::Initialize, &InputModule::Cleanup);
    // A null hook is skipped when its turn comes; the module is still marked initialised and
    // cleaned up.
    SetStaticModuleHooks("ImageConversion", &ImageConversionModule::Register, nullptr, nullptr);
    SetStaticModuleHooks("ScreenCapture", &ScreenCaptureModule::Register, &ScreenCaptureModule::Initialize,
                         &ScreenCaptureModule::Cleanup);
    SetStaticModuleHooks("KolviWebRequest", &KolviWebRequestModule::Register, &KolviWebRequestModule::Initialize,
                         &KolviWebRequestModule::Cleanup);
    SetStaticModuleHooks("KolviConnect", &KolviConnectModule::Register, &KolviConnectModule::Initialize,
                         &KolviConnectModule::Cleanup);
    // TLS has no registration work, only the initialise and cleanup pair.
    SetStaticModuleHooks("TLS", nullptr, &TlsModule::Initialize, &TlsModule::Cleanup);
    SetStaticModuleHooks("TextCore", &TextCore::RegisterFontEngineInternalCalls, nullptr, nullptr);
    SetStaticModuleHooks("Video", &VideoModule::Register, &VideoModule::Initialize, &VideoModule::Cleanup);
    SetStaticModuleHooks("XR", nullptr, &XRModule::Initialize, &XRModule::Cleanup);
    SetStaticModuleHooks("VR", nullptr, &VRModule::Initialize, &VRModule::Cleanup);
}

void InstallStaticModules()
{
    SetModuleTable(&s_StaticModuleTable);
}
