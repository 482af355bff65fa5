/*
 * Supplies the codec used while no real one is installed: CreateStyle returns null, so a
 * GUIStyleFieldValue made with it holds no style and its null checks turn copies and transfers
 * into no-ops that leave their targets unchanged.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/GUIStyleFieldCodec.h"

namespace
{
    class NullGUIStyleFieldCodec : public GUIStyleFieldCodec
    {
      public:
        void* CreateStyle() const override { return nullptr; }
        void DestroyStyle(void*) const override {}
        void CopyStyle(void*, const void*) const override {}
        void Transfer(void*, BinaryStreamRead&) const override {}
        void Transfer(void*, BinaryStreamWrite&) const override {}
        void Transfer(void*, SafeBinaryRead&) const override {}
        void Transfer(void*, TypeTreeBuilder&) const override {}
        void RemapReferences(void*, RemapPPtrTransfer&) const override {}
    };
} // namespace

KOLVI_SERVICE(GUIStyleFieldCodec, NullGUIStyleFieldCodec, Subsystem::kImmediateGUI)
