#include "PlatformDependent/iPhonePlayer/GameCenterScriptBindings.h"

#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
    constexpr const char* kPlatformClass = "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform";

    // A static method of the managed platform class, looked up at every call.
    ScriptingMethodPtr PlatformMethod(const char* name, int argumentCount)
    {
        MonoManager* mono = GetMonoManagerPtr();
        ScriptingClassPtr klass = mono != nullptr ? mono->FindClassInAssembly("KolviEngine.GameCenterModule.dll",
                                                                              "KolviEngine.SocialPlatforms.GameCenter",
                                                                              "GameCenterPlatform")
                                                  : nullptr;
        return klass != nullptr ? ScriptingClassFindMethodByName(klass, name, argumentCount) : nullptr;
    }

    std::string FullName(const char* method) { return std::string(kPlatformClass) + "::" + method; }

    // Keeps a managed callback object alive until its result has been delivered.
    std::shared_ptr<ScriptingGCHandle> Hold(ScriptingObjectPtr object)
    {
        auto handle = std::make_shared<ScriptingGCHandle>();
        handle->AcquireStrong(object);
        return handle;
    }

    void DeliverAuthentication(bool ok, const std::string& error)
    {
        std::string name = FullName("AuthenticateCallbackWrapper");
        ModuleMethodInvocation call(PlatformMethod("AuthenticateCallbackWrapper", 2), name.c_str());
        call.Arguments().AddInt(ok ? 1 : 0);
        if (ok)
            call.Arguments().AddStringObject(nullptr);
        else
            call.Arguments().AddString(error.c_str());
        call.Invoke();
    }

    void GameCenterPlatform_Authenticate()
    {
        // Every answer, also the back end's immediate one, reaches managed code from the
        // queue on the main thread.
        gamecenter::Backend().Authenticate([](bool ok, std::string error) {
            gamecenter::QueueCallback([ok, error] { DeliverAuthentication(ok, error); });
        });
    }

    int32_t GameCenterPlatform_GetAuthenticated() { return gamecenter::Backend().IsAuthenticated() ? 1 : 0; }

    ScriptingStringPtr GameCenterPlatform_Internal_UserName()
    {
        std::string alias = gamecenter::Backend().LocalPlayer().alias;
        return ScriptingStringNewLength(alias.data(), alias.size());
    }

    ScriptingStringPtr GameCenterPlatform_Internal_UserID()
    {
        std::string id = gamecenter::Backend().LocalPlayer().playerID;
        return ScriptingStringNewLength(id.data(), id.size());
    }

    void GameCenterPlatform_InternalReportScore(int64_t score, ScriptingStringPtr board, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        std::string category = board != nullptr ? ScriptingStringToCoreString(board).c_str() : std::string();
        gamecenter::Backend().ReportScore(score, category, [held](bool ok) {
            gamecenter::QueueCallback([held, ok] {
                std::string name = FullName("ScoreCallbackWrapper");
                ModuleMethodInvocation call(PlatformMethod("ScoreCallbackWrapper", 2), name.c_str());
                call.Arguments().AddObject(held->Resolve());
                call.Arguments().AddInt(ok ? 1 : 0);
                call.Invoke();
            });
        });
    }

    void RegisterGameCenterInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate",
                             &GameCenterPlatform_Authenticate);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated",
                             &GameCenterPlatform_GetAuthenticated);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName",
                             &GameCenterPlatform_Internal_UserName);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID",
                             &GameCenterPlatform_Internal_UserID);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore",
                             &GameCenterPlatform_InternalReportScore);
    }

    void StepExecuteGameCenterCallbacks() { gamecenter::FlushOne(); }
} // namespace

namespace iphone
{
    void InstallGameCenter()
    {
        AddInternalCallRegistrar(&RegisterGameCenterInternalCalls);
        PlayerLoop::SetStepFunction("PostLateUpdate/ExecuteGameCenterCallbacks", &StepExecuteGameCenterCallbacks);
        if (const char* sandbox = std::getenv("KOLVI_FAKE_GAME_SERVICES"); sandbox != nullptr && sandbox[0] != '\0')
            gamecenter::SetBackend(gamecenter::CreateFakeBackend(sandbox));
    }
} // namespace iphone
