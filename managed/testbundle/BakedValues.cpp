/*
 * Writes the values a component was loaded with into one log line, so that missing data can be
 * told apart from present data. Start appends to the same line object throughout and posts it once
 * at the end.
 */
#include "BakedValues.h"

#include "KolviEngine/SerializationAttributes.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::BakedItem, "Assembly-CSharp.dll", "", "BakedItem", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(id, xk::FA_Public)
    XK_FIELD(name, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::BakedValues, "Assembly-CSharp.dll", "", "BakedValues", xk::TA_Public)
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(speed, xk::FA_Public)
    XK_FIELD(flag, xk::FA_Public)
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(offset, xk::FA_Public)
    XK_FIELD(steps, xk::FA_Public)
    XK_FIELD(tags, xk::FA_Public)
    XK_FIELD(item, xk::FA_Public)
    XK_FIELD(items, xk::FA_Public)
    XK_FIELD(partner, xk::FA_Public)
    XK_FIELD(kept, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void BakedValues::Start()
    {
        LogLine line("[Baked] count=");
        line.Int(count).Text(" speed=").Fixed(speed, 2).Text(" flag=").Bool(flag).Text(" label=").Str(label);
        line.Text(" offset=(").Fixed(offset.x, 1).Text(", ").Fixed(offset.y, 1).Text(", ").Fixed(offset.z, 1);
        line.Text(") steps=");
        // A null array gives a count of 0, so it prints the same empty list as an array without
        // elements. The tags below behave alike.
        const int32_t stepCount = steps.raw() ? steps->get_Length() : 0;
        for (int32_t i = 0; i < stepCount; ++i)
            line.Text(i ? "," : "").Int(steps->at_unchecked(i));
        line.Text(" tags=");
        const int32_t tagCount = tags.raw() ? tags->get_Count() : 0;
        for (int32_t i = 0; i < tagCount; ++i)
            line.Text(i ? "," : "").Str(tags->get_Item(i));
        line.Text(" item=");
        if (item.raw())
            line.Int(item->id).Text(":").Str(item->name);
        else
            line.Text("null");
        // Here null and empty differ: -1 means no array, 0 an empty one.
        line.Text(" items=").Int(items.raw() ? items->get_Length() : -1);
        line.Text(" partner=").Text(partner.raw() ? "set" : "none");
        line.Text(" kept=").Int(kept).Post();
    }
} // namespace TestBundle
