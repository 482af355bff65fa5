/*
 * Composes the fixed list of binding names from the human tables and serves it in both directions.
 * ComposeNames is the single source of the order: its result fills the name table, which turns an
 * index into a name, and also the hash table, which turns a CRC-32 into an index. The two tables
 * share no storage, so emptying the first leaves the second intact. InitGenericBindingNames fills
 * both, while a hash lookup that comes earlier builds its own table on demand.
 */
#include "Modules/Animation/ravelon/BuiltinBindings.h"

#include "Modules/Animation/ravelon/Human.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace ravelon
{
    namespace animation
    {
        namespace
        {
            // The index is the position in ComposeNames and travels with its hash, so it survives
            // the sort.
            struct HashedName
            {
                uint32_t index;
                uint32_t hash;
            };

            // Never freed: a lookup may come after the module stopped or at program exit.
            std::vector<core::string>& NameTable()
            {
                // The language guards only this first construction. Later writes to the vector are
                // unguarded, so filling or clearing it must not overlap a name lookup on another
                // thread.
                static std::vector<core::string>* s_Names = new std::vector<core::string>();
                return *s_Names;
            }

            void AppendXYZ(std::vector<core::string>& names, const core::string& stem)
            {
                for (const char* axis : {".x", ".y", ".z"})
                    names.push_back(stem + axis);
            }

            void AppendXYZW(std::vector<core::string>& names, const core::string& stem)
            {
                AppendXYZ(names, stem);
                names.push_back(stem + ".w");
            }

            // Fingers form the outer loop and muscles the inner one. With 4 muscles per finger and
            // the left hand starting at 97, finger 1, muscle 1 lands at 97 + 1 * 4 + 1 = 102,
            // "LeftHand.Index.Spread".
            void AppendFingerMuscles(std::vector<core::string>& names, const char* hand)
            {
                for (int32_t finger = 0; finger < hand::kFingerCount; ++finger)
                    for (int32_t muscle = 0; muscle < hand::kFingerMuscleCount; ++muscle)
                        names.push_back(core::string(hand) + "." + hand::FingerName(finger) + "." +
                                        hand::FingerMuscleName(muscle));
            }

            // The order of these appends defines every index, so a new or moved name shifts all
            // the names after it. The running totals are 7 motion, 14 with root, 42 with four
            // goals of 7, 97 with the body muscles, 137 with two hands of 20, and 200 with 21
            // bones of 3.
            std::vector<core::string> ComposeNames()
            {
                std::vector<core::string> names;
                names.reserve(kBuiltinBindingNameCount);
                AppendXYZ(names, "MotionT");
                AppendXYZW(names, "MotionQ");
                AppendXYZ(names, "RootT");
                AppendXYZW(names, "RootQ");
                for (int32_t goal = 0; goal < human::kGoalCount; ++goal)
                {
                    const core::string bone = human::HumanBoneName(human::HumanGoalBone(goal));
                    AppendXYZ(names, bone + "T");
                    AppendXYZW(names, bone + "Q");
                }
                for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
                    names.push_back(human::HumanMuscleName(muscle));
                AppendFingerMuscles(names, "LeftHand");
                AppendFingerMuscles(names, "RightHand");
                for (int32_t tdof = 0; tdof < human::kTDoFCount; ++tdof)
                    AppendXYZ(names, core::string(human::HumanBoneName(human::HumanBoneFromTDoF(tdof))) + "TDOF");
                return names;
            }

            // Sorted by hash. Filled by the module's start, or by the first lookup that
            // comes before it (a tool that builds clips without starting the module).
            struct HashTable
            {
                HashedName entries[kBuiltinBindingNameCount];
                HashTable()
                {
                    // Composed afresh instead of read from NameTable, which may be empty at this
                    // point.
                    const std::vector<core::string> names = ComposeNames();
                    // Reads exactly kBuiltinBindingNameCount names, so ComposeNames must yield at
                    // least that many. The constant has to change together with the human tables.
                    for (uint32_t i = 0; i < kBuiltinBindingNameCount; ++i)
                        entries[i] = {i, CRC32::Compute(names[i].c_str(), names[i].size())};
                    std::sort(std::begin(entries), std::end(entries),
                              [](const HashedName& a, const HashedName& b) { return a.hash < b.hash; });
                }
            };

            const HashTable& Hashes()
            {
                // Built once, even when several threads make the first call together. The entries
                // are plain integers, so nothing is torn down at program exit.
                static const HashTable s_Table;
                return s_Table;
            }
        } // namespace

        void InitGenericBindingNames()
        {
            // Assignment replaces the old contents, so a repeated start does not append a second
            // set.
            NameTable() = ComposeNames();
            Hashes();
        }

        void ClearGenericBindingNames()
        {
            // Swapping with an empty temporary releases the buffer, whereas clear() would keep the
            // capacity.
            std::vector<core::string>().swap(NameTable());
        }

        // The reference points into the name table, so it must not be held across a later init or
        // clear.
        const core::string& GetBuiltinBindingName(int32_t index)
        {
            static const core::string s_None;
            const std::vector<core::string>& names = NameTable();
            return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : s_None;
        }

        // Returns the stored index, not the position in the sorted array.
        int32_t FindBuiltinBindingIndex(uint32_t hash)
        {
            for (const HashedName& entry : Hashes().entries)
                if (entry.hash == hash)
                    return int32_t(entry.index);
            return -1;
        }
    } // namespace animation
} // namespace ravelon
