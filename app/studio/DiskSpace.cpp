/*
 * Reports the space of the volume that holds the projects folder, stores objects and texts in
 * files, and runs a probe that exercises both. A saved object goes through ToBytes to WriteWhole,
 * which makes the folders and replaces the file atomically; a loaded one goes through ReadWhole to
 * FromBytes, which picks the form by the leading bytes. A missing file reads as null, while a file
 * that is there but cannot be read, or a write that fails, raises the I/O error. The probe's
 * Update grows its payload step by step and then starts ProbeSequence.
 */
#include "DiskSpace.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "ProjectStore.h"
#include "app/project/ProjectFolder.h"
#include "platform/hostkit/Log.h"
#include "platform/hostkit/StorageSpace.h"
#include "textmesh/GLR_Text.h"
#include "xk/exception.h"
#include "xk/serialization.h"
#include "StudioLog.h"
#include "xk/register.h"
#include "xk/string.h"

#include <cerrno>
#include <cstdarg>
#include <optional>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(studio::DiskSpace, "Assembly-CSharp.dll", "", "DiskSpace", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(FreeSpaceMB, xk::MA_Public)
    XK_METHOD(TotalSpaceMB, xk::MA_Public)
    XK_METHOD(UsedSpaceMB, xk::MA_Public)
    XK_STATIC_METHOD_SIG(SaveObject, void(Ref<System::Object>, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SaveObject, void(Ref<System::Object>, Ref<System::String>, Ref<System::String>), xk::MA_Public)
    XK_METHOD(LoadObject, xk::MA_Public)
    XK_STATIC_METHOD_SIG(WriteText, void(Ref<System::String>, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(WriteText, void(Ref<System::String>, Ref<System::String>, Ref<System::String>), xk::MA_Public)
    XK_METHOD(ReadText, xk::MA_Public)
    XK_METHOD(DeleteFile, xk::MA_Public)
    XK_METHOD(ToBytes, xk::MA_Public)
    XK_METHOD(FromBytes, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::DiskSpaceProbe, "Assembly-CSharp.dll", "", "DiskSpaceProbe", xk::TA_Public)
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(payload, xk::FA_Public)
    XK_FIELD(started, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(Append, xk::MA_Public)
    XK_METHOD(AppendLine, xk::MA_Public)
    XK_METHOD(ShowSpace, xk::MA_Public)
    XK_METHOD(ProbeSequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The mark of a string file written before the serializer (its UTF-8 follows).
        constexpr char kStringTag[4] = {'K', 'S', 'T', 'R'};

        // The flag is tested before the number because a failed query leaves zeroed figures, which
        // would otherwise pass for a full volume. Above 2147483647 the cast would lose the value,
        // so it throws instead.
        int32_t Megabytes(bool known, uint64_t mb)
        {
            if (!known)
                return -1;
            if (mb > uint64_t(INT32_MAX))
                xk::ThrowOverflow();
            return int32_t(mb);
        }

        // The compiler does not check the arguments against the format here, so a caller has to
        // pass exactly the types it names, as the cast to long for %ld does.
        void SystemLog(const char* format, ...)
        {
            va_list args;
            va_start(args, format);
            hk::SystemLogV(format, args);
            va_end(args);
        }

        bool Space(VolumeSpaceMB& out)
        {
            return QueryVolumeSpaceMB(ProjectStore::ProjectFolderPath(), out);
        }

        // Makes `folder` and its parents; raises the class library's I/O error when it cannot.
        void MakeFolder(const std::string& folder)
        {
            std::string at;
            for (size_t i = 0; i <= folder.size(); ++i)
            {
                // Makes one folder at each slash and one at the end. For "/a/b/" the leading slash
                // finds nothing gathered and is skipped, then "/a", "/a/b" and "/a/b/" are tried
                // in turn. A folder that already exists answers EEXIST, the usual case for the
                // upper ones and for the last try after a closing slash.
                if (i == folder.size() || folder[i] == '/')
                {
                    if (!at.empty() && ::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
                        xk::Throw(xk::New<System::IO::IOException>(Managed("cannot make the folder " + at)));
                }
                if (i < folder.size())
                    at += folder[i];
            }
        }

        // An empty array arrives as a null pointer with size 0. The folder has to exist before the
        // save, and a bare file name has none to make.
        void WriteWhole(const std::string& path, const void* bytes, size_t size)
        {
            std::string folder, name;
            SplitPath(path, folder, name);
            if (!folder.empty())
                MakeFolder(folder);
            // The old file stays whole until the new one is.
            const studio::SaveResult r = studio::SaveFileAtomically(path, bytes, size);
            if (!r)
                xk::Throw(xk::New<System::IO::IOException>(Managed(r.error)));
        }

        bool ReadWhole(const std::string& path, std::vector<uint8_t>& out)
        {
            // A folder at the path is no file either: the callers answer null for it as for a
            // missing one, instead of an I/O error from reading a folder.
            struct stat st;
            // Any failure of stat counts as no file, not just a missing path. Since stat follows
            // links, a link to a regular file is read like the file.
            if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return false;
            if (!studio::ReadWholeFile(path, out))
                xk::Throw(xk::New<System::IO::IOException>(Managed("cannot read " + path)));
            return true;
        }
    } // namespace

    // The folder keeps its closing slash, so the root survives: "/b.txt" splits into "/" and
    // "b.txt", and JoinPath gives the same path back.
    void SplitPath(const std::string& path, std::string& folder, std::string& fileName)
    {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
        {
            folder.clear();
            fileName = path;
            return;
        }
        // The folder is written before the name is cut from the path, so the path and the folder
        // must not be the same string.
        folder = path.substr(0, slash + 1);
        fileName = path.substr(slash + 1);
    }

    std::string JoinPath(const std::string& folder, const std::string& fileName)
    {
        // A slash put after an empty folder would turn a relative name into one at the root.
        if (folder.empty())
            return fileName;
        return folder.back() == '/' ? folder + fileName : folder + "/" + fileName;
    }

    bool QueryVolumeSpaceMB(const std::string& folder, VolumeSpaceMB& out)
    {
        // Cleared so that a failure which sets no errno is logged as code 0 and not as the code of
        // some earlier call.
        errno = 0;
        const std::optional<hk::VolumeSpace> space = hk::QueryVolumeSpace(folder);
        if (!space)
        {
            SystemLog("Error Obtaining System Memory Info: Domain = %s, Code = %ld\n", "NSPOSIXErrorDomain",
                      long(errno));
            // Wipes figures the caller may still hold from an earlier query.
            out = VolumeSpaceMB();
            return false;
        }
        out.freeMB = hk::ToMegabytes(space->freeBytes);
        out.totalMB = hk::ToMegabytes(space->totalBytes);
        // Converted from its own byte count. As each figure is cut down to whole megabytes, they
        // need not add up: 3.6 free and 6.9 used of 10.5 show as 3, 6 and 10.
        out.usedMB = hk::ToMegabytes(space->UsedBytes());
        return true;
    }

    // Each of the three getters queries the volume anew, so figures read one after another can
    // belong to different moments.
    int32_t DiskSpace::FreeSpaceMB()
    {
        VolumeSpaceMB space;
        // The query needs a statement of its own: inside the call below, the order of arguments is
        // not fixed, and the figure could be read before it is filled in.
        const bool known = Space(space);
        return Megabytes(known, space.freeMB);
    }

    int32_t DiskSpace::TotalSpaceMB()
    {
        VolumeSpaceMB space;
        const bool known = Space(space);
        return Megabytes(known, space.totalMB);
    }

    int32_t DiskSpace::UsedSpaceMB()
    {
        VolumeSpaceMB space;
        const bool known = Space(space);
        return Megabytes(known, space.usedMB);
    }

    Ref<xk::Array<uint8_t>> DiskSpace::ToBytes(Ref<System::Object> value)
    {
        if (!value)
            xk::ThrowNullReference();
        // Tested before the serializer is considered, so that the file holds the plain bytes. The
        // caller gets the same array back, not a copy.
        if (Ref<xk::Array<uint8_t>> bytes = xk::As<xk::Array<uint8_t>>(value))
            return bytes;
        // This looks at the outer object's class only. An unserializable object held inside it is
        // refused by the serializer with its own exception.
        if (!xk::IsSerializableClass(xk::ClassOfObject(value)))
            xk::Throw(xk::New<System::ArgumentException>(Managed("The type of the object is not serializable."),
                                                         Managed("value")));
        const std::vector<uint8_t> graph = xk::SerializeGraph(value);
        Ref<xk::Array<uint8_t>> out = xk::Array<uint8_t>::New(int32_t(graph.size()));
        if (!graph.empty())
            std::memcpy(&out->at_unchecked(0), graph.data(), graph.size());
        return out;
    }

    Ref<System::Object> DiskSpace::FromBytes(Ref<xk::Array<uint8_t>> bytes)
    {
        if (!bytes)
            xk::ThrowArgumentNull("bytes");
        const size_t n = size_t(bytes->get_Length());
        const uint8_t* data = n ? &bytes->at_unchecked(0) : nullptr;
        // Once the serializer's mark is seen, damaged bytes raise its error and do not fall
        // through to the plain byte array.
        if (xk::StartsAsSerializedGraph(data, n))
            return xk::DeserializeGraph(data, n);
        // Strings stored before objects went through the serializer.
        if (n >= sizeof kStringTag && std::memcmp(data, kStringTag, sizeof kStringTag) == 0)
            return Ref<System::Object>(
                xk::NewStringUtf8(reinterpret_cast<const char*>(data) + sizeof kStringTag, n - sizeof kStringTag));
        return xk::Cast<System::Object>(bytes);
    }

    // The path is split here and joined again in the other overload, which leaves it unchanged and
    // keeps a single way of writing.
    void DiskSpace::SaveObject(Ref<System::Object> value, Ref<System::String> path)
    {
        std::string folder, name;
        SplitPath(Utf8(path), folder, name);
        SaveObject(value, Managed(folder), Managed(name));
    }

    void DiskSpace::SaveObject(Ref<System::Object> value, Ref<System::String> folder, Ref<System::String> fileName)
    {
        // The conversion comes before any disk work, so a refused object leaves neither a file nor
        // a new folder.
        Ref<xk::Array<uint8_t>> bytes = ToBytes(value);
        const std::string path = JoinPath(Utf8(folder), Utf8(fileName));
        WriteWhole(path, bytes->get_Length() ? &bytes->at_unchecked(0) : nullptr, size_t(bytes->get_Length()));
    }

    Ref<System::Object> DiskSpace::LoadObject(Ref<System::String> path)
    {
        std::vector<uint8_t> file;
        if (!ReadWhole(Utf8(path), file))
            return nullptr;
        Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(int32_t(file.size()));
        if (!file.empty())
            std::memcpy(&bytes->at_unchecked(0), file.data(), file.size());
        return FromBytes(bytes);
    }

    void DiskSpace::WriteText(Ref<System::String> text, Ref<System::String> path)
    {
        std::string folder, name;
        SplitPath(Utf8(path), folder, name);
        WriteText(text, Managed(folder), Managed(name));
    }

    // Writes bare UTF-8 with no mark, so ReadText is the way to read it back; LoadObject would
    // take ordinary text for a byte array.
    void DiskSpace::WriteText(Ref<System::String> text, Ref<System::String> folder, Ref<System::String> fileName)
    {
        const std::string utf8 = Utf8(text);
        WriteWhole(JoinPath(Utf8(folder), Utf8(fileName)), utf8.data(), utf8.size());
    }

    // Does not look at the form: a file made by SaveObject comes back as its stored bytes read as
    // text.
    Ref<System::String> DiskSpace::ReadText(Ref<System::String> path)
    {
        std::vector<uint8_t> file;
        if (!ReadWhole(Utf8(path), file))
            return nullptr;
        return xk::NewStringUtf8(reinterpret_cast<const char*>(file.data()), file.size());
    }

    void DiskSpace::DeleteFile(Ref<System::String> path)
    {
        const std::string folder = ProjectStore::ProjectFolderPath() + "/";
        std::string p = Utf8(path);
        // The prefix includes the slash, so a sibling with a longer name does not match. With
        // "/docs/", "a.txt" becomes "/docs/a.txt", "/docs/a.txt" stays, and "/docs2/a.txt" becomes
        // "/docs//docs2/a.txt".
        if (p.rfind(folder, 0) != 0)
            p = folder + p;
        // Only a file is deleted: a folder there (or a link to one) is no file, and is left
        // alone without an error, as a missing path is. A dangling link is a file to remove.
        struct stat st;
        // lstat looks at the link itself, so a dangling link is still found; stat below then tells
        // whether a link leads to a folder.
        if (::lstat(p.c_str(), &st) != 0)
            return;
        struct stat target;
        if (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && ::stat(p.c_str(), &target) == 0 && S_ISDIR(target.st_mode)))
            return;
        // For a link this removes the link and leaves its target.
        if (::unlink(p.c_str()) != 0)
            xk::Throw(xk::New<System::IO::IOException>(Managed("cannot delete " + p)));
    }

    // ---- the probe

    void DiskSpaceProbe::ctor()
    {
        // The seed must not be empty, since doubling an empty text would never reach the limit.
        payload = Managed("0123456789");
    }

    void DiskSpaceProbe::Append(Ref<System::String> text)
    {
        const std::string line = Utf8(text);
        // The label is optional; the log gets the text either way.
        if (label)
            label->set_text(Managed(Utf8(label->get_text()) + line));
        KolviEngine::Debug::Log(Managed("[Disk] " + line));
    }

    void DiskSpaceProbe::AppendLine(Ref<System::String> text)
    {
        Append(Managed(Utf8(text) + "\n"));
    }

    // An unknown figure is printed as -1.
    void DiskSpaceProbe::ShowSpace()
    {
        AppendLine(Managed("free"));
        AppendLine(Managed(std::to_string(DiskSpace::FreeSpaceMB())));
        AppendLine(Managed("MB"));
        AppendLine(Managed("used"));
        AppendLine(Managed(std::to_string(DiskSpace::UsedSpaceMB())));
        AppendLine(Managed("MB"));
        AppendLine(Managed("total"));
        AppendLine(Managed(std::to_string(DiskSpace::TotalSpaceMB())));
        AppendLine(Managed("MB"));
    }

    void DiskSpaceProbe::Update()
    {
        // One doubling per call: after 18 the 10 characters are 2621440, still under the limit,
        // and the 19th makes 5242880, where growth stops.
        if (!payload || payload->get_Length() > 2999999)
            return;
        const std::string doubled = Utf8(payload) + Utf8(payload);
        payload = Managed(doubled);
        // The flag matters if the payload is later set to a shorter text: it grows again, but the
        // sequence does not start twice. It is raised before the coroutine starts.
        if (payload->get_Length() >= 3000000 && !started)
        {
            started = true;
            // The coroutine is started by name, so this text has to match the method's registered
            // name.
            StartCoroutine(xk::NewStringUtf8("ProbeSequence"));
        }
    }

    // The whole measurement runs in one step up to the yield, and only the closing line waits for
    // the next one.
    xk::Iterator DiskSpaceProbe::ProbeSequence()
    {
        if (label)
            label->set_text(Managed(""));
        const std::string folder = Utf8(KolviEngine::Application::get_persistentDataPath()) + "/DiskProbe";
        const std::string file = folder + "/payload.bin";
        MakeFolder(folder);
        // Comes before the first ShowSpace, so that a payload left by an earlier run is not
        // counted in the starting figures.
        DiskSpace::DeleteFile(Managed(file));
        ShowSpace();
        DiskSpace::SaveObject(xk::Cast<System::Object>(payload), Managed(file));
        AppendLine(Managed("wrote " + std::to_string(payload->get_Length()) + " characters"));
        ShowSpace();
        struct stat st;
        if (::stat(file.c_str(), &st) == 0)
        {
            // The payload was saved as a string, so anything else read back becomes null here and
            // is reported as damaged. "whole" means a string of equal length; the characters are
            // not compared.
            Ref<System::String> text = xk::As<System::String>(DiskSpace::LoadObject(Managed(file)));
            AppendLine(Managed(std::string("read back ") +
                               (text && text->get_Length() == payload->get_Length() ? "whole" : "damaged")));
            DiskSpace::DeleteFile(Managed(file));
            AppendLine(Managed("deleted the file"));
        }
        else
            AppendLine(Managed("the file is not there"));
        ShowSpace();
        co_yield nullptr;
        AppendLine(Managed("done"));
    }
} // namespace studio
