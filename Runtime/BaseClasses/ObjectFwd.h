#pragma once
// Forward declarations of the object model's hub types.

#include <cstdint>

class Object;
class NamedObject;
class GameObject;
class Behaviour;
class GameManager;
class GlobalGameManager;
class LevelGameManager;
class Transform;
class MessageIdentifier;
class MessageData;
template <class T> class PPtr;
template <class T> class ImmediatePtr;

namespace Kolvi
{
    class Type;
    class Component;
} // namespace Kolvi
using Kolvi::Component;

// Transfer back ends (defined by the serialization code).
class BinaryStreamWrite;
class BinaryStreamRead;
class RemapPPtrTransfer;
class TypeTreeBuilder;
class SafeBinaryRead;
