/*
 * Registers the renderer's managed class and its one internal call, then forwards GetMeshes to the
 * native side with this object and the caller's array unchanged, so no argument is checked on this
 * side.
 */
#include "KolviEngine/ParticleSystemRenderer.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ParticleSystemRenderer, "KolviEngine.ParticleSystemModule.dll", "KolviEngine", "ParticleSystemRenderer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(GetMeshes, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetMeshes, "KolviEngine.ParticleSystemRenderer::GetMeshes(KolviEngine.Mesh[])", int32_t(Ref<Self>, Ref<xk::Array<Ref<KolviEngine::Mesh>>>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    int32_t ParticleSystemRenderer::GetMeshes(Ref<xk::Array<Ref<Mesh>>> meshes)
    {
        return XK_CALL(GetMeshes)(this, meshes);
    }
} // namespace KolviEngine
