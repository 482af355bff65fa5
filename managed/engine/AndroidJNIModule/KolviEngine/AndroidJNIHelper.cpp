/*
 * Carries calls between managed code and Java over JNI in both directions. For a call into Java,
 * an argument list is turned into a signature text, the text into a constructor or method id, and
 * the values into jvalue slots, which are released afterwards with the same argument list. For a
 * call out of Java, ServeJavaProxyCall wraps the Java arguments, the proxy unboxes them, finds a
 * managed method by name and exact argument types, runs it and boxes the result back. The
 * signature, argument, boxing and array steps each test types on their own, so support for a new
 * type has to be added to them together. The ids of the Java reflection helper are shared state,
 * looked up on first use and kept in one static table.
 */
#include "KolviEngine/AndroidJNIHelper.h"

#include "KolviEngine/CheckedJNI.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/JavaBridgeText.h"
#include "xk/corlib.h"
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/format.h"
#include "xk/invocation.h"
#include "xk/reflection.h"
#include "xk/register.h"
#include "xk/string.h"

#include <string>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::JavaRunnableCallback, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "JavaRunnableCallback", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::JavaInterfaceProxy, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "JavaInterfaceProxy", xk::TA_Public)
    XK_FIELD(interfaceClass, xk::FA_Assembly)
    XK_FIELD(proxyRef, xk::FA_Assembly)
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<KolviEngine::JavaClassWrapper>))
    XK_FINALIZER()
    XK_METHOD(GetProxyPointer, xk::MA_Assembly)
    XK_METHOD(GetProxyWrapper, xk::MA_Assembly)
    XK_METHOD_SIG(HandleJavaCall, Ref<KolviEngine::JavaObjectWrapper>(Ref<System::String>, Ref<xk::Array<Ref<System::Object>>>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(HandleJavaCall, Ref<KolviEngine::JavaObjectWrapper>(Ref<System::String>, Ref<xk::Array<Ref<KolviEngine::JavaObjectWrapper>>>), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::JavaRunnableBridge, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "JavaRunnableBridge", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(callback, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<KolviEngine::JavaRunnableCallback>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::JavaReflectionBridge, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "JavaReflectionBridge", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(TypeIsPrimitive, xk::MA_Public | xk::MA_Static)
    XK_METHOD(TypeIsAssignableFrom, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::_AndroidJNIHelper, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "_AndroidJNIHelper", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(ServeJavaProxyCall, xk::MA_Public | xk::MA_Static)
    XK_METHOD(BuildArgArray, xk::MA_Public | xk::MA_Static)
    XK_METHOD(SignatureOf, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AndroidJNIHelper, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "AndroidJNIHelper", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(MakeJavaProxy, xk::MA_Public | xk::MA_Static)
    XK_METHOD(BuildArgArray, xk::MA_Public | xk::MA_Static)
    XK_METHOD(ReleaseArgArray, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using System::Type;

    namespace
    {
        // Java's classes and methods the bridge names.
        constexpr const char* kObjectSignature = "Ljava/lang/Object;";
        // Signature texts use slashes between an "L" and a ";" because they are compared by JNI as
        // exact type descriptors.
        constexpr const char* kStringSignature = "Ljava/lang/String;";
        constexpr const char* kRunnableSignature = "Ljava/lang/Runnable;";
        constexpr const char* kClassSignature = "Ljava/lang/Class;";
        // Slash form, as passed to FindClass. The dotted constants further down serve where Java's
        // own class names are used, such as comparisons with the result of Class.getName.
        constexpr const char* kStringClass = "java/lang/String";
        constexpr const char* kObjectClass = "java/lang/Object";
        constexpr const char* kRunnableInterface = "java.lang.Runnable";
        constexpr const char* kArrayUtility = "java.lang.reflect.Array";
        // Used in two ways: as the name to construct a Java string object, and as the text getName
        // returns for one. Both need the dotted form.
        constexpr const char* kStringClassName = "java.lang.String";
        constexpr const char* kClassClassName = "java.lang.Class";
        // The fixed name under which JNI looks up constructors; their return type in the signature
        // is always V.
        constexpr const char* kConstructorName = "<init>";
        // The Java-side reflection helper of the engine (not part of this system).
        constexpr const char* kReflectionHelper = "com/kolvi/bridge/ReflectionHelper";
        constexpr const char* kProxyClass = "com/kolvi/bridge/ProxyInvocationHandler";

        constexpr const char* kMsgByteSignature =
            "AndroidJNIHelper: byte is obsolete for Java calls (Java bytes are signed); use sbyte";
        constexpr const char* kMsgByteArgument =
            "AndroidJNIHelper: a byte argument is obsolete (Java bytes are signed); pass an sbyte";
        constexpr const char* kMsgByteArray =
            "AndroidJNIHelper: a byte array is obsolete (Java bytes are signed); use an sbyte array";
        constexpr const char* kMsgByteArrayBack =
            "AndroidJNIHelper: reading a byte array is obsolete (Java bytes are signed); ask for sbyte";
        constexpr const char* kMsgOneDimension = "AndroidJNIHelper: only one-dimensional arrays are supported";
        constexpr const char* kMsgNoSignature = "AndroidJNIHelper: no JNI signature for ";
        // First half of a message; the type name goes between this and the ending below it.
        constexpr const char* kMsgUnsupported = "AndroidJNIHelper: unsupported type ";
        constexpr const char* kMsgUnsupportedEnd = " for a Java call";
        constexpr const char* kMsgToJava = "AndroidJNIHelper: cannot convert an array of ";
        constexpr const char* kMsgFromJava = "AndroidJNIHelper: cannot convert a Java array to ";
        constexpr const char* kMsgArrayEnd = " elements";
        constexpr const char* kMsgNoMethod = "JavaInterfaceProxy: no method for ";

        using javabridge_text::TextOf;
        using javabridge_text::Utf8;
        [[noreturn]] void ThrowBase(const std::string& message)
        {
            javabridge_text::ThrowBridgeError(message);
        }
        // Exact type identity, not assignability, and false for a null type. A class derived from
        // T therefore doesn't match, which matters where this test is used instead of xk::Is.
        template <class T> bool IsType(const Ref<Type>& t)
        {
            return t && t->Equals(xk::TypeOf<T>());
        }
        // A null managed string equals nothing here, so a name that Java returned as null falls
        // through all comparisons.
        bool TextEquals(Ref<System::String> a, const char* b)
        {
            return a && TextOf(a) == b;
        }
        // Packs values into a managed object array, the form CallJava and the wrapper constructors
        // take. An empty list gives an array of length zero rather than null.
        ObjectArgs Args(std::initializer_list<Ref<System::Object>> values)
        {
            ObjectArgs args = xk::Array<Ref<System::Object>>::New(int32_t(values.size()));
            int32_t i = 0;
            for (const Ref<System::Object>& v : values)
                (*args)[i++] = v;
            return args;
        }

        // The Java-side reflection helper's class and method ids, found once.
        struct ReflectionTable
        {
            // Holds the helper class by a global reference, since a local one would end with the
            // native call that created it. JNI ids stay valid while their class is loaded, and
            // this reference keeps it loaded.
            Ref<JavaGlobalRef> helperClass;
            void* reflectConstructor = nullptr;
            void* reflectMethod = nullptr;
            void* reflectField = nullptr;
            void* reflectStaticField = nullptr;
            void* newProxyInstance = nullptr;
            void* reportException = nullptr;
            // Unlike the static helper ids above, this one belongs to an instance method of the
            // proxy handler class.
            void* invokeDefault = nullptr;
        };
        // Runs inside the initialiser of the static table, so nothing called from here may use
        // Reflection() or HelperClass(): that would enter the initialisation again before it has
        // finished. The lookups below stay within CheckedJNI for that reason.
        ReflectionTable MakeReflectionTable()
        {
            ReflectionTable table;
            table.helperClass = xk::New<JavaGlobalRef>(CheckedJNI::FindClass(Utf8(kReflectionHelper)));
            // Looks the helper up by name for each id and drops that class reference again; the
            // ids themselves are not references and need no release.
            auto id = [](const char* name, const char* signature) {
                return JavaReflectionBridge::StaticMethodIDByClassName(Utf8(kReflectionHelper), Utf8(name),
                                                                       Utf8(signature));
            };
            table.reflectConstructor =
                id("getConstructorID", "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/reflect/Constructor;");
            table.reflectMethod =
                id("getMethodID", "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Method;");
            table.reflectField =
                id("getFieldID", "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Field;");
            table.reflectStaticField = id("getFieldSignature", "(Ljava/lang/reflect/Field;)Ljava/lang/String;");
            // The parameter types fix which jvalue members the caller must fill: J is the .j
            // member and the class is .l, as CreateProxyObject does. A jvalue is a plain union, so
            // Java would misread a value stored through another member.
            table.newProxyInstance = id("newProxyInstance", "(JLjava/lang/Class;)Ljava/lang/Object;");
            // Takes the proxy, the handle of the exception as a long, and the "method not found"
            // flag; ReportProxyException fills its slots in this order.
            table.reportException = id("setNativeExceptionOnProxy", "(Ljava/lang/Object;JZ)V");
            // Resolved through GetMethodID rather than GetStaticMethodID because the method needs
            // a handler instance.
            table.invokeDefault = JavaReflectionBridge::MethodIDByClassName(
                Utf8(kProxyClass), Utf8("invokeDefault"),
                Utf8("(Ljava/lang/Object;Ljava/lang/reflect/Method;[Ljava/lang/Object;)Ljava/lang/Object;"));
            return table;
        }
        // A static object, so that the collector sees the holder it keeps.
        ReflectionTable& Reflection()
        {
            static ReflectionTable s_Table = MakeReflectionTable();
            return s_Table;
        }
        void* HelperClass()
        {
            return JavaGlobalRef::ToPointer(Reflection().helperClass);
        }
    } // namespace

    // ---- JavaReflectionBridge ----

    bool JavaReflectionBridge::TypeIsPrimitive(Ref<Type> type)
    {
        if (!type)
            xk::ThrowNullReference();
        return xk::IsPrimitive(type);
    }
    // The direction is that of the managed method: true when a value of type "from" can be stored
    // in a variable of type "t". A null "t" raises here, while a null "from" is passed on to
    // IsAssignableFrom.
    bool JavaReflectionBridge::TypeIsAssignableFrom(Ref<Type> t, Ref<Type> from)
    {
        if (!t)
            xk::ThrowNullReference();
        return t->IsAssignableFrom(from);
    }

    namespace
    {
        // Runs one id lookup on a class found by name and releases the class reference on both
        // ways out. The id can be returned after that, because deleting a local reference does not
        // invalidate ids. FindClass stands before the try block since there is nothing to release
        // if it fails.
        template <class Lookup> void* IdByClassName(Ref<System::String> className, Lookup lookup)
        {
            void* jclass = CheckedJNI::FindClass(className);
            try
            {
                void* id = lookup(jclass);
                CheckedJNI::DeleteLocalRef(jclass);
                return id;
            }
            catch (...)
            {
                CheckedJNI::DeleteLocalRef(jclass);
                throw;
            }
        }
    } // namespace

    // The three parts must match Java exactly: the lookup neither widens parameter types nor
    // accepts an instance method.
    void* JavaReflectionBridge::StaticMethodIDByClassName(Ref<System::String> className, Ref<System::String> name,
                                                          Ref<System::String> signature)
    {
        return IdByClassName(className, [&](void* c) { return CheckedJNI::GetStaticMethodID(c, name, signature); });
    }
    void* JavaReflectionBridge::MethodIDByClassName(Ref<System::String> className, Ref<System::String> name,
                                                    Ref<System::String> signature)
    {
        return IdByClassName(className, [&](void* c) { return CheckedJNI::GetMethodID(c, name, signature); });
    }

    // Asks the Java helper for a Constructor object fitting the signature. The result is a local
    // reference that the caller has to delete; the class reference stays the caller's own.
    void* JavaReflectionBridge::ReflectConstructor(void* jclass, Ref<System::String> signature)
    {
        JValues args = xk::Array<jvalue>::New(2);
        (*args)[0].l = jclass;
        (*args)[1].l = CheckedJNI::NewStringFromStr(signature);
        // The text reference is created here and so is released here, whether the call returns or
        // throws. It is kept in its own variable to keep the release independent of the argument
        // array.
        void* const text = (*args)[1].l;
        try
        {
            void* result = CheckedJNI::CallStaticObjectMethod(HelperClass(), Reflection().reflectConstructor, args);
            CheckedJNI::DeleteLocalRef(text);
            return result;
        }
        catch (...)
        {
            CheckedJNI::DeleteLocalRef(text);
            throw;
        }
    }

    // Asks the Java helper for a Method object, in the slot order class, name, signature, static
    // flag. As with constructors, the returned local reference belongs to the caller, while the
    // two text references are released here on success and on failure.
    void* JavaReflectionBridge::ReflectMethod(void* jclass, Ref<System::String> methodName,
                                              Ref<System::String> signature, bool isStatic)
    {
        JValues args = xk::Array<jvalue>::New(4);
        (*args)[0].l = jclass;
        (*args)[1].l = CheckedJNI::NewStringFromStr(methodName);
        (*args)[2].l = CheckedJNI::NewStringFromStr(signature);
        (*args)[3].z = isStatic;
        void* const name = (*args)[1].l;
        void* const sig = (*args)[2].l;
        try
        {
            void* result = CheckedJNI::CallStaticObjectMethod(HelperClass(), Reflection().reflectMethod, args);
            CheckedJNI::DeleteLocalRef(name);
            CheckedJNI::DeleteLocalRef(sig);
            return result;
        }
        catch (...)
        {
            CheckedJNI::DeleteLocalRef(name);
            CheckedJNI::DeleteLocalRef(sig);
            throw;
        }
    }

    // Creates the Java object that implements the interface. The handle travels as a Java long and
    // means nothing to Java itself; it identifies the managed proxy when a call comes back. A
    // handle of 5, for example, is sent as the long 5. The caller keeps responsibility for the
    // handle if this throws.
    void* JavaReflectionBridge::CreateProxyObject(void* handle, void* interfaceClass)
    {
        JValues args = xk::Array<jvalue>::New(2);
        (*args)[0].j = int64_t(reinterpret_cast<intptr_t>(handle));
        (*args)[1].l = interfaceClass;
        return CheckedJNI::CallStaticObjectMethod(HelperClass(), Reflection().newProxyInstance, args);
    }

    // Hands a managed exception to the Java proxy object instead of throwing it through Java
    // frames. The flag separates a call that found no managed method (true, from HandleJavaCall)
    // from one that failed while it ran (false, from ServeJavaProxyCall).
    void JavaReflectionBridge::ReportProxyException(void* proxy, Ref<System::Exception> error, bool methodNotFound)
    {
        // The Java side holds the error through this handle; it is not released here.
        const uint32_t handle = xk_gchandle_new(error.raw(), false);
        JValues args = xk::Array<jvalue>::New(3);
        (*args)[0].l = proxy;
        (*args)[1].j = int64_t(handle);
        (*args)[2].z = methodNotFound;
        CheckedJNI::CallStaticVoidMethod(HelperClass(), Reflection().reportException, args);
    }

    // ---- signatures ----

    namespace
    {
        std::string SignatureOfType(Ref<Type> t, Ref<System::Object> obj, bool isTypeObject);

        // Turns a name from Class.getName into a descriptor: "java.util.List" becomes
        // "Ljava/util/List;". A "$" of a nested class is the same in both forms and stays.
        std::string ClassForm(Ref<System::String> javaName)
        {
            std::string name = TextOf(javaName);
            for (char& c : name)
                if (c == '.')
                    c = '/';
            return "L" + name + ";";
        }

        // Gives the JNI descriptor of one type. When isTypeObject is true, only the type is known
        // and obj is not examined as a value; when false, obj is an instance whose runtime Java
        // class can sharpen the answer. The order of the tests matters only in that the cheap type
        // comparisons come first and the Java calls are reached by proxies and wrappers.
        std::string SignatureOfType(Ref<Type> t, Ref<System::Object> obj, bool isTypeObject)
        {
            if (xk::IsPrimitive(t))
            {
                if (IsType<int32_t>(t))
                    return "I";
                if (IsType<bool>(t))
                    return "Z";
                // The unsigned byte shares the descriptor B with sbyte because Java has one byte
                // type; the warning tells the user that values from 128 upwards will turn negative
                // on the Java side.
                if (IsType<uint8_t>(t))
                {
                    Debug::LogWarning(Utf8(kMsgByteSignature));
                    return "B";
                }
                if (IsType<int8_t>(t))
                    return "B";
                if (IsType<int16_t>(t))
                    return "S";
                if (IsType<int64_t>(t))
                    return "J";
                if (IsType<float>(t))
                    return "F";
                if (IsType<double>(t))
                    return "D";
                if (IsType<char16_t>(t))
                    return "C";
                // A primitive without a branch above, such as uint32_t, gives an empty text and no
                // error.
                return "";
            }
            if (IsType<System::String>(t))
                return kStringSignature;
            // A proxy is described by the Java interface it stands for, not by its managed class,
            // as Java knows nothing of the latter. This needs an instance: from a proxy type alone
            // the interface can't be told, and that case ends in the error at the bottom.
            if (!isTypeObject && xk::Is<JavaInterfaceProxy>(obj))
            {
                Ref<JavaInterfaceProxy> proxy = xk::Cast<JavaInterfaceProxy>(obj);
                // Wraps the Class object as an ordinary Java object, so that getName is called on
                // java.lang.Class and not as a static method of the interface.
                Ref<JavaObjectWrapper> interfaceObject =
                    xk::New<JavaObjectWrapper>(proxy->interfaceClass->GetClassPointer());
                return ClassForm(interfaceObject->CallJava<Ref<System::String>>(Utf8("getName"), Args({})));
            }
            if (IsType<JavaRunnableCallback>(t))
                return kRunnableSignature;
            if (IsType<JavaClassWrapper>(t))
                return kClassSignature;
            // With a type alone the best answer is java.lang.Object. With an instance, Java is
            // asked for the runtime class, so a wrapper around an ArrayList gives
            // "Ljava/util/ArrayList;".
            if (IsType<JavaObjectWrapper>(t))
            {
                if (isTypeObject)
                    return kObjectSignature;
                Ref<JavaObjectWrapper> wrapper = xk::Cast<JavaObjectWrapper>(obj);
                Ref<JavaObjectWrapper> cls = wrapper->CallJava<Ref<JavaObjectWrapper>>(Utf8("getClass"), Args({}));
                // The temporary class wrapper holds a Java reference and is disposed on both ways
                // out, not left for the finalizer.
                try
                {
                    std::string form = ClassForm(cls->CallJava<Ref<System::String>>(Utf8("getName"), Args({})));
                    if (cls)
                        cls->Dispose();
                    return form;
                }
                catch (...)
                {
                    if (cls)
                        cls->Dispose();
                    throw;
                }
            }
            if (t->get_IsArray())
            {
                // A rank above one, as in int[,], has no JNI descriptor. Nested arrays do have
                // rank one at each level and pass: int[][] gives "[[I" through two rounds of the
                // recursion.
                if (xk_class_get_rank(xk::ClassOfTypeObject(t)) != 1)
                    ThrowBase(kMsgOneDimension);
                // The element is described by type alone, so an array of JavaObjectWrapper gives
                // "[Ljava/lang/Object;" whatever its elements hold.
                return "[" + SignatureOfType(t->GetElementType(), nullptr, true);
            }
            ThrowBase(kMsgNoSignature + TextOf(t) + ", " + TextOf(obj) + ", " + (isTypeObject ? "type" : "instance"));
        }
    } // namespace

    // Accepts either a value or a Type, and a Type object stands for the type it describes. A null
    // carries no type and counts as java.lang.Object, both as an argument and as the result type
    // in MethodSignatureOf.
    Ref<System::String> _AndroidJNIHelper::SignatureOf(Ref<System::Object> obj)
    {
        if (!obj)
            return Utf8(kObjectSignature);
        const bool isTypeObject = xk::Is<Type>(obj);
        Ref<Type> t = isTypeObject ? xk::Cast<Type>(obj) : obj->GetType();
        return Utf8(SignatureOfType(t, obj, isTypeObject));
    }

    namespace
    {
        // Joins the descriptors without separators, as JNI wants: the arguments 1 and "a" give
        // "(ILjava/lang/String;)", and an empty list gives "()". A null list raises; null elements
        // are allowed.
        std::string ArgumentSignatures(ObjectArgs args)
        {
            if (!args)
                xk::ThrowNullReference();
            std::string text = "(";
            for (int32_t i = 0; i < args->get_Length(); ++i)
                text += TextOf(_AndroidJNIHelper::SignatureOf((*args)[i]));
            return text + ")";
        }
    } // namespace

    Ref<System::String> _AndroidJNIHelper::ConstructorSignatureOf(ObjectArgs args)
    {
        return Utf8(ArgumentSignatures(args) + "V");
    }

    // For an int result and the arguments 1 and "a" this gives "(ILjava/lang/String;)I". The
    // result type goes through the same function as the arguments, which takes it as a Type
    // object.
    Ref<System::String> _AndroidJNIHelper::MethodSignatureOf(Ref<Type> resultType, ObjectArgs args)
    {
        return Utf8(ArgumentSignatures(args) + TextOf(SignatureOf(resultType)));
    }

    // ---- method ids ----

    void* _AndroidJNIHelper::ResolveConstructorID(void* jclass, Ref<System::String> signature)
    {
        // Starts as null and keeps that value if the reflective lookup throws, which is the state
        // the handler then sees.
        void* reflected = nullptr;
        try
        {
            // The helper's lookup is tried first and its Constructor object is turned into an id.
            // That object is needed just for the conversion, so its reference is dropped before
            // returning.
            reflected = JavaReflectionBridge::ReflectConstructor(jclass, signature);
            void* id = CheckedJNI::FromReflectedMethod(reflected);
            CheckedJNI::DeleteLocalRef(reflected);
            return id;
        }
        catch (const xk::Thrown<System::Exception>&)
        {
            CheckedJNI::DeleteLocalRef(reflected);
            // Second attempt, by exact signature through plain JNI. If this gives null, the bare
            // throw below passes on the exception of the first attempt; an exception raised by
            // GetMethodID itself leaves in its place.
            void* id = CheckedJNI::GetMethodID(jclass, Utf8(kConstructorName), signature);
            if (id)
                return id;
            throw;
        }
    }

    void* _AndroidJNIHelper::ResolveConstructorID(void* jclass, ObjectArgs args)
    {
        return ResolveConstructorID(jclass, ConstructorSignatureOf(args));
    }

    // Works like the constructor lookup: the Java helper first, then plain JNI. The second step
    // goes through ResolveMethodIDDirect, which answers a failure with null, so when both attempts
    // fail the caller gets the exception of the first.
    void* _AndroidJNIHelper::ResolveMethodID(void* jclass, Ref<System::String> methodName,
                                             Ref<System::String> signature, bool isStatic)
    {
        void* reflected = nullptr;
        try
        {
            reflected = JavaReflectionBridge::ReflectMethod(jclass, methodName, signature, isStatic);
            void* id = CheckedJNI::FromReflectedMethod(reflected);
            CheckedJNI::DeleteLocalRef(reflected);
            return id;
        }
        catch (const xk::Thrown<System::Exception>&)
        {
            CheckedJNI::DeleteLocalRef(reflected);
            void* id = ResolveMethodIDDirect(jclass, methodName, signature, isStatic);
            if (id)
                return id;
            throw;
        }
    }

    // Derives the signature from the runtime types of the arguments. The signature is therefore as
    // specific as the values passed, and a null argument is looked up as java.lang.Object.
    void* _AndroidJNIHelper::ResolveMethodID(Ref<Type> resultType, void* jclass, Ref<System::String> methodName,
                                             ObjectArgs args, bool isStatic)
    {
        return ResolveMethodID(jclass, methodName, MethodSignatureOf(resultType, args), isStatic);
    }

    // Answers a failed lookup with null where the underlying calls throw, so callers can try it
    // without a handler of their own and must test the result.
    void* _AndroidJNIHelper::ResolveMethodIDDirect(void* jclass, Ref<System::String> methodName,
                                                   Ref<System::String> signature, bool isStatic)
    {
        try
        {
            return isStatic ? CheckedJNI::GetStaticMethodID(jclass, methodName, signature)
                            : CheckedJNI::GetMethodID(jclass, methodName, signature);
        }
        catch (const xk::Thrown<System::Exception>&)
        {
            return nullptr;
        }
    }

    // ---- arguments and values ----

    namespace
    {
        // Names the value's type in the message, and copes with null so that reporting the error
        // can't itself fail on GetType.
        [[noreturn]] void ThrowUnsupported(Ref<System::Object> value)
        {
            ThrowBase(kMsgUnsupported + TextOf(value ? Ref<System::Object>(value->GetType()) : nullptr) +
                      kMsgUnsupportedEnd);
        }
        // Tells which arguments caused BuildArgArray to create a fresh Java object: strings,
        // arrays and runnable callbacks. Pointers taken from object and class wrappers belong to
        // those wrappers, and deleting them here would break a wrapper still in use. A change to
        // the conversions in BuildArgArray needs a matching look at this test.
        bool ReleasedAfterCall(Ref<System::Object> a)
        {
            return xk::Is<System::String>(a) || (a && a->GetType()->get_IsArray()) ||
                   (a && IsType<JavaRunnableCallback>(a->GetType()));
        }
    } // namespace

    // Converts each argument into the jvalue at the same index, choosing the union member by the
    // argument's type. The members have to agree with the descriptors SignatureOf gives, since the
    // Java side reads a slot according to the signature. The result and the same argument list go
    // to ReleaseArgArray after the call.
    JValues _AndroidJNIHelper::BuildArgArray(ObjectArgs args)
    {
        if (!args)
            xk::ThrowNullReference();
        JValues jni = xk::Array<jvalue>::New(args->get_Length());
        for (int32_t i = 0; i < args->get_Length(); ++i)
        {
            Ref<System::Object> a = (*args)[i];
            jvalue& v = (*jni)[i];
            // A null argument keeps the zeroed slot, which Java reads as a null reference.
            if (!a)
                continue;
            Ref<Type> t = a->GetType();
            if (xk::IsPrimitive(t))
            {
                if (IsType<int32_t>(t))
                    v.i = xk::Unbox<int32_t>(a);
                else if (IsType<bool>(t))
                    v.z = xk::Unbox<bool>(a);
                else if (IsType<uint8_t>(t))
                {
                    Debug::LogWarning(Utf8(kMsgByteArgument));
                    // Keeps the bits and changes the meaning: 200 arrives in Java as -56.
                    v.b = int8_t(xk::Unbox<uint8_t>(a));
                }
                else if (IsType<int8_t>(t))
                    v.b = xk::Unbox<int8_t>(a);
                else if (IsType<int16_t>(t))
                    v.s = xk::Unbox<int16_t>(a);
                else if (IsType<int64_t>(t))
                    v.j = xk::Unbox<int64_t>(a);
                else if (IsType<float>(t))
                    v.f = xk::Unbox<float>(a);
                else if (IsType<double>(t))
                    v.d = xk::Unbox<double>(a);
                else if (IsType<char16_t>(t))
                    v.c = xk::Unbox<char16_t>(a);
                // Other primitives (unsigned and pointer-sized integers) leave the element zero.
            }
            else if (xk::Is<System::String>(a))
                v.l = CheckedJNI::NewStringFromStr(xk::Cast<System::String>(a));
            else if (xk::Is<JavaClassWrapper>(a))
                v.l = xk::Cast<JavaClassWrapper>(a)->GetClassPointer();
            else if (xk::Is<JavaObjectWrapper>(a))
                v.l = xk::Cast<JavaObjectWrapper>(a)->GetObjectPointer();
            else if (t->get_IsArray())
                v.l = ToJavaArray(a);
            else if (xk::Is<JavaInterfaceProxy>(a))
                v.l = xk::Cast<JavaInterfaceProxy>(a)->GetProxyPointer();
            else if (IsType<JavaRunnableCallback>(t))
                v.l = MakeJavaRunnable(xk::Cast<JavaRunnableCallback>(a));
            else
                ThrowUnsupported(a);
        }
        return jni;
    }

    // Goes through the original arguments, not the slots, because a jvalue doesn't record which
    // member it holds. The argument list must therefore be the one given to BuildArgArray and
    // still hold the same elements.
    void _AndroidJNIHelper::ReleaseArgArray(ObjectArgs args, JValues jniArgs)
    {
        if (!args)
            xk::ThrowNullReference();
        for (int32_t i = 0; i < args->get_Length(); ++i)
            if (ReleasedAfterCall((*args)[i]))
            {
                // The slot array is checked only when there is something to release, so a null or
                // shorter array is accepted as long as the remaining arguments own no reference.
                if (!jniArgs || i >= jniArgs->get_Length())
                    xk::ThrowIndexOutOfRange();
                CheckedJNI::DeleteLocalRef((*jniArgs)[i].l);
            }
    }

    namespace
    {
        // Java's wrapper class of each primitive, with its value method.
        struct JavaBox
        {
            const char* className;
            const char* valueMethod;
        };
        constexpr JavaBox kIntBox{"java.lang.Integer", "intValue"};
        constexpr JavaBox kBooleanBox{"java.lang.Boolean", "booleanValue"};
        constexpr JavaBox kByteBox{"java.lang.Byte", "byteValue"};
        constexpr JavaBox kShortBox{"java.lang.Short", "shortValue"};
        constexpr JavaBox kLongBox{"java.lang.Long", "longValue"};
        constexpr JavaBox kFloatBox{"java.lang.Float", "floatValue"};
        constexpr JavaBox kDoubleBox{"java.lang.Double", "doubleValue"};
        constexpr JavaBox kCharBox{"java.lang.Character", "charValue"};

        // Constructs a Java object through the wrapper constructor with one argument. The managed
        // type of the value selects the Java constructor, so it must already be the type that the
        // Java class expects.
        Ref<JavaObjectWrapper> NewBoxed(const char* className, Ref<System::Object> value)
        {
            return xk::New<JavaObjectWrapper>(Utf8(className), Args({value}));
        }
    } // namespace

    // Produces a Java object for any supported value, for places where Java expects an Object and
    // not a primitive. In contrast to BuildArgArray, a primitive without a Java counterpart raises
    // an error here. The caller gets a wrapper, which may be the very object passed in.
    Ref<JavaObjectWrapper> _AndroidJNIHelper::BoxToJava(Ref<System::Object> value)
    {
        if (!value)
            return nullptr;
        Ref<Type> t = value->GetType();
        if (xk::IsPrimitive(t))
        {
            if (IsType<int32_t>(t))
                return NewBoxed(kIntBox.className, value);
            if (IsType<bool>(t))
                return NewBoxed(kBooleanBox.className, value);
            // Boxed again as a signed byte, since java.lang.Byte is built from one: 200 becomes
            // -56. Passing the value unchanged would take the unsigned path and its warning.
            if (IsType<uint8_t>(t))
                return NewBoxed(kByteBox.className, xk::BoxArgument(int8_t(xk::Unbox<uint8_t>(value))));
            if (IsType<int8_t>(t))
                return NewBoxed(kByteBox.className, value);
            if (IsType<int16_t>(t))
                return NewBoxed(kShortBox.className, value);
            if (IsType<int64_t>(t))
                return NewBoxed(kLongBox.className, value);
            if (IsType<float>(t))
                return NewBoxed(kFloatBox.className, value);
            if (IsType<double>(t))
                return NewBoxed(kDoubleBox.className, value);
            if (IsType<char16_t>(t))
                return NewBoxed(kCharBox.className, value);
            ThrowUnsupported(value);
        }
        if (xk::Is<System::String>(value))
            return NewBoxed(kStringClassName, value);
        // A class wrapper becomes an ordinary object wrapper around the Class object, so Java
        // receives the class itself as a value.
        if (xk::Is<JavaClassWrapper>(value))
            return xk::New<JavaObjectWrapper>(xk::Cast<JavaClassWrapper>(value)->GetClassPointer());
        // Returned as it is, with no second reference: disposing the result disposes the caller's
        // wrapper too.
        if (xk::Is<JavaObjectWrapper>(value))
            return xk::Cast<JavaObjectWrapper>(value);
        // ToJavaArray returns a new local reference, so the wrapper is made with FromLocalObject
        // and not with the constructor used above for a pointer held elsewhere.
        if (t->get_IsArray())
            return JavaObjectWrapper::FromLocalObject(ToJavaArray(value));
        if (xk::Is<JavaInterfaceProxy>(value))
            return xk::Cast<JavaInterfaceProxy>(value)->GetProxyWrapper();
        if (IsType<JavaRunnableCallback>(t))
            return JavaObjectWrapper::FromLocalObject(MakeJavaRunnable(xk::Cast<JavaRunnableCallback>(value)));
        ThrowUnsupported(value);
    }

    // The reverse of BoxToJava, driven by the Java class name: an Integer holding 7 comes back as
    // a boxed int32_t 7. Objects of other classes are returned as the same wrapper, so a caller
    // that wants to dispose its argument must first check whether it got that argument back.
    Ref<System::Object> _AndroidJNIHelper::UnboxFromJava(Ref<JavaObjectWrapper> value)
    {
        if (!value)
            return nullptr;
        Ref<JavaObjectWrapper> cls = value->CallJava<Ref<JavaObjectWrapper>>(Utf8("getClass"), Args({}));
        // Disposes the class wrapper on every way out. The function has a return for each type and
        // any Java call may throw, so a destructor does what a release before each return would
        // have to repeat. It holds a reference to the variable and tolerates null.
        struct DisposeClass
        {
            Ref<JavaObjectWrapper>& cls;
            ~DisposeClass()
            {
                if (cls)
                    cls->Dispose();
            }
        } disposeClass{cls};
        if (!cls)
            xk::ThrowNullReference();
        Ref<System::String> name = cls->CallJava<Ref<System::String>>(Utf8("getName"), Args({}));
        // The names are compared in full, which is enough because Java's primitive wrapper classes
        // are final and have no subclasses with other names.
        auto valueOf = [&](const JavaBox& box) { return TextEquals(name, box.className); };
        Ref<System::String> method;
        if (valueOf(kIntBox))
            return xk::BoxArgument(value->CallJava<int32_t>(Utf8(kIntBox.valueMethod), Args({})));
        if (valueOf(kBooleanBox))
            return xk::BoxArgument(value->CallJava<bool>(Utf8(kBooleanBox.valueMethod), Args({})));
        if (valueOf(kByteBox))
            return xk::BoxArgument(value->CallJava<int8_t>(Utf8(kByteBox.valueMethod), Args({})));
        if (valueOf(kShortBox))
            return xk::BoxArgument(value->CallJava<int16_t>(Utf8(kShortBox.valueMethod), Args({})));
        if (valueOf(kLongBox))
            return xk::BoxArgument(value->CallJava<int64_t>(Utf8(kLongBox.valueMethod), Args({})));
        if (valueOf(kFloatBox))
            return xk::BoxArgument(value->CallJava<float>(Utf8(kFloatBox.valueMethod), Args({})));
        if (valueOf(kDoubleBox))
            return xk::BoxArgument(value->CallJava<double>(Utf8(kDoubleBox.valueMethod), Args({})));
        if (valueOf(kCharBox))
            return xk::BoxArgument(value->CallJava<char16_t>(Utf8(kCharBox.valueMethod), Args({})));
        if (TextEquals(name, kStringClassName))
            return value->CallJava<Ref<System::String>>(Utf8("toString"), Args({}));
        // The object is itself a Class, so its object pointer serves as the class pointer of the
        // new wrapper.
        if (TextEquals(name, kClassClassName))
            return xk::New<JavaClassWrapper>(value->GetObjectPointer());
        // Tested after the named classes because an array has no fixed name: getName gives texts
        // such as "[I". The elements come back through this function one by one.
        if (cls->CallJava<bool>(Utf8("isArray"), Args({})))
            return JavaArrayToManaged(value);
        return value;
    }

    // ---- arrays ----

    namespace
    {
        // Casts the untyped array to its element type and hands it to the matching converter, so
        // each branch below names its type and its JNI function in one line.
        template <class E, class To> void* PrimitiveToJava(Ref<System::Object> array, To to)
        {
            return to(xk::Cast<xk::Array<E>>(array));
        }
    } // namespace

    // Copies a managed array into a new Java array and returns a local reference that the caller
    // has to release. Primitive arrays go over in one JNI call; strings and wrappers are converted
    // element by element. The element type decides the path, and types other than these raise an
    // error.
    void* _AndroidJNIHelper::ToJavaArray(Ref<System::Object> array)
    {
        if (!array)
            xk::ThrowNullReference();
        Ref<Type> et = array->GetType()->GetElementType();
        if (xk::IsPrimitive(et))
        {
            if (IsType<int32_t>(et))
                return PrimitiveToJava<int32_t>(array, CheckedJNI::ToIntArray);
            if (IsType<bool>(et))
                return PrimitiveToJava<bool>(array, CheckedJNI::ToBooleanArray);
            if (IsType<uint8_t>(et))
            {
                Debug::LogWarning(Utf8(kMsgByteArray));
                return PrimitiveToJava<uint8_t>(array, CheckedJNI::ToByteArray);
            }
            if (IsType<int8_t>(et))
                return PrimitiveToJava<int8_t>(array, CheckedJNI::ToSByteArray);
            if (IsType<int16_t>(et))
                return PrimitiveToJava<int16_t>(array, CheckedJNI::ToShortArray);
            if (IsType<int64_t>(et))
                return PrimitiveToJava<int64_t>(array, CheckedJNI::ToLongArray);
            if (IsType<float>(et))
                return PrimitiveToJava<float>(array, CheckedJNI::ToFloatArray);
            if (IsType<double>(et))
                return PrimitiveToJava<double>(array, CheckedJNI::ToDoubleArray);
            if (IsType<char16_t>(et))
                return PrimitiveToJava<char16_t>(array, CheckedJNI::ToCharArray);
            // An array of a primitive that has no branch above gives null instead of an error, in
            // line with the zero slot such a value gets in BuildArgArray.
            return nullptr;
        }
        if (IsType<System::String>(et))
        {
            Ref<xk::Array<Ref<System::String>>> strings = xk::Cast<xk::Array<Ref<System::String>>>(array);
            const int32_t n = strings->get_Length();
            void* jclass = CheckedJNI::FindClass(Utf8(kStringClass));
            void* result = AndroidJNI::NewObjectArray(n, jclass, nullptr);
            for (int32_t i = 0; i < n; ++i)
            {
                void* s = CheckedJNI::NewStringFromStr((*strings)[i]);
                AndroidJNI::SetObjectArrayElement(result, i, s);
                // The Java array now keeps the string alive. Releasing the local reference in each
                // round keeps the number of live ones constant, where a long array would otherwise
                // fill the limited local reference table.
                CheckedJNI::DeleteLocalRef(s);
            }
            CheckedJNI::DeleteLocalRef(jclass);
            return result;
        }
        if (IsType<JavaObjectWrapper>(et))
        {
            Ref<xk::Array<Ref<JavaObjectWrapper>>> wrappers = xk::Cast<xk::Array<Ref<JavaObjectWrapper>>>(array);
            const int32_t n = wrappers->get_Length();
            Ref<xk::Array<void*>> pointers = xk::Array<void*>::New(n);
            void* objectClass = CheckedJNI::FindClass(Utf8(kObjectClass));
            // Becomes the component class of the new array. While the elements seen share one
            // class pointer it is that class; at the first difference it becomes java.lang.Object
            // and stays so. For elements of classes A, A, B it goes A, A, Object, and a further A
            // leaves it at Object.
            void* elementClass = nullptr;
            for (int32_t i = 0; i < n; ++i)
            {
                Ref<JavaObjectWrapper> e = (*wrappers)[i];
                // A null element leaves its slot null and has no say in the component class.
                if (!e)
                    continue;
                (*pointers)[i] = e->GetObjectPointer();
                void* c = e->GetClassPointer();
                if (c != elementClass)
                    elementClass = elementClass ? objectClass : c;
            }
            void* result = CheckedJNI::ToObjectArray(pointers, elementClass);
            // Released after the array is made, because objectClass may be the component class
            // passed to ToObjectArray.
            CheckedJNI::DeleteLocalRef(objectClass);
            return result;
        }
        ThrowBase(kMsgToJava + TextOf(et) + kMsgArrayEnd);
    }

    // Copies a Java array into a managed array of the requested type. The type comes from the
    // caller and is not checked here against the Java array, so the two have to agree. A type that
    // isn't an array leaves no element type and raises a null reference error.
    Ref<System::Object> _AndroidJNIHelper::FromJavaArray(Ref<Type> arrayType, void* javaArray)
    {
        Ref<Type> et = arrayType->get_IsArray() ? arrayType->GetElementType() : nullptr;
        if (!et)
            xk::ThrowNullReference();
        if (xk::IsPrimitive(et))
        {
            if (IsType<int32_t>(et))
                return CheckedJNI::FromIntArray(javaArray);
            if (IsType<bool>(et))
                return CheckedJNI::FromBooleanArray(javaArray);
            if (IsType<uint8_t>(et))
            {
                Debug::LogWarning(Utf8(kMsgByteArrayBack));
                return CheckedJNI::FromByteArray(javaArray);
            }
            if (IsType<int8_t>(et))
                return CheckedJNI::FromSByteArray(javaArray);
            if (IsType<int16_t>(et))
                return CheckedJNI::FromShortArray(javaArray);
            if (IsType<int64_t>(et))
                return CheckedJNI::FromLongArray(javaArray);
            if (IsType<float>(et))
                return CheckedJNI::FromFloatArray(javaArray);
            if (IsType<double>(et))
                return CheckedJNI::FromDoubleArray(javaArray);
            if (IsType<char16_t>(et))
                return CheckedJNI::FromCharArray(javaArray);
            return nullptr;
        }
        if (IsType<System::String>(et))
        {
            const int32_t n = CheckedJNI::GetArrayLength(javaArray);
            Ref<xk::Array<Ref<System::String>>> result = xk::Array<Ref<System::String>>::New(n);
            for (int32_t i = 0; i < n; ++i)
            {
                void* e = AndroidJNI::GetObjectArrayElement(javaArray, i);
                (*result)[i] = CheckedJNI::GetStringChars(e);
                // The text has been copied into a managed string by now, so the element's
                // reference can go; holding one for each element would use up the local reference
                // table.
                CheckedJNI::DeleteLocalRef(e);
            }
            return result;
        }
        if (IsType<JavaObjectWrapper>(et))
        {
            const int32_t n = CheckedJNI::GetArrayLength(javaArray);
            Ref<xk::Array<Ref<JavaObjectWrapper>>> result = xk::Array<Ref<JavaObjectWrapper>>::New(n);
            for (int32_t i = 0; i < n; ++i)
            {
                void* e = AndroidJNI::GetObjectArrayElement(javaArray, i);
                (*result)[i] = xk::New<JavaObjectWrapper>(e);
                CheckedJNI::DeleteLocalRef(e);
            }
            return result;
        }
        ThrowBase(kMsgFromJava + TextOf(et) + kMsgArrayEnd);
    }

    namespace
    {
        // A managed array of the element type and length the Java component names; every
        // element stored through the element type's check.
        template <class E> Ref<System::Object> FillArray(int32_t length, Ref<xk::Array<Ref<System::Object>>> values)
        {
            Ref<xk::Array<E>> array = xk::Array<E>::New(length);
            for (int32_t i = 0; i < length; ++i)
            {
                if constexpr (javabridge_detail::RefTarget<E>::isRef)
                {
                    // A null is valid for a reference element and passes the check; only a
                    // non-null object of another type is refused.
                    Ref<System::Object> v = (*values)[i];
                    if (v && !xk::Is<typename javabridge_detail::RefTarget<E>::type>(v))
                        xk::ThrowInvalidCast();
                    (*array)[i] = xk::Cast<typename javabridge_detail::RefTarget<E>::type>(v);
                }
                else
                {
                    // A value element has no null form, so this check must come before the
                    // unboxing.
                    if (!xk::Is<E>((*values)[i]))
                        xk::ThrowInvalidCast();
                    (*array)[i] = xk::Unbox<E>((*values)[i]);
                }
            }
            return array;
        }
    } // namespace

    // Converts a Java array whose type is known only at run time. An int[] of 4, 5, 6 shows the
    // path: the component name "int" selects Element::Int, Array.get returns Integer objects,
    // UnboxFromJava makes each a boxed int32_t, and FillArray stores them in an int32_t array.
    Ref<System::Object> _AndroidJNIHelper::JavaArrayToManaged(Ref<JavaObjectWrapper> javaArray)
    {
        if (!javaArray)
            return nullptr;
        Ref<JavaClassWrapper> arrayUtility = xk::New<JavaClassWrapper>(Utf8(kArrayUtility));
        Ref<JavaObjectWrapper> cls = javaArray->CallJava<Ref<JavaObjectWrapper>>(Utf8("getClass"), Args({}));
        if (!cls)
            xk::ThrowNullReference();
        Ref<JavaObjectWrapper> component = cls->CallJava<Ref<JavaObjectWrapper>>(Utf8("getComponentType"), Args({}));
        if (!component)
            xk::ThrowNullReference();
        Ref<System::String> componentName = component->CallJava<Ref<System::String>>(Utf8("getName"), Args({}));
        // java.lang.reflect.Array reads the length and elements of primitive and object arrays
        // alike, so one loop serves all component types.
        const int32_t length = arrayUtility->CallJavaStatic<int32_t>(Utf8("getLength"), Args({javaArray}));
        enum class Element
        {
            Int,
            Bool,
            SByte,
            Short,
            Long,
            Float,
            Double,
            Char,
            String,
            Class,
            Object,
        };
        // The default covers all component classes other than String and Class; their elements are
        // expected to be wrappers.
        Element element = Element::Object;
        // Separates the primitive "int" from classes before names are compared. The table lists
        // Java's eight primitive types, so the error after it is a guard for an unexpected name.
        if (component->CallJava<bool>(Utf8("isPrimitive"), Args({})))
        {
            static constexpr std::pair<const char*, Element> kNames[] = {
                {"int", Element::Int},       {"boolean", Element::Bool}, {"byte", Element::SByte},
                {"short", Element::Short},   {"long", Element::Long},    {"float", Element::Float},
                {"double", Element::Double}, {"char", Element::Char},
            };
            bool found = false;
            for (const auto& entry : kNames)
                if (TextEquals(componentName, entry.first))
                {
                    element = entry.second;
                    found = true;
                    break;
                }
            if (!found)
                ThrowBase(kMsgUnsupported + TextOf(componentName) + kMsgUnsupportedEnd);
        }
        else if (TextEquals(componentName, kStringClassName))
            element = Element::String;
        else if (TextEquals(componentName, kClassClassName))
            element = Element::Class;
        // Guards the allocation and the loop against a negative length.
        const int32_t n = length > 0 ? length : 0;
        // A managed array keeps the unboxed elements where the collector sees them.
        Ref<xk::Array<Ref<System::Object>>> values = xk::Array<Ref<System::Object>>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*values)[i] = UnboxFromJava(arrayUtility->CallJavaStatic<Ref<JavaObjectWrapper>>(
                Utf8("get"), Args({javaArray, xk::BoxArgument(i)})));
        switch (element)
        {
        case Element::Int:
            return FillArray<int32_t>(n, values);
        case Element::Bool:
            return FillArray<bool>(n, values);
        case Element::SByte:
            return FillArray<int8_t>(n, values);
        case Element::Short:
            return FillArray<int16_t>(n, values);
        case Element::Long:
            return FillArray<int64_t>(n, values);
        case Element::Float:
            return FillArray<float>(n, values);
        case Element::Double:
            return FillArray<double>(n, values);
        case Element::Char:
            return FillArray<char16_t>(n, values);
        case Element::String:
            return FillArray<Ref<System::String>>(n, values);
        case Element::Class:
            return FillArray<Ref<JavaClassWrapper>>(n, values);
        case Element::Object:
            break;
        }
        return FillArray<Ref<JavaObjectWrapper>>(n, values);
    }

    // ---- proxies ----

    void* _AndroidJNIHelper::MakeJavaProxy(void* handle, Ref<JavaInterfaceProxy> proxy)
    {
        if (!proxy || !proxy->interfaceClass)
            xk::ThrowNullReference();
        return JavaReflectionBridge::CreateProxyObject(handle, proxy->interfaceClass->GetClassPointer());
    }

    // Wraps the callback in a new proxy for java.lang.Runnable. Nothing is cached, so passing the
    // same callback twice gives two separate Java objects. The returned local reference is the
    // caller's; ReleaseArgArray deletes it for call arguments.
    void* _AndroidJNIHelper::MakeJavaRunnable(Ref<JavaRunnableCallback> callback)
    {
        return AndroidJNIHelper::MakeJavaProxy(xk::New<JavaRunnableBridge>(callback));
    }

    // Entry point for a call that Java makes on a proxy. It wraps the raw arguments, lets the
    // proxy handle the call and returns a local reference, or null. A managed exception must not
    // run through the Java frames above, so it is reported to the Java proxy and null is returned
    // in its place.
    void* _AndroidJNIHelper::ServeJavaProxyCall(Ref<JavaInterfaceProxy> proxy, void* methodName, void* args)
    {
        try
        {
            // Java's invocation handlers receive null instead of an empty array when the method
            // has no parameters.
            const int32_t n = args ? CheckedJNI::GetArrayLength(args) : 0;
            Ref<xk::Array<Ref<JavaObjectWrapper>>> javaArgs = xk::Array<Ref<JavaObjectWrapper>>::New(n);
            for (int32_t i = 0; i < n; ++i)
            {
                void* e = CheckedJNI::GetObjectArrayElement(args, i);
                (*javaArgs)[i] = e ? xk::New<JavaObjectWrapper>(e) : nullptr;
            }
            Ref<System::String> name = AndroidJNI::GetStringChars(methodName);
            Ref<JavaObjectWrapper> result = proxy->HandleJavaCall(name, javaArgs);
            if (!result)
                return nullptr;
            void* local = nullptr;
            try
            {
                // Java needs a reference that outlives the wrapper, so a new one is taken before
                // the wrapper is disposed. In the reverse order the object could be gone before it
                // is returned.
                local = AndroidJNI::NewLocalRef(result->GetObjectPointer());
            }
            catch (...)
            {
                result->Dispose();
                throw;
            }
            // The result is disposed here even if the handler returned a wrapper of its own,
            // because BoxToJava passes wrappers on unchanged.
            result->Dispose();
            return local;
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            // The flag is false because a method was found or the failure lay elsewhere; a missing
            // method is reported inside HandleJavaCall and comes back here as a null result.
            JavaReflectionBridge::ReportProxyException(proxy->GetProxyPointer(), e.get(), false);
            return nullptr;
        }
    }

    void JavaInterfaceProxy::ctor(Ref<System::String> interfaceName)
    {
        ctor(xk::New<JavaClassWrapper>(interfaceName));
    }

    // No Java object is created yet. That waits for the first GetProxyPointer, so a proxy never
    // passed to Java costs no handle.
    void JavaInterfaceProxy::ctor(Ref<JavaClassWrapper> interfaceClassWrapper)
    {
        proxyRef = nullptr;
        interfaceClass = interfaceClassWrapper;
    }

    // Returns a new local reference to the Java side of this proxy, and the same Java object for
    // as long as Java keeps it alive. The member proxyRef is a weak global reference, so that the
    // managed object alone doesn't hold the Java object in memory.
    void* JavaInterfaceProxy::GetProxyPointer()
    {
        void* result = nullptr;
        if (proxyRef)
        {
            // Taking a local reference is the test for life: JNI gives null for a weak reference
            // whose object was collected. It also protects the object from being collected between
            // the test and its use.
            result = AndroidJNI::NewLocalRef(proxyRef);
            if (!result)
            {
                // Java collected the proxy object: a new one is made below.
                AndroidJNI::DeleteWeakGlobalRef(proxyRef);
                proxyRef = nullptr;
            }
        }
        if (!result)
        {
            result = AndroidJNIHelper::MakeJavaProxy(this);
            // Made from the local reference while that still holds the object; the local one is
            // what the caller receives.
            proxyRef = AndroidJNI::NewWeakGlobalRef(result);
        }
        return result;
    }

    // Uses FromLocalObject because GetProxyPointer has just created the local reference for this
    // call.
    Ref<JavaObjectWrapper> JavaInterfaceProxy::GetProxyWrapper()
    {
        return JavaObjectWrapper::FromLocalObject(GetProxyPointer());
    }

    // First stage of a call from Java: turns the wrappers into plain managed values, then passes
    // them to the overload that looks for the method. A Java Integer thus reaches a method with an
    // int32_t parameter. Both overloads are virtual, so a subclass can step in before or after
    // this conversion.
    Ref<JavaObjectWrapper> JavaInterfaceProxy::HandleJavaCall(Ref<System::String> methodName,
                                                              Ref<xk::Array<Ref<JavaObjectWrapper>>> javaArgs)
    {
        if (!javaArgs)
            xk::ThrowNullReference();
        ObjectArgs args = xk::Array<Ref<System::Object>>::New(javaArgs->get_Length());
        for (int32_t i = 0; i < javaArgs->get_Length(); ++i)
        {
            Ref<JavaObjectWrapper> javaArg = (*javaArgs)[i];
            Ref<System::Object> v = _AndroidJNIHelper::UnboxFromJava(javaArg);
            (*args)[i] = v;
            // A value that stays a wrapper keeps the Java argument alive; others let it go.
            if (!xk::Is<JavaObjectWrapper>(v) && javaArg)
                javaArg->Dispose();
        }
        return HandleJavaCall(methodName, args);
    }

    // Second stage: finds a method of the proxy's runtime type by name and argument types, static
    // or instance and of any visibility, runs it and boxes the result for Java. A failure during
    // this is thrown as TargetInvocationException, while a missing method is reported to the Java
    // proxy and answered with null.
    Ref<JavaObjectWrapper> JavaInterfaceProxy::HandleJavaCall(Ref<System::String> methodName, ObjectArgs args)
    {
        if (!args)
            xk::ThrowNullReference();
        const int32_t n = args->get_Length();
        Ref<xk::Array<Ref<Type>>> argTypes = xk::Array<Ref<Type>>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*argTypes)[i] = (*args)[i] ? (*args)[i]->GetType() : xk::TypeOf<JavaObjectWrapper>();
        Ref<System::Exception> error;
        bool found = false;
        try
        {
            using namespace System::Reflection;
            Ref<MethodInfo> method =
                xk::FindMethod(GetType(), methodName, Instance | Static | Public | NonPublic, argTypes);
            // Exactly the argument types, not types they could be assigned to.
            if (method)
            {
                // FindMethod may return a method whose parameters merely accept the arguments.
                // With an int32_t argument, a parameter declared as System::Object is turned down
                // here.
                Ref<xk::Array<Ref<Type>>> parameters = method->GetParameterTypes();
                for (int32_t i = 0; i < n && method; ++i)
                    if (!(*parameters)[i]->Equals((*argTypes)[i]))
                        method = nullptr;
            }
            if (method)
            {
                found = true;
                // At least one slot is allocated, so that data() gives a usable pointer even for a
                // method without parameters.
                std::vector<void*> argv(size_t(n > 0 ? n : 1), nullptr);
                for (int32_t i = 0; i < n; ++i)
                {
                    Ref<System::Object> a = (*args)[i];
                    // Value arguments by the address of their boxed data, references as themselves.
                    argv[size_t(i)] =
                        a && (*argTypes)[i]->get_IsValueType() ? static_cast<char*>(a.raw()) + 16 : a.raw();
                }
                void* result = xk::InvokeMethodForDelegate(
                    static_cast<const xk::MethodInfo*>(method->_impl),
                    method->get_IsStatic() ? nullptr : Ref<System::Object>(this).raw(), argv.data());
                // Boxing happens inside the try block, so a result type that Java can't take is
                // treated like an exception from the method. A null result stays null.
                return _AndroidJNIHelper::BoxToJava(Ref<System::Object>::FromRaw(result));
            }
        }
        catch (const xk::Thrown<System::Reflection::TargetInvocationException>& e)
        {
            // Takes the inner exception out, because a new TargetInvocationException with the
            // call's description is put around it below. Without this step the real error would
            // sit two levels deep.
            error = e.get()->get_InnerException();
            found = true;
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            error = e.get();
            // Counts as found even when the lookup itself threw, so that the error is passed on
            // and not replaced by the "no method" report.
            found = true;
        }
        // Built after the attempt, as it is needed just for the two failure paths. It has the form
        // Type.method(first, second), with the argument types that were searched for.
        std::string description = TextOf(GetType()) + "." + TextOf(methodName) + "(";
        for (int32_t i = 0; i < n; ++i)
            description += (i ? ", " : "") + TextOf((*argTypes)[i]);
        description += ")";
        // Throwing leads back to ServeJavaProxyCall, which reports the error to Java; other
        // callers of this method see the exception directly.
        if (found && error)
            xk::Throw(xk::New<System::Reflection::TargetInvocationException>(Utf8(description), error));
        // Reported and not thrown, with the flag set, so that the Java side can tell a missing
        // method from a failed one.
        JavaReflectionBridge::ReportProxyException(GetProxyPointer(),
                                                   xk::New<System::Exception>(Utf8(kMsgNoMethod + description)), true);
        return nullptr;
    }

    // Gives up the weak reference that GetProxyPointer cached. It is still null if the proxy was
    // never passed to Java or was used only through MakeJavaProxy.
    void JavaInterfaceProxy::Finalize()
    {
        CheckedJNI::DeleteWeakGlobalRef(proxyRef);
    }

    void JavaRunnableBridge::ctor(Ref<JavaRunnableCallback> runnable)
    {
        // The base constructor runs first and sets the interface; it doesn't touch the callback,
        // which is stored afterwards.
        JavaInterfaceProxy::ctor(Utf8(kRunnableInterface));
        callback = runnable;
    }

    // ---- the facade ----

    void* AndroidJNIHelper::ResolveConstructorID(void* jclass, Ref<System::String> signature)
    {
        return _AndroidJNIHelper::ResolveConstructorID(jclass, signature);
    }
    void* AndroidJNIHelper::ResolveMethodID(void* jclass, Ref<System::String> methodName, Ref<System::String> signature,
                                            bool isStatic)
    {
        return _AndroidJNIHelper::ResolveMethodID(jclass, methodName, signature, isStatic);
    }
    void* AndroidJNIHelper::MakeJavaRunnable(Ref<JavaRunnableCallback> callback)
    {
        return _AndroidJNIHelper::MakeJavaRunnable(callback);
    }
    // Creates the GC handle by which Java refers back to the managed proxy, then the Java object.
    // Once the Java object exists it carries the handle, so it is not freed here. Each call makes
    // a new handle and a new Java object; GetProxyPointer is the way to reuse one.
    void* AndroidJNIHelper::MakeJavaProxy(Ref<JavaInterfaceProxy> proxy)
    {
        const uint32_t handle = xk_gchandle_new(proxy.raw(), false);
        try
        {
            return _AndroidJNIHelper::MakeJavaProxy(reinterpret_cast<void*>(uintptr_t(handle)), proxy);
        }
        catch (...)
        {
            // No Java object took over the handle, so it is freed here; otherwise it would go on
            // referring to the proxy with nobody left to release it.
            xk_gchandle_free(handle);
            throw;
        }
    }
    JValues AndroidJNIHelper::BuildArgArray(ObjectArgs args)
    {
        return _AndroidJNIHelper::BuildArgArray(args);
    }
    void AndroidJNIHelper::ReleaseArgArray(ObjectArgs args, JValues jniArgs)
    {
        _AndroidJNIHelper::ReleaseArgArray(args, jniArgs);
    }
    void* AndroidJNIHelper::ResolveConstructorID(void* jclass, ObjectArgs args)
    {
        return _AndroidJNIHelper::ResolveConstructorID(jclass, args);
    }
} // namespace KolviEngine
