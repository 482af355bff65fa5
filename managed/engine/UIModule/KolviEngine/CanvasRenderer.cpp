#include "KolviEngine/CanvasRenderer.h"

#include "xk/icall.h"
#include "xk/register.h"

#include <algorithm>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::CanvasRenderer, "KolviEngine.UIModule.dll", "KolviEngine", "CanvasRenderer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(set_hasPopInstruction, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_materialCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_materialCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_popMaterialCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_absoluteDepth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hasMoved, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cull, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_cull, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetColor, xk::MA_Public)
    XK_METHOD(GetColor, xk::MA_Public)
    XK_METHOD(EnableRectClipping, xk::MA_Public)
    XK_METHOD(DisableRectClipping, xk::MA_Public)
    XK_METHOD(SetMaterial, xk::MA_Public)
    XK_METHOD(GetMaterial, xk::MA_Public)
    XK_METHOD(SetPopMaterial, xk::MA_Public)
    XK_METHOD(SetTexture, xk::MA_Public)
    XK_METHOD(SetAlphaTexture, xk::MA_Public)
    XK_METHOD(SetMesh, xk::MA_Public)
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD(SetMaterialAndTexture, xk::MA_Public)
    XK_METHOD(GetFirstMaterial, xk::MA_Public)
    XK_STATIC_METHOD_SIG(SplitUIVertexStreams, void(Ref<xk::List<KolviEngine::UIVertex>>, Ref<xk::List<KolviEngine::Vector3>>, Ref<xk::List<KolviEngine::Color32>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector3>>, Ref<xk::List<KolviEngine::Vector4>>, Ref<xk::List<int32_t>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CreateUIVertexStream, void(Ref<xk::List<KolviEngine::UIVertex>>, Ref<xk::List<KolviEngine::Vector3>>, Ref<xk::List<KolviEngine::Color32>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector3>>, Ref<xk::List<KolviEngine::Vector4>>, Ref<xk::List<int32_t>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SplitUIVertexChannels, void(Ref<xk::List<KolviEngine::UIVertex>>, Ref<xk::List<KolviEngine::Vector3>>, Ref<xk::List<KolviEngine::Color32>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector2>>, Ref<xk::List<KolviEngine::Vector3>>, Ref<xk::List<KolviEngine::Vector4>>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_hasPopInstruction, "KolviEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_materialCount, "KolviEngine.CanvasRenderer::get_materialCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_materialCount, "KolviEngine.CanvasRenderer::set_materialCount(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_popMaterialCount, "KolviEngine.CanvasRenderer::set_popMaterialCount(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_absoluteDepth, "KolviEngine.CanvasRenderer::get_absoluteDepth()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_hasMoved, "KolviEngine.CanvasRenderer::get_hasMoved()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_cull, "KolviEngine.CanvasRenderer::get_cull()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_cull, "KolviEngine.CanvasRenderer::set_cull(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetColor_Injected, "KolviEngine.CanvasRenderer::SetColor_Injected(KolviEngine.Color&)", void(Ref<Self>, KolviEngine::Color*))
    XK_INTERNAL_CALL(GetColor_Injected, "KolviEngine.CanvasRenderer::GetColor_Injected(KolviEngine.Color&)", void(Ref<Self>, KolviEngine::Color*))
    XK_INTERNAL_CALL(EnableRectClipping_Injected, "KolviEngine.CanvasRenderer::EnableRectClipping_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(DisableRectClipping, "KolviEngine.CanvasRenderer::DisableRectClipping()", void(Ref<Self>))
    XK_INTERNAL_CALL(SetMaterial, "KolviEngine.CanvasRenderer::SetMaterial(KolviEngine.Material,System.Int32)", void(Ref<Self>, Ref<KolviEngine::Material>, int32_t))
    XK_INTERNAL_CALL(GetMaterial, "KolviEngine.CanvasRenderer::GetMaterial(System.Int32)", Ref<KolviEngine::Material>(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetPopMaterial, "KolviEngine.CanvasRenderer::SetPopMaterial(KolviEngine.Material,System.Int32)", void(Ref<Self>, Ref<KolviEngine::Material>, int32_t))
    XK_INTERNAL_CALL(SetTexture, "KolviEngine.CanvasRenderer::SetTexture(KolviEngine.Texture)", void(Ref<Self>, Ref<KolviEngine::Texture>))
    XK_INTERNAL_CALL(SetAlphaTexture, "KolviEngine.CanvasRenderer::SetAlphaTexture(KolviEngine.Texture)", void(Ref<Self>, Ref<KolviEngine::Texture>))
    XK_INTERNAL_CALL(SetMesh, "KolviEngine.CanvasRenderer::SetMesh(KolviEngine.Mesh)", void(Ref<Self>, Ref<KolviEngine::Mesh>))
    XK_INTERNAL_CALL(Clear, "KolviEngine.CanvasRenderer::Clear()", void(Ref<Self>))
    XK_INTERNAL_CALL(SplitUIVertexStreamsInternal, "KolviEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)", void(Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>))
    XK_INTERNAL_CALL(SplitIndicesStreamsInternal, "KolviEngine.CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)", void(Ref<System::Object>, Ref<System::Object>))
    XK_INTERNAL_CALL(CreateUIVertexStreamInternal, "KolviEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)", void(Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void CanvasRenderer::set_hasPopInstruction(bool value)
    {
        XK_CALL(set_hasPopInstruction)(this, value ? 1 : 0);
    }
    int32_t CanvasRenderer::get_materialCount()
    {
        return XK_CALL(get_materialCount)(this);
    }
    void CanvasRenderer::set_materialCount(int32_t value)
    {
        XK_CALL(set_materialCount)(this, value);
    }
    void CanvasRenderer::set_popMaterialCount(int32_t value)
    {
        XK_CALL(set_popMaterialCount)(this, value);
    }
    int32_t CanvasRenderer::get_absoluteDepth()
    {
        return XK_CALL(get_absoluteDepth)(this);
    }
    bool CanvasRenderer::get_hasMoved()
    {
        return XK_CALL(get_hasMoved)(this) != 0;
    }
    bool CanvasRenderer::get_cull()
    {
        return XK_CALL(get_cull)(this) != 0;
    }
    void CanvasRenderer::set_cull(bool value)
    {
        XK_CALL(set_cull)(this, value ? 1 : 0);
    }
    void CanvasRenderer::SetColor(Color color)
    {
        XK_CALL(SetColor_Injected)(this, &color);
    }
    Color CanvasRenderer::GetColor()
    {
        Color color{};
        XK_CALL(GetColor_Injected)(this, &color);
        return color;
    }
    void CanvasRenderer::EnableRectClipping(Rect rect)
    {
        XK_CALL(EnableRectClipping_Injected)(this, &rect);
    }
    void CanvasRenderer::DisableRectClipping()
    {
        XK_CALL(DisableRectClipping)(this);
    }
    void CanvasRenderer::SetMaterial(Ref<Material> material, int32_t index)
    {
        XK_CALL(SetMaterial)(this, material, index);
    }
    Ref<Material> CanvasRenderer::GetMaterial(int32_t index)
    {
        return XK_CALL(GetMaterial)(this, index);
    }
    void CanvasRenderer::SetPopMaterial(Ref<Material> material, int32_t index)
    {
        XK_CALL(SetPopMaterial)(this, material, index);
    }
    void CanvasRenderer::SetTexture(Ref<Texture> texture)
    {
        XK_CALL(SetTexture)(this, texture);
    }
    void CanvasRenderer::SetAlphaTexture(Ref<Texture> texture)
    {
        XK_CALL(SetAlphaTexture)(this, texture);
    }
    void CanvasRenderer::SetMesh(Ref<Mesh> mesh)
    {
        XK_CALL(SetMesh)(this, mesh);
    }
    void CanvasRenderer::Clear()
    {
        XK_CALL(Clear)(this);
    }
    void CanvasRenderer::SetMaterialAndTexture(Ref<Material> material, Ref<Texture> texture)
    {
        set_materialCount(std::max(1, get_materialCount()));
        SetMaterial(material, 0);
        SetTexture(texture);
    }
    Ref<Material> CanvasRenderer::GetFirstMaterial()
    {
        return GetMaterial(0);
    }

    void CanvasRenderer::SplitUIVertexStreams(Ref<xk::List<UIVertex>> verts, Ref<xk::List<Vector3>> positions,
                                              Ref<xk::List<Color32>> colors, Ref<xk::List<Vector2>> uv0S,
                                              Ref<xk::List<Vector2>> uv1S, Ref<xk::List<Vector2>> uv2S,
                                              Ref<xk::List<Vector2>> uv3S, Ref<xk::List<Vector3>> normals,
                                              Ref<xk::List<Vector4>> tangents, Ref<xk::List<int32_t>> indices)
    {
        SplitUIVertexChannels(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
        XK_CALL(SplitIndicesStreamsInternal)(verts, indices);
    }
    void CanvasRenderer::CreateUIVertexStream(Ref<xk::List<UIVertex>> verts, Ref<xk::List<Vector3>> positions,
                                              Ref<xk::List<Color32>> colors, Ref<xk::List<Vector2>> uv0S,
                                              Ref<xk::List<Vector2>> uv1S, Ref<xk::List<Vector2>> uv2S,
                                              Ref<xk::List<Vector2>> uv3S, Ref<xk::List<Vector3>> normals,
                                              Ref<xk::List<Vector4>> tangents, Ref<xk::List<int32_t>> indices)
    {
        XK_CALL(CreateUIVertexStreamInternal)
        (verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
    }
    void CanvasRenderer::SplitUIVertexChannels(Ref<xk::List<UIVertex>> verts, Ref<xk::List<Vector3>> positions,
                                               Ref<xk::List<Color32>> colors, Ref<xk::List<Vector2>> uv0S,
                                               Ref<xk::List<Vector2>> uv1S, Ref<xk::List<Vector2>> uv2S,
                                               Ref<xk::List<Vector2>> uv3S, Ref<xk::List<Vector3>> normals,
                                               Ref<xk::List<Vector4>> tangents)
    {
        XK_CALL(SplitUIVertexStreamsInternal)(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
    }
} // namespace KolviEngine
