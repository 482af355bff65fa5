/*
 * Checks reflection-probe events and rendering a camera into a cubemap. Awake registers handlers
 * that log each event as it arrives, Start does the cubemap renders in one go, and Update walks
 * the probe through its changes on a fixed schedule before loading the next scene. The handlers
 * are registered once and shared by all instances, so the log continues across that load.
 */
#include "ReflectionEventsProbe.h"

#include "KolviEngine/Cubemap.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "TestLogText.h"
#include "xk/delegate.h"
#include "xk/register.h"

#include <cmath>

// clang-format off
XK_BEGIN_CLASS(TestBundle::ReflectionEventsProbe, "Assembly-CSharp.dll", "", "ReflectionEventsProbe", xk::TA_Public)
    XK_FIELD(probe, xk::FA_Public)
    XK_FIELD(captureCamera, xk::FA_Public)
    XK_FIELD(nextScene, xk::FA_Public)
    XK_FIELD(m_Updates, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::Cubemap;
    using KolviEngine::CubemapFace;
    using KolviEngine::ReflectionProbe;
    using KolviEngine::ReflectionProbeEvent;
    using xk::Ref;

    namespace
    {
        // Every event other than ReflectionProbeAdded is logged as Removed. A null probe is passed
        // on as a null name instead of being dereferenced.
        void ProbeChanged(Ref<ReflectionProbe> changed, ReflectionProbeEvent event)
        {
            LogLine("[ProbeEvents] ")
                .Text(event == ReflectionProbeEvent::ReflectionProbeAdded ? "Added " : "Removed ")
                .Str(changed ? changed->get_name() : nullptr)
                .Post();
        }

        void DefaultSet(Ref<Cubemap> cubemap)
        {
            LogLine("[ProbeEvents] default=").Str(cubemap ? cubemap->get_name() : nullptr).Post();
        }

        // Rounds to the nearest step, so 0.5 becomes 127.5 and then 128, where truncation would
        // give 127. Values are not clamped: 1.2 gives 306.
        int32_t EventsProbeChannel(float value)
        {
            return int32_t(std::lround(value * 255.0f));
        }

        // " +X=r,g,b -X=..." for the centre texel of each face.
        void AppendFaceCentres(LogLine& line, const Ref<Cubemap>& cube)
        {
            // The index is cast straight to CubemapFace, so these names must stay in the order of
            // that enum's values.
            static const char* const kFaces[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
            for (int32_t face = 0; face < 6; ++face)
            {
                // Texel 8,8 is the centre only because Start makes the cube 16 texels wide; change
                // both together.
                const KolviEngine::Color c = cube->GetPixel(CubemapFace(face), 8, 8);
                line.Text(" ")
                    .Text(kFaces[face])
                    .Text("=")
                    .Int(EventsProbeChannel(c.r))
                    .Text(",")
                    .Int(EventsProbeChannel(c.g))
                    .Text(",")
                    .Int(EventsProbeChannel(c.b));
            }
        }
    } // namespace

    void ReflectionEventsProbe::Awake()
    {
        // Static handlers: they outlive this scene and hear the next one's probes.
        static bool s_Listening = false;
        // The flag is shared by all instances, so a later probe, such as one in the next scene,
        // does not add the handlers again and log each event twice.
        if (s_Listening)
            return;
        s_Listening = true;
        ReflectionProbe::add_reflectionProbeChanged(xk::MakeDelegate<ReflectionProbe::ChangedHandler>(&ProbeChanged));
        ReflectionProbe::add_defaultReflectionSet(xk::MakeDelegate<ReflectionProbe::DefaultSetHandler>(&DefaultSet));
    }

    void ReflectionEventsProbe::Start()
    {
        if (!captureCamera)
            return;
        Ref<Cubemap> cube = xk::New<Cubemap>(16, KolviEngine::TextureFormat::RGBA32, false);
        // The result is only logged; the face centres are read even when the render reports
        // failure.
        const bool rendered = captureCamera->RenderToCubemap(cube);
        LogLine line("[Cube] rendered=");
        line.Bool(rendered);
        AppendFaceCentres(line, cube);
        // A flat render texture is no cube: refused with the engine's error.
        Ref<KolviEngine::RenderTexture> flat = xk::New<KolviEngine::RenderTexture>(16, 16, 24);
        line.Text(" flat=").Bool(captureCamera->RenderToCubemap(flat)).Post();

        // Over a yellow background only the +Y face (mask 4) is drawn again, and no face with
        // an empty mask.
        captureCamera->set_backgroundColor(KolviEngine::Color(1, 1, 0, 1));
        // The same cube is reused on purpose. Faces left out of the mask keep their colours from
        // the first render, so yellow (255,255,0) should appear under +Y alone.
        LogLine masked("[Cube] masked=");
        // Bit n of the mask selects face n, so 4 = 1 << 2 picks index 2, +Y.
        masked.Bool(captureCamera->RenderToCubemap(cube, 4));
        masked.Text(" none=").Bool(captureCamera->RenderToCubemap(cube, 0));
        AppendFaceCentres(masked, cube);
        masked.Post();
    }

    void ReflectionEventsProbe::Update()
    {
        // One change per Update keeps the events in separate frames. Update 5 does nothing, which
        // leaves a frame between destroying the probe and loading the scene. Without a probe the
        // first three steps are skipped, but the load still happens.
        ++m_Updates;
        if (probe && m_Updates == 2)
            probe->set_enabled(false);
        else if (probe && m_Updates == 3)
            probe->set_enabled(true);
        else if (probe && m_Updates == 4)
            KolviEngine::Object::Destroy(probe->get_gameObject());
        else if (m_Updates == 6 && nextScene)
            KolviEngine::SceneManagement::SceneManager::LoadScene(nextScene);
    }
} // namespace TestBundle
