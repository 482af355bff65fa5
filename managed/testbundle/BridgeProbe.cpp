/*
 * Runs a chain of Java bridge calls inside one try block and posts a single line with what came
 * back. Each result goes into a local preset to its failure value, so the first call that throws
 * leaves its own result and all later ones at their presets. The log line therefore shows how far
 * the chain got, and the error word shows which handler ended it.
 */
#include "BridgeProbe.h"

#include "KolviEngine/AndroidJNIHelper.h"
#include "KolviEngine/CheckedJNI.h"
#include "TestLogText.h"
#include "xk/corlib.h"
#include "xk/format.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::BridgeProbe, "Assembly-CSharp.dll", "", "BridgeProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace KolviEngine;

    void BridgeProbe::Start()
    {
        auto args = [] { return xk::Array<Ref<System::Object>>::New(0); };
        const char* error = "none";
        Ref<JavaObjectWrapper> widget;
        Ref<JavaClassWrapper> widgetClass;
        int32_t size = -1;
        Ref<System::String> text;
        Ref<JavaObjectWrapper> child;
        void* proxy = nullptr;
        void* runnable = nullptr;
        try
        {
            // The constructor takes its Java arguments as an object array, so the byte has to be
            // boxed to fit the single slot.
            Ref<xk::Array<Ref<System::Object>>> one = xk::Array<Ref<System::Object>>::New(1);
            (*one)[0] = xk::BoxArgument(uint8_t(200));
            widget = xk::New<JavaObjectWrapper>(xk::NewStringUtf8("com.kolvi.Widget"), one);
            widgetClass = xk::New<JavaClassWrapper>(xk::NewStringUtf8("com.kolvi.Widget"));
            size = widget->CallJava<int32_t>(xk::NewStringUtf8("size"), args());
            text = widget->CallJava<Ref<System::String>>(xk::NewStringUtf8("toString"), args());
            child = widget->CallJava<Ref<JavaObjectWrapper>>(xk::NewStringUtf8("child"), args());
            proxy = xk::New<JavaInterfaceProxy>(xk::NewStringUtf8("java.lang.Runnable"))->GetProxyPointer();
            runnable = AndroidJNIHelper::MakeJavaRunnable(xk::New<JavaRunnableCallback>());
            // Sits inside the try so that a Java exception still pending after the calls above
            // ends up in the error field instead of leaving Start.
            CheckedJNI::RaisePendingJavaException();
        }
        catch (const xk::Thrown<JavaCallException>&)
        {
            // Handlers are tried in the order written, so the Java one stays ahead of the general
            // one to keep the two kinds apart in the log.
            error = "java";
        }
        catch (const xk::Thrown<System::Exception>&)
        {
            error = "managed";
        }
        // A null string prints a length of -1, which keeps it distinct from an empty one at 0.
        LogLine("[Bridge] object=")
            .Int(widget && widget->GetObjectPointer() ? 1 : 0)
            .Text(" class=")
            .Int(widgetClass && widgetClass->GetClassPointer() ? 1 : 0)
            .Text(" int=")
            .Int(size)
            .Text(" text=")
            .Int(text ? text->get_Length() : -1)
            .Text(" wrapper=")
            .Text(child ? "set" : "null")
            .Text(" proxy=")
            .Int(proxy ? 1 : 0)
            .Text(" runnable=")
            .Int(runnable ? 1 : 0)
            .Text(" error=")
            .Text(error)
            .Post();
        // Disposal waits until the line is posted, because the log reads both wrappers' pointers.
        // Either may still be null if its constructor threw.
        if (widget)
            widget->Dispose();
        if (widgetClass)
            widgetClass->Dispose();
    }
} // namespace TestBundle
