/*
 * Looks up static physics queries by reflection and wraps each one in a typed delegate. The
 * constructor resolves the 3D and the 2D class once, and Bind turns a class, a method name and a
 * parameter list built by Types into a delegate or null. The first get_Singleton call creates the
 * shared instance, and later calls return the same one with the results of that first lookup.
 */
#include "ui/ReflectionMethodsCache.h"

#include "xk/reflection.h"
#include "ui/ClassTables.h"

using Cache = KolviEngine::UI::ReflectionMethodsCache;

// clang-format off
XK_BEGIN_CLASS(Cache::Raycast3DCallback, "KolviEngine.UI.dll", "", "Raycast3DCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(Cache)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Cache::RaycastAllCallback, "KolviEngine.UI.dll", "", "RaycastAllCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(Cache)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Cache::GetRaycastNonAllocCallback, "KolviEngine.UI.dll", "", "GetRaycastNonAllocCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(Cache)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Cache::Raycast2DCallback, "KolviEngine.UI.dll", "", "Raycast2DCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(Cache)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Cache::GetRayIntersectionAllCallback, "KolviEngine.UI.dll", "", "GetRayIntersectionAllCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(Cache)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Cache::GetRayIntersectionAllNonAllocCallback, "KolviEngine.UI.dll", "", "GetRayIntersectionAllNonAllocCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(Cache)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Cache, "KolviEngine.UI.dll", "KolviEngine.UI", "ReflectionMethodsCache", xk::TA_Public)
    XK_FIELD(raycast3D, xk::FA_Public)
    XK_FIELD(raycast3DAll, xk::FA_Public)
    XK_FIELD(getRaycastNonAlloc, xk::FA_Public)
    XK_FIELD(raycast2D, xk::FA_Public)
    XK_FIELD(getRayIntersectionAll, xk::FA_Public)
    XK_FIELD(getRayIntersectionAllNonAlloc, xk::FA_Public)
    XK_STATIC_FIELD(s_ReflectionMethodsCache, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_Singleton, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    namespace
    {
        using TypeArray = xk::Array<Ref<System::Type>>;

        // Builds the parameter list for Bind from template arguments: Types<Ray, float, int32_t>()
        // gives an array of three types in that order. The order matters, as it has to match the
        // method's signature.
        template <class... T> Ref<TypeArray> Types()
        {
            Ref<TypeArray> types = TypeArray::New(int32_t(sizeof...(T)));
            // The comma fold below runs left to right, so i advances with the arguments and ends
            // at the array's length; this is why unchecked access stays in bounds.
            int32_t i = 0;
            ((types->at_unchecked(i++) = xk::TypeOf<T>()), ...);
            return types;
        }

        // The public static query `name` of `type` with exactly these parameter types,
        // bound to a delegate of D; null when the class or the method is missing.
        template <class D>
        Ref<D> Bind(const Ref<System::Type>& type, const char* name, const Ref<TypeArray>& parameters)
        {
            if (!type.raw())
                return nullptr;
            // Name, static and public flags and parameter types select the method. The return type
            // takes no part, so D must be declared with the one that the method really has.
            Ref<System::Reflection::MethodInfo> method = xk::FindMethod(
                type, xk::NewStringUtf8(name), System::Reflection::Static | System::Reflection::Public, parameters);
            if (!method.raw())
                return nullptr;
            // The target is null because the method is static.
            return xk::Cast<D>(xk::CreateDelegate(xk::TypeOf<D>(), nullptr, method));
        }
    } // namespace

    // The two classes are resolved independently: if one is missing, its three entries become null
    // while those of the other are still bound.
    void ReflectionMethodsCache::ctor()
    {
        // The names have the form "type, assembly", which lets the lookup name a module that this
        // code does not link against.
        Ref<System::Type> physics = xk::GetTypeByName(u"KolviEngine.Physics, KolviEngine.PhysicsModule"_s);
        Ref<System::Type> physics2D = xk::GetTypeByName(u"KolviEngine.Physics2D, KolviEngine.Physics2DModule"_s);
        // By-reference parameters are matched by their element type.
        raycast3D = Bind<Raycast3DCallback>(physics, "Raycast", Types<Ray, RaycastHit, float, int32_t>());
        // The 2D ray is passed as two vectors, where the 3D query takes a single Ray.
        raycast2D = Bind<Raycast2DCallback>(physics2D, "Raycast", Types<Vector2, Vector2, float, int32_t>());
        raycast3DAll = Bind<RaycastAllCallback>(physics, "RaycastAll", Types<Ray, float, int32_t>());
        getRayIntersectionAll =
            Bind<GetRayIntersectionAllCallback>(physics2D, "GetRayIntersectionAll", Types<Ray, float, int32_t>());
        // The field and the method have different names here: the method is
        // GetRayIntersectionNonAlloc, without "All".
        getRayIntersectionAllNonAlloc = Bind<GetRayIntersectionAllNonAllocCallback>(
            physics2D, "GetRayIntersectionNonAlloc", Types<Ray, xk::Array<RaycastHit2D>, float, int32_t>());
        // The array type in second place tells this signature apart from that of RaycastAll; the
        // caller supplies the array for the hits.
        getRaycastNonAlloc = Bind<GetRaycastNonAllocCallback>(physics, "RaycastNonAlloc",
                                                              Types<Ray, xk::Array<RaycastHit>, float, int32_t>());
    }

    // The check and the creation are not locked, so calls must not overlap. Entries that were null
    // at creation stay null, as the lookup is not repeated.
    Ref<ReflectionMethodsCache> ReflectionMethodsCache::get_Singleton()
    {
        if (!s_ReflectionMethodsCache.raw())
            s_ReflectionMethodsCache = xk::New<ReflectionMethodsCache>();
        return s_ReflectionMethodsCache;
    }
} // namespace KolviEngine::UI
