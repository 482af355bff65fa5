#pragma once
// The Android bridge's helpers. _AndroidJNIHelper holds the implementations: JNI type
// signatures of managed values and types, constructor and method-id resolution (first
// through the Java-side reflection helper, then directly), argument arrays and their release,
// boxing and unboxing of values for Java, array conversion both ways, and the proxy
// entry points. AndroidJNIHelper is the public facade forwarding to them (MakeJavaProxy does
// its own handle work). The engine finds both classes by name.
//
// JavaReflectionBridge talks to the Java-side reflection helper; its method ids are looked up
// once, on first use, and kept. JavaInterfaceProxy lets managed code implement a Java
// interface by methods named after the interface's; JavaRunnableBridge is the runnable one.
//
// Signatures and ids are computed on every call; nothing else is cached. Unsupported types
// raise the base exception type naming the type; Java exceptions surface as JavaCallException.
//
// Thread: any, except that a proxy's Java object is made and kept by whoever asks first.

#include "KolviEngine/JavaObjectWrapper.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    class JavaRunnableCallback : public xk::DelegateOf<void()>
    {
        XK_CLASS(JavaRunnableCallback, xk::DelegateOf<void()>)
    };

    class JavaInterfaceProxy : public System::Object
    {
        XK_CLASS(JavaInterfaceProxy, System::Object)
      public:
        Ref<JavaClassWrapper> interfaceClass;
        void* proxyRef;

        void ctor(Ref<System::String> interfaceName);
        void ctor(Ref<JavaClassWrapper> interfaceClassWrapper);
        // A local reference to the proxy's Java object, the caller's to delete; the Java
        // object is made on first need and again when Java collected it.
        void* GetProxyPointer();
        Ref<JavaObjectWrapper> GetProxyWrapper();
        // A Java call on the proxy: the arguments unboxed, then the managed method of that
        // name whose parameter types match exactly; none is reported to Java as not found.
        virtual Ref<JavaObjectWrapper> HandleJavaCall(Ref<System::String> methodName,
                                                      Ref<xk::Array<Ref<System::Object>>> args);
        virtual Ref<JavaObjectWrapper> HandleJavaCall(Ref<System::String> methodName,
                                                      Ref<xk::Array<Ref<JavaObjectWrapper>>> javaArgs);
        void Finalize() override;
    };

    class JavaRunnableBridge : public JavaInterfaceProxy
    {
        XK_CLASS(JavaRunnableBridge, JavaInterfaceProxy)
      public:
        Ref<JavaRunnableCallback> callback;

        void ctor(Ref<JavaRunnableCallback> runnable);
    };

    class JavaReflectionBridge : public System::Object
    {
        XK_CLASS(JavaReflectionBridge, System::Object)
      public:
        static bool TypeIsPrimitive(Ref<System::Type> type);
        static bool TypeIsAssignableFrom(Ref<System::Type> t, Ref<System::Type> from);
        static void* StaticMethodIDByClassName(Ref<System::String> className, Ref<System::String> name,
                                               Ref<System::String> signature);
        static void* MethodIDByClassName(Ref<System::String> className, Ref<System::String> name,
                                         Ref<System::String> signature);
        static void* ReflectConstructor(void* jclass, Ref<System::String> signature);
        static void* ReflectMethod(void* jclass, Ref<System::String> methodName, Ref<System::String> signature,
                                   bool isStatic);
        static void* CreateProxyObject(void* handle, void* interfaceClass);
        static void ReportProxyException(void* proxy, Ref<System::Exception> error, bool methodNotFound);
    };

    using ObjectArgs = Ref<xk::Array<Ref<System::Object>>>;

    class _AndroidJNIHelper : public System::Object
    {
        XK_CLASS(_AndroidJNIHelper, System::Object)
      public:
        static void* MakeJavaProxy(void* handle, Ref<JavaInterfaceProxy> proxy);
        static void* MakeJavaRunnable(Ref<JavaRunnableCallback> callback);
        // The entry of calls from Java (the engine's native side); zero back when there is
        // no result or when the call failed (reported to the proxy).
        static void* ServeJavaProxyCall(Ref<JavaInterfaceProxy> proxy, void* methodName, void* args);
        static JValues BuildArgArray(ObjectArgs args);
        static Ref<System::Object> JavaArrayToManaged(Ref<JavaObjectWrapper> javaArray);
        static Ref<System::Object> UnboxFromJava(Ref<JavaObjectWrapper> value);
        static Ref<JavaObjectWrapper> BoxToJava(Ref<System::Object> value);
        static void ReleaseArgArray(ObjectArgs args, JValues jniArgs);
        static void* ToJavaArray(Ref<System::Object> array);
        // The Java array as a managed array of the given array type (the default, null, for
        // an element type the bridge does not convert to).
        static Ref<System::Object> FromJavaArray(Ref<System::Type> arrayType, void* javaArray);
        template <class TArray> static TArray FromJavaArray(void* javaArray)
        {
            return javabridge_detail::FromBoxed<TArray>(
                FromJavaArray(javabridge_detail::TypeOfResult<TArray>(), javaArray));
        }
        static void* ResolveConstructorID(void* jclass, ObjectArgs args);
        static void* ResolveMethodID(Ref<System::Type> resultType, void* jclass, Ref<System::String> methodName,
                                     ObjectArgs args, bool isStatic);
        template <class TResult>
        static void* ResolveMethodID(void* jclass, Ref<System::String> methodName, ObjectArgs args, bool isStatic)
        {
            return ResolveMethodID(javabridge_detail::TypeOfResult<TResult>(), jclass, methodName, args, isStatic);
        }
        static void* ResolveConstructorID(void* jclass, Ref<System::String> signature);
        static void* ResolveMethodID(void* jclass, Ref<System::String> methodName, Ref<System::String> signature,
                                     bool isStatic);
        static void* ResolveMethodIDDirect(void* jclass, Ref<System::String> methodName, Ref<System::String> signature,
                                           bool isStatic);
        // The JNI type signature of a value, or of a type when obj is a type object.
        static Ref<System::String> SignatureOf(Ref<System::Object> obj);
        static Ref<System::String> ConstructorSignatureOf(ObjectArgs args);
        static Ref<System::String> MethodSignatureOf(Ref<System::Type> resultType, ObjectArgs args);
        template <class TResult> static Ref<System::String> MethodSignatureOf(ObjectArgs args)
        {
            return MethodSignatureOf(javabridge_detail::TypeOfResult<TResult>(), args);
        }
    };

    class AndroidJNIHelper : public System::Object
    {
        XK_CLASS(AndroidJNIHelper, System::Object)
      public:
        static void* ResolveConstructorID(void* jclass, Ref<System::String> signature);
        static void* ResolveMethodID(void* jclass, Ref<System::String> methodName, Ref<System::String> signature,
                                     bool isStatic);
        static void* MakeJavaRunnable(Ref<JavaRunnableCallback> callback);
        // A new strong runtime handle to the proxy, kept for the Java object (freed when
        // making it fails).
        static void* MakeJavaProxy(Ref<JavaInterfaceProxy> proxy);
        static JValues BuildArgArray(ObjectArgs args);
        static void ReleaseArgArray(ObjectArgs args, JValues jniArgs);
        static void* ResolveConstructorID(void* jclass, ObjectArgs args);
        template <class TArray> static TArray FromJavaArray(void* javaArray)
        {
            return _AndroidJNIHelper::FromJavaArray<TArray>(javaArray);
        }
        template <class TResult>
        static void* ResolveMethodID(void* jclass, Ref<System::String> methodName, ObjectArgs args, bool isStatic)
        {
            return _AndroidJNIHelper::ResolveMethodID<TResult>(jclass, methodName, args, isStatic);
        }
    };
} // namespace KolviEngine
