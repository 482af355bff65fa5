#include "ui/GraphicInterfaces.h"

#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::UI::IMeshModifier, "KolviEngine.UI.dll", "KolviEngine.UI", "IMeshModifier", xk::TA_Public)
    XK_METHOD_SIG(ModifyMesh, void(Ref<KolviEngine::Mesh>), xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract,
        KOLVI_UI_OBSOLETE(u"use IMeshModifier.ModifyMesh (VertexHelper verts) instead"_s))
    XK_METHOD_SIG(ModifyMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::UI::IMaterialModifier, "KolviEngine.UI.dll", "KolviEngine.UI", "IMaterialModifier", xk::TA_Public)
    XK_METHOD(GetModifiedMaterial, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
// clang-format on
