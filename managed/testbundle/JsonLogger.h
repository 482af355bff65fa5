#pragma once
// JsonLogger: on Start writes a small save record with the JSON utility and reads it
// back, logging one line per step:
//   [Json] to <compact text>
//   [Json] from frameCount=<n> frames=<n> last=<text> pivotZ=<n> stamp=<n> scaleIsNaN=<True|False>
//   [Json] overwrite frameCount=<n> frames=<n>
//   [Json] error <message of the argument exception>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Vector3.h"
#include "xk/array.h"

namespace TestBundle
{
    using xk::Ref;

    // The saved record: a plain serializable class.
    class JsonSave : public System::Object
    {
        XK_CLASS(JsonSave, System::Object)
      public:
        int32_t frameCount = 0;
        Ref<xk::Array<Ref<System::String>>> frames;
        KolviEngine::Vector3 pivot;
        float scale = 0;
        int64_t stamp = 0;
    };

    class JsonLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(JsonLogger, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
