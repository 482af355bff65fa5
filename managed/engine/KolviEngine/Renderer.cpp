#include "KolviEngine/Renderer.h"

#include "KolviEngine/Shader.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Renderer, "KolviEngine.CoreModule.dll", "KolviEngine", "Renderer", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isVisible, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_bounds, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_shadowCastingMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_shadowCastingMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_receiveShadows, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_receiveShadows, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sortingLayerID, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sortingLayerID, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sortingOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sortingOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_material, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_material, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sharedMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sharedMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_materials, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetMaterial, xk::MA_Private)
    XK_METHOD(GetSharedMaterial, xk::MA_Private)
    XK_METHOD(SetMaterial, xk::MA_Private)
    XK_METHOD(GetMaterialArray, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_enabled, "KolviEngine.Renderer::get_enabled()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_enabled, "KolviEngine.Renderer::set_enabled(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_isVisible, "KolviEngine.Renderer::get_isVisible()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_bounds_Injected, "KolviEngine.Renderer::get_bounds_Injected(KolviEngine.Bounds&)", void(Ref<Self>, KolviEngine::Bounds*))
    XK_INTERNAL_CALL(get_shadowCastingMode, "KolviEngine.Renderer::get_shadowCastingMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_shadowCastingMode, "KolviEngine.Renderer::set_shadowCastingMode(KolviEngine.Rendering.ShadowCastingMode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_receiveShadows, "KolviEngine.Renderer::get_receiveShadows()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_receiveShadows, "KolviEngine.Renderer::set_receiveShadows(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_sortingLayerID, "KolviEngine.Renderer::get_sortingLayerID()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_sortingLayerID, "KolviEngine.Renderer::set_sortingLayerID(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_sortingOrder, "KolviEngine.Renderer::get_sortingOrder()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_sortingOrder, "KolviEngine.Renderer::set_sortingOrder(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetMaterial, "KolviEngine.Renderer::GetMaterial()", Ref<KolviEngine::Material>(Ref<Self>))
    XK_INTERNAL_CALL(GetSharedMaterial, "KolviEngine.Renderer::GetSharedMaterial()", Ref<KolviEngine::Material>(Ref<Self>))
    XK_INTERNAL_CALL(SetMaterial, "KolviEngine.Renderer::SetMaterial(KolviEngine.Material)", void(Ref<Self>, Ref<KolviEngine::Material>))
    XK_INTERNAL_CALL(GetMaterialArray, "KolviEngine.Renderer::GetMaterialArray()", Ref<xk::Array<Ref<KolviEngine::Material>>>(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::MeshRenderer, "KolviEngine.CoreModule.dll", "KolviEngine", "MeshRenderer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(DontStripMeshRenderer, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    bool Renderer::get_enabled()
    {
        return XK_CALL(get_enabled)(this) != 0;
    }
    void Renderer::set_enabled(bool value)
    {
        XK_CALL(set_enabled)(this, value ? 1 : 0);
    }
    bool Renderer::get_isVisible()
    {
        return XK_CALL(get_isVisible)(this) != 0;
    }
    Bounds Renderer::get_bounds()
    {
        Bounds bounds;
        XK_CALL(get_bounds_Injected)(this, &bounds);
        return bounds;
    }
    int32_t Renderer::get_shadowCastingMode()
    {
        return XK_CALL(get_shadowCastingMode)(this);
    }
    void Renderer::set_shadowCastingMode(int32_t value)
    {
        XK_CALL(set_shadowCastingMode)(this, value);
    }
    bool Renderer::get_receiveShadows()
    {
        return XK_CALL(get_receiveShadows)(this) != 0;
    }
    void Renderer::set_receiveShadows(bool value)
    {
        XK_CALL(set_receiveShadows)(this, value ? 1 : 0);
    }
    int32_t Renderer::get_sortingLayerID()
    {
        return XK_CALL(get_sortingLayerID)(this);
    }
    void Renderer::set_sortingLayerID(int32_t value)
    {
        XK_CALL(set_sortingLayerID)(this, value);
    }
    int32_t Renderer::get_sortingOrder()
    {
        return XK_CALL(get_sortingOrder)(this);
    }
    void Renderer::set_sortingOrder(int32_t value)
    {
        XK_CALL(set_sortingOrder)(this, value);
    }
    Ref<Material> Renderer::get_material()
    {
        return GetMaterial();
    }
    void Renderer::set_material(Ref<Material> value)
    {
        SetMaterial(value);
    }
    Ref<Material> Renderer::get_sharedMaterial()
    {
        return GetSharedMaterial();
    }
    void Renderer::set_sharedMaterial(Ref<Material> value)
    {
        SetMaterial(value);
    }
    Ref<xk::Array<Ref<Material>>> Renderer::get_materials()
    {
        return GetMaterialArray();
    }
    Ref<Material> Renderer::GetMaterial()
    {
        return XK_CALL(GetMaterial)(this);
    }
    Ref<Material> Renderer::GetSharedMaterial()
    {
        return XK_CALL(GetSharedMaterial)(this);
    }
    void Renderer::SetMaterial(Ref<Material> material)
    {
        XK_CALL(SetMaterial)(this, material);
    }
    Ref<xk::Array<Ref<Material>>> Renderer::GetMaterialArray()
    {
        return XK_CALL(GetMaterialArray)(this);
    }
} // namespace KolviEngine
