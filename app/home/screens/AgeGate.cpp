/*
 * Puts a year-of-birth keypad in front of rating requests and external links. A request is kept in
 * ratingRequested or pendingLink while the panel is up; EnterDigit feeds the shared digits, and
 * once they are complete CheckYear either carries out the waiting request or shows the refusal
 * message. Panel animations run as coroutines whose handles are kept, so that a new one can stop
 * the old. The macro blocks register the fields and methods with the runtime. NativeServices adds
 * image helpers and the rating prompt.
 */
#include "AgeGate.h"

#include "HomeScreen.h"
#include "HomeShared.h"
#include "KolviEngine/Application.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/home/HomeRules.h"
#include "app/project/Base64.h"
#include "xk/register.h"

#include <ctime>

// clang-format off
XK_BEGIN_CLASS(studio::AgeGate, "Assembly-CSharp.dll", "", "AgeGate", xk::TA_Public)
    XK_FIELD(panel, xk::FA_Public)
    XK_FIELD(digit1, xk::FA_Public)
    XK_FIELD(digit2, xk::FA_Public)
    XK_FIELD(digit3, xk::FA_Public)
    XK_FIELD(digit4, xk::FA_Public)
    XK_FIELD(refusalMessage, xk::FA_Public)
    XK_FIELD(storePage, xk::FA_Public)
    XK_FIELD(ratingRequested, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pendingLink, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(panelSequence, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(panelTween, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Show, xk::MA_Public)
    XK_METHOD(Hide, xk::MA_Public)
    XK_METHOD(EnterDigit, xk::MA_Public)
    XK_METHOD(DeleteDigit, xk::MA_Public)
    XK_METHOD(Cancel, xk::MA_Public)
    XK_METHOD(ClearDigits, xk::MA_Public)
    XK_METHOD(RefusalSequence, xk::MA_Private)
    XK_METHOD(HideSequence, xk::MA_Private)
    XK_METHOD(ShowSequence, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::NativeServices, "Assembly-CSharp.dll", "", "NativeServices", xk::TA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;

    namespace
    {
        // The keypad's labels (one gate lives at a time: the first instance).
        home::AgeGateDigits s_Digits;
    } // namespace

    void AgeGate::Awake()
    {
        KolviEngine::Object::DontDestroyOnLoad(get_gameObject());
        // The first gate survives scene loads, so a scene that brings its own creates a second
        // one. The newcomer goes and the first stays, with any request it holds.
        if (instance && instance.raw() != this)
        {
            KolviEngine::Object::Destroy(get_gameObject());
            return;
        }
        instance = this;
    }

    void AgeGate::OnDestroy()
    {
        // A duplicate destroyed by Awake gets here too and must not clear the pointer to the gate
        // that stays.
        if (instance.raw() == this)
            instance = nullptr;
    }

    void AgeGate::ShowDigits()
    {
        Ref<KolviEngine::UI::Text> labels[4] = {digit1, digit2, digit3, digit4};
        // Labels that are not set are skipped, so the digits work without them.
        for (int i = 0; i < 4; ++i)
            if (labels[i])
                labels[i]->set_text(Str(s_Digits.Labels()[size_t(i)]));
    }

    void AgeGate::ClearDigits()
    {
        s_Digits.Clear();
        ShowDigits();
    }

    void AgeGate::Show()
    {
        ClearDigits();
        if (!panel)
            return;
        Ref<KolviEngine::Transform> t = panel->get_transform();
        // Scaled to nothing before it is activated, so the panel doesn't appear at its old size
        // before the animation starts.
        t->set_localScale(Vector3(0, 0, 0));
        panel->SetActive(true);
        // A closing animation may still be running; left alone, HideSequence would reach its end
        // and deactivate the panel just opened.
        StopPanelTween();
        panelSequence = StartCoroutine(ShowSequence());
    }

    // Stops the tween as well as the sequence waiting for it, because each was started as a
    // coroutine of its own. Clearing the handles makes a second call harmless.
    void AgeGate::StopPanelTween()
    {
        if (panelTween)
            StopCoroutine(panelTween);
        if (panelSequence)
            StopCoroutine(panelSequence);
        panelTween = nullptr;
        panelSequence = nullptr;
    }

    xk::Iterator AgeGate::ShowSequence()
    {
        Ref<KolviEngine::Transform> t = panel->get_transform();
        panelTween = StartCoroutine(TweenTransform(t, t->get_localPosition(), Vector3(1, 1, 1), 0.75f, true));
        co_yield panelTween;
        // The handles are dropped once the animation is done, so StopPanelTween doesn't try to
        // stop finished coroutines.
        panelTween = nullptr;
        panelSequence = nullptr;
        HomeLog("[Home] age gate open");
    }

    void AgeGate::Hide()
    {
        // Closing may begin while the panel still opens; two tweens would then pull its scale in
        // opposite directions.
        StopPanelTween();
        panelSequence = StartCoroutine(HideSequence());
    }

    xk::Iterator AgeGate::HideSequence()
    {
        if (!panel)
            co_return;
        Ref<KolviEngine::Transform> t = panel->get_transform();
        panelTween = StartCoroutine(TweenTransform(t, t->get_localPosition(), Vector3(0, 0, 0), 0.75f, true));
        co_yield panelTween;
        panelTween = nullptr;
        panelSequence = nullptr;
        // Deactivated only after the tween, or the shrinking would not be seen.
        panel->SetActive(false);
        HomeLog("[Home] age gate closed");
    }

    void AgeGate::EnterDigit(int32_t digit)
    {
        const bool complete = s_Digits.Enter(digit);
        // The labels are refreshed before the check because a refusal clears the digits and writes
        // the labels again.
        ShowDigits();
        if (complete)
            CheckYear();
    }

    void AgeGate::DeleteDigit()
    {
        s_Digits.Delete();
        ShowDigits();
    }

    void AgeGate::Cancel()
    {
        // Both requests are dropped, so passing the gate later can't carry out something the user
        // cancelled.
        ratingRequested = false;
        pendingLink = nullptr;
        Hide();
    }

    void AgeGate::RequestLink(Ref<System::String> link)
    {
        pendingLink = link;
        Show();
    }

    void AgeGate::CheckYear()
    {
        const int32_t year = s_Digits.Year();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900, so 130 means 2030. The year is the device's local one and
        // follows its clock.
        const int32_t current = local.tm_year + 1900;
        // A refusal leaves ratingRequested and pendingLink as they are and the panel open, so
        // another year can be entered for the same request.
        if (!home::AgeGatePasses(year, current))
        {
            HomeLog("[Home] age gate refused " + std::to_string(year));
            StartCoroutine(RefusalSequence());
            return;
        }
        HomeLog("[Home] age gate passed " + std::to_string(year));
        if (ratingRequested)
        {
            // Cleared before acting, so one request is served once. A rating request is handled
            // ahead of a pending link.
            ratingRequested = false;
            Hide();
            Ref<HomeScreen> home = HomeScreen::instance;
            // The home screen's openStorePage chooses the store page; without it, or without a
            // home screen, the native prompt is requested.
            if (home && home->openStorePage)
            {
                const std::string url = Utf8(storePage);
                if (home::IsAllowedExternalLink(url))
                    KolviEngine::Application::OpenURL(storePage);
                else
                    HomeError("[Home] link refused " + url);
            }
            else
                NativeServices::RequestStoreReview();
        }
        else if (pendingLink)
        {
            // Kept in a local because pendingLink is cleared before the link is checked and
            // opened.
            Ref<System::String> link = pendingLink;
            pendingLink = nullptr;
            Hide();
            if (home::IsAllowedExternalLink(Utf8(link)))
                KolviEngine::Application::OpenURL(link);
            else
                HomeError("[Home] link refused " + Utf8(link));
        }
    }

    xk::Iterator AgeGate::RefusalSequence()
    {
        if (refusalMessage)
            refusalMessage->SetActive(true);
        // The digits are cleared before the wait, so the keypad is empty while the message is
        // still showing.
        ClearDigits();
        co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
        // Tested again because the message object may have gone during the one-second wait.
        if (refusalMessage)
            refusalMessage->SetActive(false);
        HomeLog("[Home] age gate refusal hidden");
    }

    // ---- native services

    bool NativeServices::LoadBase64Image(Ref<KolviEngine::Texture2D> texture, Ref<System::String> base64)
    {
        std::vector<uint8_t> png;
        // The texture is tested first, so nothing is decoded without a target. Text that isn't
        // valid Base64 gives false and leaves the texture untouched.
        if (!texture || !studio::DecodeBase64(Utf8(base64), png))
            return false;
        return KolviEngine::ImageConversion::LoadImage(texture, ManagedBytes(png));
    }

    Ref<KolviEngine::Sprite> NativeServices::TextureToSprite(Ref<KolviEngine::Texture2D> texture)
    {
        if (!texture)
            return nullptr;
        // The rectangle spans the whole texture: one of 256 by 128 pixels gives Rect(0, 0, 256,
        // 128).
        return KolviEngine::Sprite::Create(
            texture, KolviEngine::Rect(0, 0, float(texture->get_width()), float(texture->get_height())),
            KolviEngine::Vector2(0.5f, 0.5f), 100.0f);
    }

    void NativeServices::RequestStoreReview()
    {
        // Raised before logging, so the logged number includes this request.
        ++ratingPrompts;
        HomeLog("[Home] rating prompt requested " + std::to_string(ratingPrompts));
    }
} // namespace studio
