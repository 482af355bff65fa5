#pragma once
// KolviEngine.UI.StencilMaterial: the shared, reference-counted stencil variants of
// materials. Add gives the one custom material per (base material, stencil id, operation,
// compare function, read mask, write mask, colour write mask), made as a copy of the base
// with the stencil state in its properties, and takes a reference; Remove gives one back
// and destroys the variant with the last. A base material whose shader lacks the stencil
// properties is returned unchanged with a warning. Main thread.

#include "KolviEngine/Rendering/StencilEnums.h"
#include "KolviEngine/Shader.h"
#include "xk/collections.h"

namespace KolviEngine::UI
{
    using Rendering::ColorWriteMask;
    using Rendering::CompareFunction;
    using Rendering::StencilOp;

    class StencilMaterial : public System::Object
    {
        XK_CLASS(StencilMaterial, System::Object)
      public:
        class MatEntry : public System::Object
        {
            XK_CLASS(MatEntry, System::Object)
          public:
            Ref<Material> baseMat;
            Ref<Material> customMat;
            int32_t count;
            int32_t stencilId;
            StencilOp operation = StencilOp::Keep;
            CompareFunction compareFunction = CompareFunction::Always;
            int32_t readMask;
            int32_t writeMask;
            bool useAlphaClip;
            ColorWriteMask colorMask = ColorWriteMask::All;
        };

        static inline constinit Ref<xk::List<Ref<MatEntry>>> m_List;

        // The shader properties the canvas shader reads the stencil state from.
        static constexpr const char* kStencilId = "_Stencil";
        static constexpr const char* kStencilOp = "_StencilOp";
        static constexpr const char* kStencilComp = "_StencilComp";
        static constexpr const char* kStencilReadMask = "_StencilReadMask";
        static constexpr const char* kStencilWriteMask = "_StencilWriteMask";
        static constexpr const char* kColorMask = "_ColorMask";
        static constexpr const char* kUseAlphaClip = "_UseUIAlphaClip";
        static constexpr const char* kAlphaClipKeyword = "UI_ALPHACLIP";

        static Ref<Material> Add(Ref<Material> baseMat, int32_t stencilID, StencilOp operation,
                                 CompareFunction compareFunction, ColorWriteMask colorWriteMask);
        static Ref<Material> Add(Ref<Material> baseMat, int32_t stencilID, StencilOp operation,
                                 CompareFunction compareFunction, ColorWriteMask colorWriteMask, int32_t readMask,
                                 int32_t writeMask);
        static void Remove(Ref<Material> customMat);
        static void ClearAll();
        // The live entries (tests read reference counts from them).
        static Ref<xk::List<Ref<MatEntry>>> Entries();
    };
} // namespace KolviEngine::UI
