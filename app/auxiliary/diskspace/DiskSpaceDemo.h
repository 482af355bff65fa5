#pragma once
// DiskSpaceDemo: shows the storage figures of the documents volume in a 3-D text label and
// proves that writing a large file changes them. Its text buffer doubles every frame; once it
// holds three million characters the behaviour starts SaveAndDeleteTestFile once, which
// writes the buffer to a test file under the persistent data path (the studio's DiskSpace
// object saving), prints the free, used and total space before and after, and deletes the file
// again. Every line it adds to the label also goes to the engine log; a write that fails is
// logged and the sequence goes on (the file is then reported as not written).
// Main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/TextMesh.h"
#include "xk/iterator.h"

namespace Auxiliary
{
    using xk::Ref;

    class DiskSpaceDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DiskSpaceDemo, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::TextMesh> label;
        Ref<System::String> textBuffer;
        bool started = false;

        void Update();
        // The text goes onto the label (when there is one) and into the engine log.
        void AppendOutput(Ref<System::String> text);
        // The same, ending the line.
        void AppendLine(Ref<System::String> text);
        // Three lines: the free, used and total space of the documents volume in MB.
        void PrintStorageFigures();
        xk::Iterator SaveAndDeleteTestFile();
    };
} // namespace Auxiliary
