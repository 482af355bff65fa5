#pragma once
// Forward declarations of the math types, for headers that only pass them
// by reference or pointer.

struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Vector2Int;
struct Vector3Int;
struct Quaternionf;
class Matrix3x3f;
class Matrix4x4f;
class AABB;
class MinMaxAABB;
struct Plane;
struct Ray;
struct Sphere;
template <class T> class RectT;
class Rectf;
typedef RectT<int> RectInt;
class ColorRGBAf;
class ColorRGBA32;
class Gradient;
struct OptimizedGradient;
class Polygon2D;
class Rand;
struct RandomX4;
struct PolynomialCurve;
struct OptimizedPolynomialCurve;
template <class T> struct KeyframeTpl;
template <class T> class AnimationCurveTpl;
typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuaternion;
