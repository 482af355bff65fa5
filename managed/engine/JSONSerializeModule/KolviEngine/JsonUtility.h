#pragma once
// KolviEngine.JsonUtility (image "KolviEngine.JSONSerializeModule.dll"): a managed
// object's serialized fields as JSON text and back, done natively through two internal
// calls. The managed side only checks arguments:
// - ToJson: null gives ""; plain objects, behaviour scripts and scriptable objects are
//   written; any other engine object raises ArgumentException.
// - FromJson: null or empty text gives null (no other check); a null type raises
//   ArgumentNullException("type"); an abstract type or an engine object type raises
//   ArgumentException. Text that does not parse, or whose root is not an object, raises
//   ArgumentException with the parser's message.
// - FromJsonOverwrite: members present in the text replace the object's fields; null or
//   empty text changes nothing; a null object raises ArgumentNullException.
// Main thread.

#include "xk/exception.h"
#include "xk/type.h"

#include <type_traits>

namespace KolviEngine
{
    using xk::Ref;

    class JsonUtility : public System::Object
    {
        XK_CLASS(JsonUtility, System::Object)
      public:
        static Ref<System::String> ToJson(Ref<System::Object> obj);
        static Ref<System::String> ToJson(Ref<System::Object> obj, bool prettyPrint);
        static Ref<System::Object> FromJson(Ref<System::String> json, Ref<System::Type> type);
        static void FromJsonOverwrite(Ref<System::String> json, Ref<System::Object> objectToOverwrite);

        // FromJson(json, typeof(T)): a reference type gives the object (null stays null); a
        // value type gives the value and raises NullReferenceException for null. A result
        // of another class raises InvalidCastException.
        template <class T> static auto FromJson(Ref<System::String> json)
        {
            Ref<System::Object> result = FromJson(json, xk::TypeOf<T>());
            if constexpr (std::is_base_of_v<System::Object, T>)
                return xk::Cast<T>(result);
            else
            {
                if (!result)
                    xk::ThrowNullReference();
                if (xk::ClassOfObject(result) != xk::ClassOf<T>())
                    xk::ThrowInvalidCast();
                return *reinterpret_cast<T*>(static_cast<char*>(result.raw()) + 16);
            }
        }

      private:
        static void CheckWritable(Ref<System::Object> obj);
    };
} // namespace KolviEngine
