/*
 * Gives a sound a bare file name inside a folder, writing a copy only when no file there can
 * serve. PlaceSoundFile checks the name first, then whether source and target are one file, and
 * only then reads the source. It next walks the plain name and its numbered variants until one
 * holds equal bytes or is free to save under.
 */
#include "app/sound/SoundFilePlacement.h"

#include "app/project/ProjectFile.h"
#include "app/project/ProjectFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace studio
{
    namespace
    {
        std::string BaseName(const std::string& path)
        {
            const size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }

        bool SameFile(const std::string& a, const std::string& b)
        {
            // Device and inode identify the file, so two spellings of a path, or a link and its
            // target, match. A failed stat on either side counts as different.
            struct stat sa, sb;
            return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
                   sa.st_ino == sb.st_ino;
        }

        bool Exists(const std::string& path)
        {
            // lstat does not follow links, so a dangling link still occupies its name. Errors
            // other than ENOENT count as occupied too.
            struct stat st;
            return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
        }

        // "name-k.ext" (the extension kept, so the decoder still knows the format).
        std::string Numbered(const std::string& name, int k)
        {
            // The last dot splits the name: "a.b.wav" gives "a.b-2.wav", while ".wav" has only a
            // leading dot and gives ".wav-2".
            const size_t dot = name.find_last_of('.');
            if (dot == std::string::npos || dot == 0)
                return name + "-" + std::to_string(k);
            return name.substr(0, dot) + "-" + std::to_string(k) + name.substr(dot);
        }
    } // namespace

    SoundPlacement PlaceSoundFile(const std::string& folder, const std::string& sourcePath)
    {
        SoundPlacement out;
        const std::string name = BaseName(sourcePath);
        if (!IsBareFileName(name))
        {
            out.error = "'" + sourcePath + "' names no file";
            return out;
        }
        const std::string target = folder + "/" + name;
        if (SameFile(sourcePath, target))
        {
            out.ok = true;
            out.fileName = name;
            return out;
        }
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(sourcePath, bytes))
        {
            out.error = "'" + sourcePath + "' cannot be read";
            return out;
        }
        // k = 1 stands for the plain name, so numbering runs from "-2" to "-9999".
        for (int k = 1; k < 10000; ++k)
        {
            const std::string candidate = k == 1 ? name : Numbered(name, k);
            if (!IsBareFileName(candidate))
                break;
            const std::string path = folder + "/" + candidate;
            if (Exists(path))
            {
                std::vector<uint8_t> there;
                // An occupied name whose file cannot be read is handled like one with other bytes:
                // the next number is tried.
                if (ReadWholeFile(path, there) && there == bytes)
                {
                    out.ok = true;
                    out.fileName = candidate;
                    return out;
                }
                continue;
            }
            const SaveResult saved = SaveFileAtomically(path, bytes.data(), bytes.size());
            if (!saved)
            {
                out.error = "copy to '" + path + "' failed: " + saved.error;
                return out;
            }
            out.ok = true;
            out.copied = true;
            out.fileName = candidate;
            return out;
        }
        out.error = "no free name for '" + name + "'";
        return out;
    }
} // namespace studio
