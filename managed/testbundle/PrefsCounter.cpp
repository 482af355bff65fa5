/*
 * Keeps a run counter in the player preferences, with one read, one write and one save in Start.
 */
#include "PrefsCounter.h"

#include "KolviEngine/PlayerPrefs.h"
#include "TestLogText.h"
#include "xk/register.h"

using namespace xk::literals;

namespace TestBundle
{
    void PrefsCounter::Start()
    {
        Ref<System::String> key = u"TestBundleCounter"_s;
        const int32_t value = KolviEngine::PlayerPrefs::GetInt(key, 0) + 1;
        KolviEngine::PlayerPrefs::SetInt(key, value);
        // Saved before the line is logged, so a value seen in the log has already gone through
        // Save.
        KolviEngine::PlayerPrefs::Save();
        LogLine("[PrefsCounter] value=").Int(value).Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::PrefsCounter, "Assembly-CSharp.dll", "", "PrefsCounter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on
