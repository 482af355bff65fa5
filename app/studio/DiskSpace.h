#pragma once
// DiskSpace: the space of the Documents volume in whole megabytes (bytes >> 20) and small file
// helpers: objects stored in files and read back, text files written and read, files deleted.
// A space that cannot be queried is unknown (-1), never 0. Objects: a byte array is stored as
// its bytes; any other object of a serializable class (a string too) as the class library's
// binary serializer writes it (xk/serialization.h), and an object of another class is refused
// with the argument error. Reading takes the serializer's bytes back to their objects; a file
// of "KSTR" and UTF-8 (strings as earlier builds stored them) to its string; other bytes to
// the byte array they are.
//
// DiskSpaceProbe: a test behaviour that doubles a text every frame until it is 3,000,000
// characters long, then writes it to a file, deletes it and prints the space before, between
// and after into its label and the log ("[Disk] ...").
// Main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "xk/array.h"
#include "xk/iterator.h"

#include <cstdint>
#include <string>

namespace Zavazozizu
{
    class GLR_Text;
}

namespace studio
{
    using xk::Ref;

    class DiskSpace : public System::Object
    {
        XK_CLASS(DiskSpace, System::Object)
      public:
        // Whole megabytes; -1 when unknown. A value beyond int32 raises the overflow error.
        static int32_t FreeSpaceMB();
        static int32_t TotalSpaceMB();
        static int32_t UsedSpaceMB();

        static void SaveObject(Ref<System::Object> value, Ref<System::String> path);
        static void SaveObject(Ref<System::Object> value, Ref<System::String> folder, Ref<System::String> fileName);
        // The object read back (FromBytes); null when the file is missing.
        static Ref<System::Object> LoadObject(Ref<System::String> path);
        static void WriteText(Ref<System::String> text, Ref<System::String> path);
        static void WriteText(Ref<System::String> text, Ref<System::String> folder, Ref<System::String> fileName);
        // The whole file as text; null when it is missing.
        static Ref<System::String> ReadText(Ref<System::String> path);
        // Paths not under the projects folder are taken as inside it; only a file is deleted
        // (a folder there, or nothing, is left as it is).
        static void DeleteFile(Ref<System::String> path);
        static Ref<xk::Array<uint8_t>> ToBytes(Ref<System::Object> value);
        static Ref<System::Object> FromBytes(Ref<xk::Array<uint8_t>> bytes);
    };

    // The space of the volume holding `folder`; when it cannot be queried, none, and the
    // system log says why ("Error Obtaining System Memory Info: Domain = ..., Code = ...").
    struct VolumeSpaceMB
    {
        uint64_t freeMB = 0, totalMB = 0, usedMB = 0;
    };
    bool QueryVolumeSpaceMB(const std::string& folder, VolumeSpaceMB& out);

    // The path rules, apart: split at the last "/", join with one "/" between.
    void SplitPath(const std::string& path, std::string& folder, std::string& fileName);
    std::string JoinPath(const std::string& folder, const std::string& fileName);

    class DiskSpaceProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DiskSpaceProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<Zavazozizu::GLR_Text> label;
        Ref<System::String> payload;
        // The probe sequence ran.
        bool started = false;

        void ctor();
        void Update();
        void Append(Ref<System::String> text);
        void AppendLine(Ref<System::String> text);
        void ShowSpace();
        xk::Iterator ProbeSequence();
    };
} // namespace studio
