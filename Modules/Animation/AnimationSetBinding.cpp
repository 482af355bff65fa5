/*
 * Merges the bindings of several clips into one set in which each distinct animated property has a
 * single slot, shared by all clips. CreateAnimationSetBindings collects the bindings in a hash
 * map, marks which transform values never change, sorts them, numbers the slots per value kind,
 * and then writes one record per clip that maps slots to that clip's curve numbers. The later
 * passes depend on the sorted order, because slots, binding lists and value entries are matched by
 * position alone. The set's memory comes from the caller's allocator and goes back through
 * FreeAnimationSetBindings with that same allocator, while the clips are only pointed to and have
 * to outlive the set.
 */
#include "Modules/Animation/AnimationSetBinding.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/ValueArray.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace ravelon
{
    namespace animation
    {
        namespace
        {
            // The numeric order matters: BindingSortsBefore puts the higher state first, so
            // animated bindings come before constant ones. A binding moves from not seen to
            // constant or animated, and from constant to animated, but never back.
            enum BindingState : int32_t
            {
                kNotSeen = 0,
                kConstantSoFar = 2,
                kAnimated = 3
            };

            // What the set knows of one distinct binding. An index of -1 means it has no slot, and
            // the clip records then skip it. The values are those of the first clip that holds the
            // binding as a constant and matter only while the state is kConstantSoFar.
            struct BindingInfo
            {
                int32_t kind = kLastType;
                int32_t index = -1;
                int32_t state = kNotSeen;
                float values[4] = {};
            };

            // Quaternion and Euler curves both drive a transform's rotation, so hashing, comparing
            // and slot numbering treat the two as one property.
            bool IsRotationForm(uint32_t attribute)
            {
                return attribute == kBindTransformRotation || attribute == kBindTransformEuler;
            }

            // Number of consecutive curves a binding takes up in its clip. Walking a clip's
            // bindings and adding this up gives each binding's first curve number, so every such
            // walk has to use this function.
            uint32_t SetCurveOccupancy(const GenericBinding& binding)
            {
                return GenericAnimationBindingCache::IsTransformBinding(binding) ? BoundCurveWidth(binding.attribute)
                                                                                 : 1;
            }

            // Keys that BindingEqual calls equal must hash alike. Both rotation forms are
            // therefore folded to 2, and the script is left out because two script IDs can stand
            // for the same class. With path 5 either rotation form gives 5 ^ 131074 = 131079. The
            // other fields left out cost some collisions at most.
            struct BindingHash
            {
                size_t operator()(const GenericBinding& b) const
                {
                    const uint32_t attribute = IsRotationForm(b.attribute) ? 2u : b.attribute;
                    return size_t(b.path ^ (65537u * attribute));
                }
            };

            // Null when the ID does not lead to a MonoScript, or when the script has no class.
            ScriptingClassPtr ClassOfScript(int32_t id)
            {
                MonoScript* script = dynamic_kolvi_object_cast<MonoScript>(Object::IDToPointer(id));
                return script != nullptr ? script->GetClass() : nullptr;
            }

            // Decides when curves of different clips drive the same property and so share a slot.
            // For two rotation forms a differing custom type is ignored, since an Euler binding
            // keeps its rotation order there and that is stored per clip. Scripts match by ID or,
            // failing that, by the class they resolve to.
            struct BindingEqual
            {
                bool operator()(const GenericBinding& a, const GenericBinding& b) const
                {
                    if (a.path != b.path || a.typeID != b.typeID || a.isPPtrCurve != b.isPPtrCurve)
                        return false;
                    const bool rotations = IsRotationForm(a.attribute) && IsRotationForm(b.attribute);
                    if (a.attribute != b.attribute && !rotations)
                        return false;
                    if (a.customType != b.customType && !rotations)
                        return false;
                    if (a.script == b.script)
                        return true;
                    // A binding without a script matches only another one without a script.
                    if (a.script == 0 || b.script == 0)
                        return false;
                    ScriptingClassPtr ca = ClassOfScript(a.script);
                    // Two scripts that both fail to resolve stay separate, because a null class is
                    // not accepted as a match.
                    return ca != nullptr && ca == ClassOfScript(b.script);
                }
            };

            typedef std::unordered_map<GenericBinding, BindingInfo, BindingHash, BindingEqual> BindingMap;

            // Sort rank of a transform attribute. Both rotation forms share rank 1, so rotations
            // stay together and are ordered by path whichever form the stored key has.
            int32_t TransformAttributeOrder(uint32_t attribute)
            {
                switch (attribute)
                {
                case kBindTransformPosition:
                    return 0;
                case kBindTransformRotation:
                case kBindTransformEuler:
                    return 1;
                case kBindTransformScale:
                    return 2;
                default:
                    return 3;
                }
            }

            // Copies raw bytes, so T must be trivially copyable. Null comes back both for an empty
            // source and for a failed allocation.
            template <class T> T* CopyOut(const std::vector<T>& source, RuntimeBaseAllocator& allocator)
            {
                if (source.empty())
                    return nullptr;
                T* copy = NewArray<T>(allocator, source.size(), 4);
                if (copy != nullptr)
                    std::memcpy(static_cast<void*>(copy), source.data(), sizeof(T) * source.size());
                return copy;
            }

            // One entry for each slot of the set. Curve arrays are filled with -1, meaning the
            // clip has no curve for that slot, and the companion arrays with 0. As curve numbers
            // are int16_t, 32767 is the largest a record can hold. A kind without slots has no
            // array at all, so writers test for null.
            int16_t* MakeIndexArray(uint32_t count, int16_t fill, RuntimeBaseAllocator& allocator)
            {
                if (count == 0)
                    return nullptr;
                int16_t* array = NewArray<int16_t>(allocator, count, 2);
                if (array != nullptr)
                    std::fill(array, array + count, fill);
                return array;
            }
        } // namespace

        // A count of zero still gives a set, just without a clip array. If the array cannot be
        // allocated the set is released again, so the caller sees either a complete object or
        // null.
        AnimationSet* CreateClipBindingArray(uint32_t count, RuntimeBaseAllocator& allocator)
        {
            AnimationSet* set = New<AnimationSet>(allocator, 8);
            if (set == nullptr)
                return nullptr;
            set->clipCount = count;
            if (count != 0)
            {
                set->clips = NewArray<AnimationSetClip>(allocator, count, 8);
                if (set->clips == nullptr)
                {
                    Delete(set, allocator);
                    return nullptr;
                }
            }
            return set;
        }

        // Accepts null and sets without a clip array. The curve arrays of records that were never
        // filled must be null for this to work. The clip pointer and the reference mapping in each
        // record belong to the clip and are left alone.
        void DestroyClipBindingArray(AnimationSet* set, RuntimeBaseAllocator& allocator)
        {
            if (set == nullptr)
                return;
            for (uint32_t i = 0; set->clips != nullptr && i < set->clipCount; ++i)
            {
                AnimationSetClip& c = set->clips[i];
                for (int16_t* array : {c.positionCurves, c.quaternionCurves, c.eulerCurves, c.eulerOrders,
                                       c.scaleCurves, c.floatCurves, c.discreteCurves, c.discreteIsPPtr})
                    memory::DeallocateIfNotNull(array, allocator);
            }
            memory::DeallocateIfNotNull(set->clips, allocator);
            DestroyValueArrayConstant(set->valueConstant, allocator);
            Delete(set, allocator);
        }

        // The order of a set's bindings: animated first, transforms first, then by attribute
        // and path (transforms) or by type, reference flag, custom type, path, script and
        // attribute.
        bool BindingSortsBefore(const std::pair<GenericBinding, BindingInfo*>& x,
                                const std::pair<GenericBinding, BindingInfo*>& y)
        {
            const GenericBinding& a = x.first;
            const GenericBinding& b = y.first;
            // State outranks everything else, and only transform bindings can end up constant. The
            // order is thus animated transforms, then all other bindings, then constant
            // transforms.
            if (x.second->state != y.second->state)
                return x.second->state > y.second->state;
            const bool ta = GenericAnimationBindingCache::IsTransformBinding(a);
            const bool tb = GenericAnimationBindingCache::IsTransformBinding(b);
            if (ta != tb)
                return ta;
            if (ta)
            {
                const int32_t oa = TransformAttributeOrder(a.attribute), ob = TransformAttributeOrder(b.attribute);
                if (oa != ob)
                    return oa < ob;
                // Path is enough as the last key for the known attributes: the map has already
                // merged equal bindings, so a path occurs once per attribute rank.
                return a.path < b.path;
            }
            if (a.typeID != b.typeID)
                return a.typeID < b.typeID;
            if (a.isPPtrCurve != b.isPPtrCurve)
                return a.isPPtrCurve < b.isPPtrCurve;
            if (a.customType != b.customType)
                return a.customType < b.customType;
            if (a.path != b.path)
                return a.path < b.path;
            if (a.script != b.script)
                return a.script < b.script;
            const uint32_t aa = a.attribute == kBindTransformEuler ? 2u : a.attribute;
            const uint32_t ab = b.attribute == kBindTransformEuler ? 2u : b.attribute;
            return aa < ab;
        }

        // Clips may be null or have no built muscle clip. They keep their place in the set with an
        // otherwise unfilled record, so record i always belongs to clips[i]. Returns null when the
        // set or the result object cannot be allocated.
        AnimationSetBindings* CreateAnimationSetBindings(const AnimationClip* const* clips, size_t count,
                                                         RuntimeBaseAllocator& allocator)
        {
            AnimationSet* set = CreateClipBindingArray(uint32_t(count), allocator);
            if (set == nullptr)
                return nullptr;
            set->fixedCount = 4;
            // Indices of the clips that have built data. The later passes visit just these and can
            // use the muscle clip without testing it again.
            std::vector<size_t> taking;
            for (size_t i = 0; i < count; ++i)
            {
                set->clips[i].clip = clips[i];
                const ClipMuscleConstant* constant = clips[i] != nullptr ? clips[i]->GetBuiltMuscleClip() : nullptr;
                if (constant == nullptr)
                    continue;
                taking.push_back(i);
                const auto& mapping = clips[i]->GetBindingConstant().pptrCurveMapping;
                // Points into the clip's own vector. The set does not own it, and it goes stale if
                // the clip is destroyed or that vector is rebuilt.
                set->clips[i].pptrCurveMapping = mapping.empty() ? nullptr : mapping.data();
                // A single entry other than -1 in any one clip turns the flag on for the whole
                // set.
                for (int k = 0; k < 14; ++k)
                    set->hasRootMotionCurves = set->hasRootMotionCurves || constant->m_IndexArray[k] != -1;
            }

            // Collect and classify: a transform value stays constant only when every clip
            // that animates it does so with a constant curve of the same value.
            BindingMap bindings;
            for (size_t i : taking)
            {
                const ClipMuscleConstant& constant = *clips[i]->GetBuiltMuscleClip();
                const Clip& clip = *constant.m_Clip;
                // Curves are numbered through the streamed, then the dense, then the constant
                // part, so this is the number of the first constant curve. With 6 streamed and 2
                // dense curves it is 8, and curve 11 reads the constant data at offset 3.
                const uint32_t first = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
                const float* constants = clip.m_ConstantClip.data.Get();
                uint32_t c = 0;
                for (const GenericBinding& b : clips[i]->GetBindingConstant().genericBindings)
                {
                    // Creates the entry in state kNotSeen the first time. The key kept is that of
                    // the first clip with the binding, so where clips mix rotation forms, the
                    // first one's form stands for the set.
                    BindingInfo& info = bindings[b];
                    const uint32_t occupied = SetCurveOccupancy(b);
                    // The test against first has to come before the subtraction, which is unsigned
                    // and would wrap for a streamed or dense curve. The last test keeps the whole
                    // value inside the constant data: at offset 3 a value of width 3 needs a size
                    // of at least 6.
                    if (c >= first && GenericAnimationBindingCache::IsTransformBinding(b) &&
                        c - first + occupied <= clip.m_ConstantClip.dataSize)
                    {
                        const float* values = constants + (c - first);
                        if (info.state == kNotSeen)
                        {
                            info.state = kConstantSoFar;
                            std::copy(values, values + occupied, info.values);
                        }
                        else if (info.state == kConstantSoFar)
                        {
                            // Compares with the first clip's value, not the previous clip's, so
                            // small differences cannot add up across clips. Against 1.0, a value
                            // of 1.0000005 still counts as the same, while 1.00001 makes the
                            // binding animated.
                            for (uint32_t k = 0; k < occupied; ++k)
                                if (std::fabs(values[k] - info.values[k]) > 1e-6f)
                                    info.state = kAnimated;
                        }
                    }
                    else
                        info.state = kAnimated;
                    // Steps on for every binding, whatever its kind or state; leaving one out
                    // would shift the curve numbers of all that follow.
                    c += occupied;
                }
            }

            // Holds copies of the keys but pointers to the map's own infos, so slots assigned
            // through this list are what the lookups by key find later. Map nodes do not move, and
            // nothing is erased while the pointers are in use.
            std::vector<std::pair<GenericBinding, BindingInfo*>> sorted;
            sorted.reserve(bindings.size());
            for (auto& entry : bindings)
                sorted.emplace_back(entry.first, &entry.second);
            // The map's iteration order is unspecified. Sorting makes the slot numbers follow from
            // the bindings themselves.
            std::sort(sorted.begin(), sorted.end(),
                      [](const auto& x, const auto& y) { return BindingSortsBefore(x, y); });

            // Slots.
            uint32_t positions = 0, rotations = 0, scales = 0, floats = 0, ints = 0, pptrs = 0;
            // Every kind counts from zero on its own: two positions followed by one rotation get
            // position slots 0 and 1 and rotation slot 0.
            for (auto& [binding, info] : sorted)
            {
                if (GenericAnimationBindingCache::IsTransformBinding(binding))
                {
                    switch (binding.attribute)
                    {
                    case kBindTransformPosition:
                        info->kind = kPositionType;
                        info->index = int32_t(positions++);
                        break;
                    case kBindTransformRotation:
                    case kBindTransformEuler:
                        info->kind = kQuaternionType;
                        info->index = int32_t(rotations++);
                        break;
                    case kBindTransformScale:
                        info->kind = kScaleType;
                        info->index = int32_t(scales++);
                        break;
                    default:
                        break;
                    }
                }
                else if (binding.isIntCurve)
                {
                    info->kind = kInt32Type;
                    info->index = int32_t(ints++);
                }
                else if (!binding.isPPtrCurve)
                {
                    // Muscle bindings get no slot. Their index stays -1, yet their curves still
                    // count when a clip's curves are walked.
                    if (!GenericAnimationBindingCache::IsMuscleBinding(binding))
                    {
                        info->kind = kFloatType;
                        info->index = int32_t(floats++);
                    }
                }
            }
            // Object references share the discrete slots with the integers and come after them, so
            // they need the final integer count and a pass of their own. With 3 integers the first
            // reference gets slot 3 and the next slot 4.
            for (auto& [binding, info] : sorted)
                if (binding.isPPtrCurve && !GenericAnimationBindingCache::IsTransformBinding(binding) &&
                    !binding.isIntCurve)
                {
                    info->kind = kInt32Type;
                    info->index = int32_t(ints + pptrs++);
                }
            set->positionCount = positions;
            set->rotationCount = rotations;
            set->scaleCount = scales;
            set->floatCount = floats;
            set->intCount = ints;
            set->pptrCount = pptrs;

            // Gather.
            std::vector<TransformBindingKey> transforms;
            std::vector<float> constantValues;
            std::vector<GenericBinding> floatBindings, intBindings, pptrBindings;
            // Length of the leading run of animated transforms. The sort puts these ahead of the
            // constant ones, so the size of the list after the last animated push is also their
            // number.
            uint64_t animatedTransforms = 0;
            for (auto& [binding, info] : sorted)
            {
                if (GenericAnimationBindingCache::IsTransformBinding(binding))
                {
                    // The values of constant transforms are packed without gaps in the order of
                    // this list. A reader starts at the first entry past the animated ones and
                    // moves on by each binding's width.
                    transforms.push_back(TransformBindingKey{binding.path, binding.attribute});
                    if (info->state == kAnimated)
                        animatedTransforms = transforms.size();
                    else if (info->state == kConstantSoFar)
                        constantValues.insert(constantValues.end(), info->values,
                                              info->values + SetCurveOccupancy(binding));
                }
                else if (binding.isPPtrCurve)
                    pptrBindings.push_back(binding);
                else if (binding.isIntCurve)
                    intBindings.push_back(binding);
                else if (!GenericAnimationBindingCache::IsMuscleBinding(binding))
                    floatBindings.push_back(binding);
            }

            // Clip records.
            for (size_t i : taking)
            {
                // The arrays are sized by the set's slot counts, not the clip's, so a slot number
                // means the same property in every record.
                AnimationSetClip& record = set->clips[i];
                const ClipMuscleConstant& constant = *clips[i]->GetBuiltMuscleClip();
                record.positionCurves = MakeIndexArray(positions, -1, allocator);
                record.quaternionCurves = MakeIndexArray(rotations, -1, allocator);
                record.eulerCurves = MakeIndexArray(rotations, -1, allocator);
                record.eulerOrders = MakeIndexArray(rotations, 0, allocator);
                record.scaleCurves = MakeIndexArray(scales, -1, allocator);
                record.floatCurves = MakeIndexArray(floats, -1, allocator);
                record.discreteCurves = MakeIndexArray(ints + pptrs, -1, allocator);
                record.discreteIsPPtr = MakeIndexArray(ints + pptrs, 0, allocator);
                uint32_t c = 0, lastAnimated = 0;
                for (const GenericBinding& b : clips[i]->GetBindingConstant().genericBindings)
                {
                    // Cannot miss: the collecting pass entered every binding of these same clips.
                    auto found = bindings.find(b);
                    const BindingInfo& info = found->second;
                    const int16_t curve = int16_t(c);
                    // A value constant in every clip is not sampled (the clip's record stops
                    // before it): evaluation takes it from the defaults, which hold the constant.
                    if (info.index >= 0 && info.state != kConstantSoFar)
                    {
                        const uint32_t index = uint32_t(info.index);
                        switch (info.kind)
                        {
                        case kFloatType:
                            if (record.floatCurves != nullptr)
                                record.floatCurves[index] = curve;
                            break;
                        case kInt32Type:
                            if (record.discreteCurves != nullptr)
                            {
                                record.discreteCurves[index] = curve;
                                record.discreteIsPPtr[index] = b.isPPtrCurve ? 1 : 0;
                            }
                            break;
                        case kPositionType:
                            if (record.positionCurves != nullptr)
                                record.positionCurves[index] = curve;
                            break;
                        case kQuaternionType:
                            // Goes by this clip's own binding, not the key stored in the map. Both
                            // arrays are indexed by the shared rotation slot, so one clip can
                            // supply a quaternion and another Euler angles for the same transform.
                            if (b.attribute == kBindTransformRotation && record.quaternionCurves != nullptr)
                                record.quaternionCurves[index] = curve;
                            else if (b.attribute == kBindTransformEuler && record.eulerCurves != nullptr)
                            {
                                record.eulerCurves[index] = curve;
                                record.eulerOrders[index] = int16_t(b.customType);
                            }
                            break;
                        case kScaleType:
                            if (record.scaleCurves != nullptr)
                                record.scaleCurves[index] = curve;
                            break;
                        default:
                            break;
                        }
                    }
                    c += SetCurveOccupancy(b);
                    // Taken after the step, so it is one past the binding's last curve. If an
                    // animated binding of width 3 starts at curve 0, a float sits at 3 and a
                    // constant binding starts at 4, the result is 4.
                    if (info.state == kAnimated)
                        lastAnimated = c;
                }
                int32_t total = int32_t(lastAnimated);
                // Curves reached through the built-in index table have no slot here but must still
                // be counted. An entry of 9 raises the total to at least 10, and an entry of -1
                // adds nothing.
                for (int k = 0; k < kBuiltinBindingCount; ++k)
                    total = std::max(total, constant.m_IndexArray[k] + 1);
                record.totalCurveCount = total;
            }

            // Value constant: floats, integers, object references, transforms.
            const uint32_t entries = floats + ints + pptrs + uint32_t(transforms.size());
            set->valueConstant = CreateValueArrayConstantOfKind(1, entries, allocator);
            if (set->valueConstant != nullptr && entries != 0)
            {
                ValueConstant* v = set->valueConstant->m_ValueArray.Get();
                uint32_t n = 0;
                // The position in each list equals the slot number, since lists and slots were
                // both filled in sorted order. These entries carry the attribute as their ID,
                // whereas transform entries carry the path.
                for (uint32_t i = 0; i < floatBindings.size(); ++i)
                    v[n++] = ValueConstant{floatBindings[i].attribute, kFloatType, i};
                for (uint32_t i = 0; i < intBindings.size(); ++i)
                    v[n++] = ValueConstant{intBindings[i].attribute, kInt32Type, i};
                // Offset by the integer count, to agree with the slots given to references above.
                for (uint32_t j = 0; j < pptrBindings.size(); ++j)
                    v[n++] = ValueConstant{pptrBindings[j].attribute, kInt32Type, ints + j};
                // Counts the transform slots again per kind. The list has the order used for
                // numbering, so the results agree with the indices in the clip records.
                uint32_t p = 0, r = 0, s = 0;
                for (const TransformBindingKey& key : transforms)
                {
                    ValueConstant& entry = v[n++];
                    entry.m_ID = key.path;
                    if (key.attribute == kBindTransformPosition)
                    {
                        entry.m_Type = kPositionType;
                        entry.m_Index = p++;
                    }
                    else if (IsRotationForm(key.attribute))
                    {
                        entry.m_Type = kQuaternionType;
                        entry.m_Index = r++;
                    }
                    else if (key.attribute == kBindTransformScale)
                    {
                        entry.m_Type = kScaleType;
                        entry.m_Index = s++;
                    }
                }
            }
            const char* gravity = "GravityWeight";
            // Value entries are found by the CRC of the name. What is stored is the entry's index
            // within its kind, not its position in the value array, and -1 if no clip of the set
            // has such a value.
            const int32_t gravityEntry =
                FindValueIndex(set->valueConstant, CRC32::Compute(gravity, std::strlen(gravity)));
            set->gravityWeightIndex =
                gravityEntry >= 0 ? int32_t(set->valueConstant->m_ValueArray[uint32_t(gravityEntry)].m_Index) : -1;

            // Allocated before any list is copied, so on failure the set is the only thing to
            // release.
            AnimationSetBindings* result = New<AnimationSetBindings>(allocator, 8);
            if (result == nullptr)
            {
                DestroyClipBindingArray(set, allocator);
                return nullptr;
            }
            result->floatBindingCount = floatBindings.size();
            result->floatBindings = CopyOut(floatBindings, allocator);
            result->intBindingCount = intBindings.size();
            result->intBindings = CopyOut(intBindings, allocator);
            result->pptrBindingCount = pptrBindings.size();
            result->pptrBindings = CopyOut(pptrBindings, allocator);
            result->animatedTransformCount = animatedTransforms;
            result->transformBindingCount = transforms.size();
            result->transformBindings = CopyOut(transforms, allocator);
            result->constantValueCount = constantValues.size();
            result->constantValues = CopyOut(constantValues, allocator);
            // The result owns the set from here on, and FreeAnimationSetBindings releases both.
            result->animationSet = set;
            return result;
        }

        // Turns object IDs into clip pointers and keeps their order, so record i belongs to
        // clipIDs[i]. An ID that yields no clip leaves a null, which takes up a place but adds no
        // bindings.
        AnimationSetBindings* CreateAnimationSetBindingsFromClipRefs(const std::vector<int32_t>& clipIDs,
                                                                     RuntimeBaseAllocator& allocator)
        {
            std::vector<const AnimationClip*> clips(clipIDs.size(), nullptr);
            for (size_t i = 0; i < clipIDs.size(); ++i)
                clips[i] = PPtr<AnimationClip>(clipIDs[i]).Dereference();
            return CreateAnimationSetBindings(clips.data(), clips.size(), allocator);
        }

        // Accepts null. The allocator must be the one the bindings were created with. The outer
        // object goes last because the pointers to everything else are read from it.
        void FreeAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator)
        {
            if (bindings == nullptr)
                return;
            memory::DeallocateIfNotNull(bindings->floatBindings, allocator);
            memory::DeallocateIfNotNull(bindings->pptrBindings, allocator);
            memory::DeallocateIfNotNull(bindings->intBindings, allocator);
            memory::DeallocateIfNotNull(bindings->transformBindings, allocator);
            memory::DeallocateIfNotNull(bindings->constantValues, allocator);
            DestroyClipBindingArray(bindings->animationSet, allocator);
            Delete(bindings, allocator);
        }
    } // namespace animation
} // namespace ravelon
