/*
 * Passes file, folder and save requests from managed callers to whichever back end sits in one
 * static slot, and converts strings, filters and results on the way to and from the platform kit.
 * The forms taking one extension turn it into a filter list and call the list forms, which look up
 * the slot. With a back end there, it handles the whole request, callback included; with the slot
 * empty, the facade itself produces the cancelled answer. The slot is shared by all callers and
 * can be replaced after its first filling.
 */
#include "FileDialogs.h"

#include "StudioLog.h"
#include "platform/kits/NativeFileDialogs.h"
#include "xk/register.h"

#include <string>
#include <vector>

// clang-format off
XK_BEGIN_STRUCT(studio::FileDialogFilter, "Assembly-CSharp.dll", "", "FileDialogFilter", xk::TA_Public)
    XK_FIELD(displayName, xk::FA_Public)
    XK_FIELD(suffixes, xk::FA_Public)
    XK_STATIC_METHOD_SIG(Make, studio::FileDialogFilter(Ref<System::String>, Ref<xk::Array<Ref<System::String>>>), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_INTERFACE(studio::INativeFileDialogBackend, "Assembly-CSharp.dll", "", "INativeFileDialogBackend", xk::TA_Public)
    XK_METHOD(PickFiles, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(PickFolders, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(PickSavePath, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(PickFilesAsync, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(PickFoldersAsync, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(PickSavePathAsync, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::KitFileDialogBackend, "Assembly-CSharp.dll", "", "KitFileDialogBackend", xk::TA_Public)
    XK_IMPLEMENTS(studio::INativeFileDialogBackend)
    XK_CTOR()
    XK_METHOD(PickFiles, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PickFolders, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PickSavePath, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PickFilesAsync, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PickFoldersAsync, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PickSavePathAsync, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::NativeFileDialogs, "Assembly-CSharp.dll", "", "NativeFileDialogs", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(backend, xk::FA_Private)
    XK_STATIC_METHOD_SIG(PickFiles, Ref<xk::List<Ref<System::String>>>(Ref<System::String>, Ref<System::String>, Ref<System::String>, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickFiles, Ref<xk::List<Ref<System::String>>>(Ref<System::String>, Ref<System::String>, studio::FilterList, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickFilesAsync, void(Ref<System::String>, Ref<System::String>, Ref<System::String>, bool, studio::PathsCallback), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickFilesAsync, void(Ref<System::String>, Ref<System::String>, studio::FilterList, bool, studio::PathsCallback), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickFolders, Ref<xk::List<Ref<System::String>>>(Ref<System::String>, Ref<System::String>, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickFoldersAsync, void(Ref<System::String>, Ref<System::String>, bool, studio::PathsCallback), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickSavePath, Ref<System::String>(Ref<System::String>, Ref<System::String>, Ref<System::String>, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickSavePath, Ref<System::String>(Ref<System::String>, Ref<System::String>, Ref<System::String>, studio::FilterList), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickSavePathAsync, void(Ref<System::String>, Ref<System::String>, Ref<System::String>, Ref<System::String>, studio::PathCallback), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PickSavePathAsync, void(Ref<System::String>, Ref<System::String>, Ref<System::String>, studio::FilterList, studio::PathCallback), xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        using Paths = Ref<xk::List<Ref<System::String>>>;

        // Builds a new list on each call, in the order given and with duplicates kept. An empty
        // vector gives an empty list rather than null, which is what the facade's cancelled
        // answers rely on.
        Paths ManagedPaths(const std::vector<std::string>& paths)
        {
            Paths out = xk::New<xk::List<Ref<System::String>>>();
            for (const std::string& p : paths)
                out->Add(Managed(p));
            return out;
        }

        // The kit's filter list for a managed one; false (no list) when there is none.
        bool KitFilters(const FilterList& filters, kits::FilterList& out)
        {
            // Null and empty are different requests: null returns false and the callers then pass
            // the kit a null pointer, while an empty list returns true and the kit gets a pointer
            // to a list with no entries.
            if (!filters)
                return false;
            // Entries are appended and `out` is not cleared first, so callers hand in a fresh
            // list.
            for (int32_t i = 0; i < filters->get_Count(); ++i)
            {
                const FileDialogFilter f = filters->get_Item(i);
                std::vector<std::string> suffixes;
                // A filter whose suffix list is null still goes through, with no suffixes; it is
                // not dropped, so the kit's list has as many filters as the managed one.
                for (int32_t k = 0; f.suffixes && k < f.suffixes->get_Count(); ++k)
                    suffixes.push_back(Utf8(f.suffixes->get_Item(k)));
                // A filter labelled Sounds with wav and mp3 becomes one pair: the label and a
                // vector of those two suffixes, in that order.
                out.emplace_back(Utf8(f.displayName), std::move(suffixes));
            }
            return true;
        }

        // A request with no back end in the slot answers as a cancelled dialog; the first
        // one says why.
        void (*g_DialogLogSink)(const char* line) = nullptr;

        // Only reports; each caller still has to build its own cancelled answer after this
        // returns.
        void NoBackend()
        {
            // One flag serves every kind of request for the life of the process, so a file request
            // that has logged silences a later folder request too.
            static bool told = false;
            const char* line = "[Dialogs] no file dialog back end: the request is answered as cancelled";
            if (!told)
            {
                // The sink replaces the log rather than adding to it.
                if (g_DialogLogSink)
                    g_DialogLogSink(line);
                else
                    Log(line);
            }
            told = true;
        }
    } // namespace

    // Takes effect from the next report on. It does not reset the flag in `NoBackend`, so a sink
    // set after the line has been told receives nothing.
    void SetFileDialogLogSinkForTesting(void (*sink)(const char* line))
    {
        g_DialogLogSink = sink;
    }

    // Copies the extensions out of the array into a list of its own, so later changes to the array
    // do not reach the filter. The texts are taken as given: no dot is added or removed and case
    // is kept.
    FileDialogFilter FileDialogFilter::Make(Ref<System::String> label, Ref<xk::Array<Ref<System::String>>> extensions)
    {
        FileDialogFilter f;
        f.displayName = label;
        f.suffixes = xk::New<xk::List<Ref<System::String>>>();
        // A null array skips the loop and leaves an empty list, so `suffixes` is never null in a
        // filter made here.
        for (int32_t i = 0; extensions && i < extensions->get_Length(); ++i)
            f.suffixes->Add(extensions->at_unchecked(i));
        return f;
    }

    // ---- the kit's back end

    Ref<xk::List<Ref<System::String>>> KitFileDialogBackend::PickFiles(Ref<System::String> title,
                                                                       Ref<System::String> directory,
                                                                       FilterList filters, bool multiple)
    {
        // `list` has to outlive the kit call below, which receives its address; `any` decides
        // between that address and null.
        kits::FilterList list;
        const bool any = KitFilters(filters, list);
        return ManagedPaths(
            kits::NativeFileDialogs::PickFiles(Utf8(title), Utf8(directory), any ? &list : nullptr, multiple));
    }

    // Folders take no filters, so only the two texts and the flag need converting.
    Ref<xk::List<Ref<System::String>>> KitFileDialogBackend::PickFolders(Ref<System::String> title,
                                                                         Ref<System::String> directory, bool multiple)
    {
        return ManagedPaths(kits::NativeFileDialogs::PickFolders(Utf8(title), Utf8(directory), multiple));
    }

    // The answer is a single path, so it is converted as one string and not through
    // `ManagedPaths`.
    Ref<System::String> KitFileDialogBackend::PickSavePath(Ref<System::String> title, Ref<System::String> directory,
                                                           Ref<System::String> defaultName, FilterList filters)
    {
        kits::FilterList list;
        const bool any = KitFilters(filters, list);
        return Managed(kits::NativeFileDialogs::PickSavePath(Utf8(title), Utf8(directory), Utf8(defaultName),
                                                             any ? &list : nullptr));
    }

    // The kit reports native strings, so the managed callback is wrapped in a lambda that converts
    // the paths first and then invokes it.
    void KitFileDialogBackend::PickFilesAsync(Ref<System::String> title, Ref<System::String> directory,
                                              FilterList filters, bool multiple, PathsCallback done)
    {
        kits::FilterList list;
        const bool any = KitFilters(filters, list);
        // `done` is captured by value because the parameter may be gone by the time the kit
        // answers.
        kits::NativeFileDialogs::PickFilesAsync(Utf8(title), Utf8(directory), any ? &list : nullptr, multiple,
                                                [done](const std::vector<std::string>& paths)
                                                {
                                                    // A null callback is allowed: the dialog is still
                                                    // requested and its result is dropped here.
                                                    if (done)
                                                        done->Invoke(ManagedPaths(paths));
                                                });
    }

    // Same wrapping as for files: the kit's paths become a managed list only when there is a
    // callback to receive it.
    void KitFileDialogBackend::PickFoldersAsync(Ref<System::String> title, Ref<System::String> directory, bool multiple,
                                                PathsCallback done)
    {
        kits::NativeFileDialogs::PickFoldersAsync(Utf8(title), Utf8(directory), multiple,
                                                  [done](const std::vector<std::string>& paths)
                                                  {
                                                      if (done)
                                                          done->Invoke(ManagedPaths(paths));
                                                  });
    }

    // The callback here takes one string, so the lambda converts a single path instead of a list.
    void KitFileDialogBackend::PickSavePathAsync(Ref<System::String> title, Ref<System::String> directory,
                                                 Ref<System::String> defaultName, FilterList filters, PathCallback done)
    {
        kits::FilterList list;
        const bool any = KitFilters(filters, list);
        kits::NativeFileDialogs::PickSavePathAsync(Utf8(title), Utf8(directory), Utf8(defaultName),
                                                   any ? &list : nullptr,
                                                   [done](const std::string& path)
                                                   {
                                                       if (done)
                                                           done->Invoke(Managed(path));
                                                   });
    }

    // ---- the facade

    INativeFileDialogBackend* NativeFileDialogs::Backend()
    {
        // The slot's one filling, before the first request.
        static const bool filled = []
        {
            // The initialiser of a function's static runs once, on the first call. Anything put in
            // the slot before that call is overwritten here; anything put there later stays, null
            // included, because the filling does not run again.
            backend = Ref<INativeFileDialogBackend>(xk::New<KitFileDialogBackend>());
            return true;
        }();
        (void)filled;
        // The pointer is borrowed from the slot, which keeps the reference; callers use it at once
        // and do not store it.
        return backend.get();
    }

    // Lets the one-extension forms share the list forms' code. For mp4 the result is a list with
    // one filter whose only suffix is mp4; a text holding several extensions would still be a
    // single suffix, since nothing is split.
    FilterList NativeFileDialogs::FiltersFor(Ref<System::String> extension)
    {
        // Null here means no filtering was asked for, and it travels on as a null list up to the
        // back end.
        if (!extension || extension->get_Length() == 0)
            return nullptr;
        FilterList list = xk::New<xk::List<FileDialogFilter>>();
        Ref<xk::Array<Ref<System::String>>> one = xk::Array<Ref<System::String>>::New(1);
        one->at_unchecked(0) = extension;
        list->Add(FileDialogFilter::Make(Managed(""), one));
        return list;
    }

    // `FiltersFor` returns a `FilterList`, so overload resolution picks the list form below and
    // this does not call itself.
    Ref<xk::List<Ref<System::String>>> NativeFileDialogs::PickFiles(Ref<System::String> title,
                                                                    Ref<System::String> directory,
                                                                    Ref<System::String> extension, bool multiple)
    {
        return PickFiles(title, directory, FiltersFor(extension), multiple);
    }

    // The result is the back end's own list, passed on unchecked; the empty list is built only
    // when the slot is empty.
    Ref<xk::List<Ref<System::String>>> NativeFileDialogs::PickFiles(Ref<System::String> title,
                                                                    Ref<System::String> directory, FilterList filters,
                                                                    bool multiple)
    {
        if (INativeFileDialogBackend* b = Backend())
            return b->PickFiles(title, directory, filters, multiple);
        NoBackend();
        return ManagedPaths({});
    }

    // Leaves the empty-slot case to the list form, so `done` is answered in one place.
    void NativeFileDialogs::PickFilesAsync(Ref<System::String> title, Ref<System::String> directory,
                                           Ref<System::String> extension, bool multiple, PathsCallback done)
    {
        PickFilesAsync(title, directory, FiltersFor(extension), multiple, done);
    }

    void NativeFileDialogs::PickFilesAsync(Ref<System::String> title, Ref<System::String> directory, FilterList filters,
                                           bool multiple, PathsCallback done)
    {
        // Returning here hands `done` over to the back end entirely; falling through would log and
        // invoke it a second time.
        if (INativeFileDialogBackend* b = Backend())
            return b->PickFilesAsync(title, directory, filters, multiple, done);
        NoBackend();
        // With no back end the callback runs before this method returns, so a caller must have its
        // state ready before making the request.
        if (done)
            done->Invoke(ManagedPaths({}));
    }

    // Reads the slot anew on every request, so replacing the back end affects the very next call.
    Ref<xk::List<Ref<System::String>>> NativeFileDialogs::PickFolders(Ref<System::String> title,
                                                                      Ref<System::String> directory, bool multiple)
    {
        if (INativeFileDialogBackend* b = Backend())
            return b->PickFolders(title, directory, multiple);
        NoBackend();
        return ManagedPaths({});
    }

    // Takes the same two routes as the file form: either the back end owns the callback, or it is
    // invoked here with an empty list before returning.
    void NativeFileDialogs::PickFoldersAsync(Ref<System::String> title, Ref<System::String> directory, bool multiple,
                                             PathsCallback done)
    {
        if (INativeFileDialogBackend* b = Backend())
            return b->PickFoldersAsync(title, directory, multiple, done);
        NoBackend();
        if (done)
            done->Invoke(ManagedPaths({}));
    }

    // All four parameters have the same type, so the compiler will not notice a swapped name and
    // extension; keep the order title, directory, name, extension.
    Ref<System::String> NativeFileDialogs::PickSavePath(Ref<System::String> title, Ref<System::String> directory,
                                                        Ref<System::String> defaultName, Ref<System::String> extension)
    {
        return PickSavePath(title, directory, defaultName, FiltersFor(extension));
    }

    // Cancellation is told by the text itself, so callers test its length and not for null.
    Ref<System::String> NativeFileDialogs::PickSavePath(Ref<System::String> title, Ref<System::String> directory,
                                                        Ref<System::String> defaultName, FilterList filters)
    {
        if (INativeFileDialogBackend* b = Backend())
            return b->PickSavePath(title, directory, defaultName, filters);
        NoBackend();
        return Managed("");
    }

    // Only the extension changes form here; the suggested name is not combined with it.
    void NativeFileDialogs::PickSavePathAsync(Ref<System::String> title, Ref<System::String> directory,
                                              Ref<System::String> defaultName, Ref<System::String> extension,
                                              PathCallback done)
    {
        PickSavePathAsync(title, directory, defaultName, FiltersFor(extension), done);
    }

    // `defaultName` comes before the filters here and in the back end's method alike, so arguments
    // pass straight across.
    void NativeFileDialogs::PickSavePathAsync(Ref<System::String> title, Ref<System::String> directory,
                                              Ref<System::String> defaultName, FilterList filters, PathCallback done)
    {
        if (INativeFileDialogBackend* b = Backend())
            return b->PickSavePathAsync(title, directory, defaultName, filters, done);
        NoBackend();
        // As in the list forms, a null callback is skipped and a present one runs before the
        // return.
        if (done)
            done->Invoke(Managed(""));
    }
} // namespace studio
