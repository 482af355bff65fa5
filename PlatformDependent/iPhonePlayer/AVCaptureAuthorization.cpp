#include "PlatformDependent/iPhonePlayer/AVCaptureAuthorization.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"

#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
    class AVCaptureAuthDoneOperation final : public AsyncOperation
    {
      public:
        AVCaptureAuthDoneOperation() : AsyncOperation(kMemDefault) {}
        bool IsDone() override { return true; }
        float GetProgress() override { return 0.0f; }
        int GetPriority() override { return 0; }
        void SetPriority(int) override {}
    };

    class AVCaptureAuthOperation final : public AsyncOperation
    {
      public:
        AVCaptureAuthOperation() : AsyncOperation(kMemDefault) {}
        bool IsDone() override { return finished.load(std::memory_order_acquire); }
        float GetProgress() override { return 0.0f; }
        int GetPriority() override { return 0; }
        void SetPriority(int) override {}
        std::atomic<bool> finished{false};
        std::atomic<int> outstanding{0};
    };

    AVCaptureAuthOperation* g_Pending = nullptr;
    // What the substitute user answered for each kind once asked (index 1 camera, 2 mic).
    std::atomic<int32_t> g_Answered[3] = {0, 0, 0};

    // The platform's status of one media kind (1 camera, 2 microphone).
    int32_t KolviGetAVCaptureAuthorizationStatus(int32_t kind)
    {
        if (kind != 1 && kind != 2)
            return 2;
        const char* setting = std::getenv("KOLVI_CAMERA_AUTH");
        if (setting == nullptr || setting[0] == '\0' || std::strcmp(setting, "granted") == 0)
            return 1;
        if (std::strcmp(setting, "undecided") == 0)
            return g_Answered[kind].load(std::memory_order_acquire);
        return 2;
    }

    // The platform's request: the substitute user allows at once; the finish still waits
    // for the player loop's next platform step, as a real answer would.
    void KolviRequestAVCaptureAccess(int32_t kind)
    {
        if (kind != 1 && kind != 2)
            return;
        g_Answered[kind].store(1, std::memory_order_release);
        iphone::OnCaptureAccessAnswered();
    }
} // namespace

namespace iphone
{
    int32_t GetUserAuthorizationStatus(int32_t flags)
    {
        int32_t status = 1;
        if (flags & 1)
            status = KolviGetAVCaptureAuthorizationStatus(1);
        if (flags & 2)
        {
            const int32_t mic = KolviGetAVCaptureAuthorizationStatus(2);
            if (flags & 1)
                status = (status == 2 || mic == 2) ? 2 : (status == 1 && mic == 1) ? 1 : 0;
            else
                status = mic;
        }
        return status;
    }

    bool HasUserAuthorization(int32_t flags)
    {
        return GetUserAuthorizationStatus(flags) == 1;
    }

    AsyncOperation* RequestUserAuthorization(int32_t flags)
    {
        if (g_Pending != nullptr)
        {
            DebugStringToFile("A RequestUserAuthorization is already pending.",
                              "PlatformDependent/iPhonePlayer/AVCaptureAuthorization", 92, kLogMessageFlagError);
            return nullptr;
        }
        if (GetUserAuthorizationStatus(flags) != 0)
            return KOLVI_NEW(AVCaptureAuthDoneOperation, kMemDefault)();
        AVCaptureAuthOperation* operation = KOLVI_NEW(AVCaptureAuthOperation, kMemDefault)();
        operation->Retain(); // the pending slot's reference
        g_Pending = operation;
        operation->outstanding.store(((flags & 1) ? 1 : 0) + ((flags & 2) ? 1 : 0), std::memory_order_release);
        if (flags & 1)
            KolviRequestAVCaptureAccess(1);
        if (flags & 2)
            KolviRequestAVCaptureAccess(2);
        return operation;
    }

    void OnCaptureAccessAnswered()
    {
        AVCaptureAuthOperation* operation = g_Pending;
        if (operation != nullptr && operation->outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1)
            KolviRequestPlatformAction(kKolviRequestCameraAuthorizationFinished);
    }

    void FinishUserAuthorization()
    {
        AVCaptureAuthOperation* operation = g_Pending;
        if (operation == nullptr)
            return;
        operation->finished.store(true, std::memory_order_release);
        operation->InvokeCompletionEvent();
        g_Pending = nullptr;
        operation->Release();
    }

    void ForgetCaptureAnswers()
    {
        for (auto& answer : g_Answered)
            answer.store(0, std::memory_order_release);
    }

    void InstallCaptureAuthorization()
    {
        class CaptureAuthorization : public CameraAuthorizationService
        {
          public:
            void AuthorizationFinished() override { FinishUserAuthorization(); }
        };
        static CaptureAuthorization s_CaptureAuthorization;
        CameraAuthorizationService::Set(&s_CaptureAuthorization);
    }
} // namespace iphone
