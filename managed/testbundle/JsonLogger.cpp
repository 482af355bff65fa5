/*
 * Sends one record through the JSON utility and back, then overwrites part of it and feeds in text
 * of the wrong shape. Each step works on the result of the one before, except the last, which
 * expects an exception.
 */
#include "JsonLogger.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/JsonUtility.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <cmath>
#include <limits>

using namespace xk::literals;

namespace TestBundle
{
    void JsonLogger::Start()
    {
        Ref<JsonSave> save = xk::New<JsonSave>();
        save->frameCount = 3;
        save->frames = xk::Array<Ref<System::String>>::New(2);
        (*save->frames)[0] = u"a"_s;
        (*save->frames)[1] = u"b"_s;
        save->pivot.x = 1;
        save->pivot.y = 2;
        save->pivot.z = 3;
        // NaN has no literal in standard JSON, so this shows how the utility carries it. The check
        // below uses isnan because NaN compares unequal even to itself.
        save->scale = std::numeric_limits<float>::quiet_NaN();
        // Too large for 32 bits, so a narrowed field would show in the log.
        save->stamp = 1234567890123;

        Ref<System::String> text = KolviEngine::JsonUtility::ToJson(save);
        KolviEngine::Debug::Log(System::String::Concat(u"[Json] to "_s, text));

        Ref<JsonSave> back = KolviEngine::JsonUtility::FromJson<JsonSave>(text);
        // -1 marks a null array, apart from an empty one with length 0.
        const int32_t frames = back->frames ? back->frames->get_Length() : -1;
        LogLine("[Json] from frameCount=")
            .Int(back->frameCount)
            .Text(" frames=")
            .Int(frames)
            .Text(" pivotZ=")
            .Int(int64_t(back->pivot.z))
            .Text(" stamp=")
            .Int(back->stamp)
            .Text(" scaleIsNaN=")
            .Bool(std::isnan(back->scale))
            .Post();

        // The text names frameCount alone; logging the array length again shows what became of a
        // field it leaves out.
        KolviEngine::JsonUtility::FromJsonOverwrite(u"{\"frameCount\": 7}"_s, back);
        LogLine("[Json] overwrite frameCount=")
            .Int(back->frameCount)
            .Text(" frames=")
            .Int(back->frames ? back->frames->get_Length() : -1)
            .Post();

        // An array stands where an object is expected. Just the argument exception is caught; any
        // other type leaves Start.
        try
        {
            KolviEngine::JsonUtility::FromJson<JsonSave>(u"[]"_s);
        }
        catch (const xk::Thrown<System::ArgumentException>& e)
        {
            KolviEngine::Debug::Log(System::String::Concat(u"[Json] error "_s, e.get()->get_Message()));
        }
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::JsonSave, "Assembly-CSharp.dll", "", "JsonSave", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(frameCount, xk::FA_Public)
    XK_FIELD(frames, xk::FA_Public)
    XK_FIELD(pivot, xk::FA_Public)
    XK_FIELD(scale, xk::FA_Public)
    XK_FIELD(stamp, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(TestBundle::JsonLogger, "Assembly-CSharp.dll", "", "JsonLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on
