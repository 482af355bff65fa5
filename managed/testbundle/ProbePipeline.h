#pragma once
// ProbePipelineAsset: a render pipeline asset for the pipeline bundle. Its pipeline,
// ProbePipeline, renders every camera it is given through one command buffer: the camera
// target cleared to the camera's background, the camera's view and projection, then each
// mesh renderer of the scene drawn with its shared material. It logs
//   [Pipeline] created
//   [Pipeline] render cameras=<count>        (first render only)
//   [Pipeline] call=<1 or 2> cameras=<count> first=<first camera's name>   (first two renders)
//   [Pipeline] culling planes=<n> options=<culling options> shadowDistance=<d> thisCamera=<bool>
//       forward=<x,y,z> near=<camera near> farPlane=<far culling plane's distance>   (first render)
// and on every render asks the first camera to Render from inside the pipeline, which the
// engine refuses, then logs
//   [Pipeline] nested render returned render=<1, 2, ...>
// On its first render it attaches a buffer at the first camera's AfterEverything that clears
// a 4 x 4 render texture to green; the next render reads that texture back, logs
//   [Pipeline] after everything pixel=<r>,<g>,<b>,<a>
// and takes the buffer off again.
// On its first render it adds a sprite renderer to a new object and logs the material the
// renderer starts with (the asset's spriteMaterial, its default 2D material, when set):
//   [Pipeline] sprite material=<name or null>

#include "KolviEngine/Camera.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Rendering/CommandBuffer.h"
#include "KolviEngine/Rendering/RenderPipeline.h"
#include "KolviEngine/Shader.h"

namespace TestBundle
{
    class ProbePipeline : public KolviEngine::Rendering::RenderPipeline
    {
        XK_CLASS(ProbePipeline, KolviEngine::Rendering::RenderPipeline)
      public:
        int32_t m_Renders = 0;
        xk::Ref<KolviEngine::RenderTexture> m_AfterEverythingTarget;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_AfterEverythingBuffer;
        xk::Ref<KolviEngine::Camera> m_AfterEverythingCamera;
        void ctor() {}
        void Render(KolviEngine::Rendering::ScriptableRenderContext context,
                    xk::Ref<xk::Array<xk::Ref<KolviEngine::Camera>>> cameras) override;

      private:
        void LogAfterEverythingPixel();
    };

    class ProbePipelineAsset : public KolviEngine::Rendering::RenderPipelineAsset
    {
        XK_CLASS(ProbePipelineAsset, KolviEngine::Rendering::RenderPipelineAsset)
      public:
        xk::Ref<KolviEngine::Material> spriteMaterial;
        xk::Ref<KolviEngine::Rendering::RenderPipeline> CreatePipeline() override;
        xk::Ref<KolviEngine::Material> get_default2DMaterial() { return spriteMaterial; }
    };
} // namespace TestBundle
