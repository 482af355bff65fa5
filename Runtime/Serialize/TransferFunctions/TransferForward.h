#pragma once
// Lean header for class declarations: the transfer back ends by name and the macros that
// declare an object's virtual transfer operations.
//
// Engine objects dispatch to their template Transfer through five virtual operations, in
// this order: plain writer, plain reader, reference remapping, type-tree builder,
// type-tree-checked reader.
//
//   class Object {                          // the root class, once
//       DECLARE_OBJECT_TRANSFER_ROOT()
//   };
//   class Mesh : public NamedObject {       // every serializable subclass
//       DECLARE_OBJECT_SERIALIZE()
//   };
//   // Mesh.cpp, after `template<class TransferFunction> void Mesh::Transfer(...) {...}`:
//   IMPLEMENT_OBJECT_SERIALIZE(Mesh)
//
// Plain value types (structs) declare `static const char* GetTypeString()` and a Transfer
// template; when the template is defined in a .cpp, INSTANTIATE_TEMPLATE_TRANSFER(Type)
// there instantiates it for every back end (SerializeTransfer.h).

class BinaryStreamWrite;
class BinaryStreamRead;
class RemapPPtrTransfer;
class TypeTreeBuilder;
class SafeBinaryRead;

#define DECLARE_OBJECT_TRANSFER_ROOT()                                                                                 \
  public:                                                                                                              \
    virtual void VirtualRedirectTransfer(BinaryStreamWrite& transfer);                                                 \
    virtual void VirtualRedirectTransfer(BinaryStreamRead& transfer);                                                  \
    virtual void VirtualRedirectTransfer(RemapPPtrTransfer& transfer);                                                 \
    virtual void VirtualRedirectTransfer(TypeTreeBuilder& transfer);                                                   \
    virtual void VirtualRedirectTransfer(SafeBinaryRead& transfer);                                                    \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

#define DECLARE_OBJECT_SERIALIZE()                                                                                     \
  public:                                                                                                              \
    void VirtualRedirectTransfer(BinaryStreamWrite& transfer) override;                                                \
    void VirtualRedirectTransfer(BinaryStreamRead& transfer) override;                                                 \
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;                                                \
    void VirtualRedirectTransfer(TypeTreeBuilder& transfer) override;                                                  \
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;                                                   \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

// For value types: the type name as stored in type trees and the transfer template.
#define DECLARE_SERIALIZE(TypeName)                                                                                    \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return #TypeName;                                                                                              \
    }                                                                                                                  \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
