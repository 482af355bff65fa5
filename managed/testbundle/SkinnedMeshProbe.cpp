/*
 * Start describes the mesh and the first bones once; Update then works as a schedule keyed on the
 * frame count. In each Update the blend-shape weight is set first and the bounds are logged after
 * it. Precondition for both methods: `skin` is assigned.
 */
#include "SkinnedMeshProbe.h"

#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::SkinnedMeshProbe, "Assembly-CSharp.dll", "", "SkinnedMeshProbe", xk::TA_Public)
    XK_FIELD(skin, xk::FA_Public)
    XK_FIELD(halfFrame, xk::FA_Public)
    XK_FIELD(fullFrame, xk::FA_Public)
    XK_FIELD(boundsFrames, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void SkinnedMeshProbe::Start()
    {
        LogLine line("[Skin]");
        xk::Ref<KolviEngine::Mesh> mesh = skin->get_sharedMesh();
        line.Text(" mesh=").Str(mesh != nullptr ? mesh->get_name() : nullptr);
        xk::Ref<xk::Array<xk::Ref<KolviEngine::Transform>>> bones = skin->get_bones();
        line.Text(" bones=").Int(bones->get_Length());
        // At most two bones are named, fewer when the array is shorter; bones= still gives the
        // full count.
        for (int32_t i = 0; i < bones->get_Length() && i < 2; ++i)
        {
            line.Text(i == 0 ? " bone0=" : " bone1=");
            xk::Ref<KolviEngine::Transform> bone = (*bones)[i];
            line.Str(bone != nullptr ? bone->get_name() : nullptr);
        }
        line.Text(" quality=").Int(int64_t(skin->get_quality()));
        line.Post();
    }

    void SkinnedMeshProbe::Update()
    {
        const int32_t frame = KolviEngine::Time::get_frameCount();
        // Equality makes each step fire only in the frame that matches: with the defaults, 50 at
        // frame 60 and 100 at frame 70. If both fields name the same frame, 100 wins because it is
        // set second.
        if (frame == halfFrame)
            skin->SetBlendShapeWeight(0, 50.0f);
        if (frame == fullFrame)
            skin->SetBlendShapeWeight(0, 100.0f);
        // Comes after the weight steps, so they still run when no frames are listed.
        if (boundsFrames == nullptr)
            return;
        // The list needs no order, and a frame listed twice logs two lines because the loop does
        // not stop at a match.
        for (int32_t i = 0; i < boundsFrames->get_Length(); ++i)
        {
            if ((*boundsFrames)[i] != frame)
                continue;
            const KolviEngine::Bounds bounds = skin->get_localBounds();
            LogLine line("[Skin]");
            // The weight is read after the steps above, so at frame 60 it already shows 50 while
            // the bounds are still those of the earlier skinning.
            line.Text(" frame=")
                .Int(frame)
                .Text(" weight=")
                .Fixed(skin->GetBlendShapeWeight(0), 0)
                .Text(" center=")
                .Fixed(bounds.m_Center.x, 2)
                .Text(",")
                .Fixed(bounds.m_Center.y, 2)
                .Text(" extents=")
                .Fixed(bounds.m_Extents.x, 2)
                .Text(",")
                .Fixed(bounds.m_Extents.y, 2);
            line.Post();
        }
    }
} // namespace TestBundle
