/*
 * Implements the native calls behind the script's game center platform and leaderboard classes. A
 * typical request holds the managed callback with a strong handle, asks the backend, and queues
 * the answer from the backend's completion, so that it reaches the script where the queue is
 * flushed, in PostLateUpdate. Lists with pictures are sent first, then each picture as it arrives,
 * and the trigger that ends the request follows the last one. The sign-in view, the local player's
 * picture and the banner switch are shared by all requests. InstallGameCenter has to run first, as
 * it connects both the calls and the flushing step.
 */
#include "PlatformDependent/iPhonePlayer/GameCenterScriptBindings.h"

#include "Modules/GameCenter/AchievementProgressCache.h"
#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/GameCenterScriptingClasses.h"
#include "Modules/ImageConversion/ImageConversion.h"
#include "PlatformDependent/iPhonePlayer/GameCenterScreens.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
    constexpr const char* kPlatformClass = "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform";

    // Calls the static method `method` of the managed platform class now (found by name at
    // every call, as the table's method slots are not read). Main thread.
    void InvokeGameCenterCallback(const char* method, int argumentCount,
                                  const std::function<void(ScriptingArguments&)>& fill)
    {
        // The argument count is part of the lookup, so `argumentCount` has to agree with the
        // managed method's parameters and with the number of values that `fill` adds.
        ScriptingClassPtr klass = GetGameCenterScriptingClasses().gameCenterPlatform;
        ScriptingMethodPtr m =
            klass != nullptr ? ScriptingClassFindMethodByName(klass, method, argumentCount) : nullptr;
        // Kept in a local, so that the text behind c_str() lives until Invoke has returned.
        std::string name = std::string(kPlatformClass) + "::" + method;
        ModuleMethodInvocation call(m, name.c_str());
        fill(call.Arguments());
        call.Invoke();
    }

    // The same call, delivered from the queue on a later frame.
    void QueueGameCenterCallback(const char* method, int argumentCount, std::function<void(ScriptingArguments&)> fill)
    {
        // `method` is captured as a bare pointer and read at the flush, so it has to be a literal
        // or other text that outlives the queue. `fill` runs at the flush too: what it captures
        // must be held by value or shared, not by reference to the caller's locals.
        gamecenter::QueueCallback([method, argumentCount, fill = std::move(fill)]
                                  { InvokeGameCenterCallback(method, argumentCount, fill); });
    }

    // Keeps a managed callback object alive until its result has been delivered.
    std::shared_ptr<ScriptingGCHandle> Hold(ScriptingObjectPtr object)
    {
        // Shared, because completions are copied from lambda to lambda. All copies refer to this
        // one handle, which goes away with the last of them.
        auto handle = std::make_shared<ScriptingGCHandle>();
        handle->AcquireStrong(object);
        return handle;
    }

    ScriptingStringPtr NewString(const std::string& s)
    {
        return ScriptingStringNewLength(s.data(), s.size());
    }

    // A date as the service's own log lines print it ("2027-01-03 22:48:26 +0000").
    std::string DateText(int32_t secondsSince1970)
    {
        // The time is broken down as UTC, which is what makes the fixed "+0000" in the format
        // true. An input of 0 gives "1970-01-01 00:00:00 +0000".
        const std::time_t t = std::time_t(secondsSince1970);
        std::tm utc{};
        gmtime_r(&t, &utc);
        // The text takes 25 characters and its end mark, which fits: 32-bit seconds reach only
        // from 1901 to 2038, so the year has four digits.
        char text[32];
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &utc);
        return text;
    }

    std::string Utf8(ScriptingStringPtr s)
    {
        // A null string and an empty one both become "" here. A name whose absence matters has to
        // go through OptionalUtf8 instead.
        return s != nullptr ? std::string(ScriptingStringToCoreString(s).c_str()) : std::string();
    }

    // A null managed string stays absent: the service must not take it for an empty name.
    std::optional<std::string> OptionalUtf8(ScriptingStringPtr s)
    {
        if (s == nullptr)
            return std::nullopt;
        return Utf8(s);
    }

    // Each element of a string array as OptionalUtf8 reads it; an empty list for no array.
    std::vector<std::optional<std::string>> OptionalUtf8List(ScriptingArrayPtr strings)
    {
        std::vector<std::optional<std::string>> list;
        // The elements are references, hence the stride of one pointer. A null element keeps its
        // place as an absent entry, so the list is as long as the array.
        const int32_t n = strings != nullptr ? ScriptingArrayLength(strings) : 0;
        for (int32_t i = 0; i < n; ++i)
            list.push_back(OptionalUtf8(
                *static_cast<ScriptingStringPtr*>(ScriptingArrayElementPtr(strings, i, int32_t(sizeof(void*))))));
        return list;
    }

    // The records of the managed side, field for field.
    struct GcUserProfileData
    {
        // The managed side reads these records as raw memory, so the order and width of the fields
        // are a contract. Flags are int32_t and not bool for that reason, and a field changed here
        // needs the same change there.
        ScriptingStringPtr userName;
        ScriptingStringPtr userID;
        int32_t isFriend;
        ScriptingObjectPtr image;
    };

    // The 64-bit score travels as two halves, the low one unsigned and the high one signed, so
    // that the high half carries the sign. FillScore does the split.
    struct GcScoreData
    {
        ScriptingStringPtr category;
        uint32_t valueLow;
        int32_t valueHigh;
        int32_t date;
        ScriptingStringPtr formattedValue;
        ScriptingStringPtr playerID;
        int32_t rank;
    };

    struct GcAchievementData
    {
        ScriptingStringPtr identifier;
        double percentCompleted;
        int32_t completed;
        int32_t hidden;
        int32_t lastReportedDate;
    };

    struct GcAchievementDescriptionData
    {
        ScriptingStringPtr identifier;
        ScriptingStringPtr title;
        // Null when the description is sent; the picture follows on its own through
        // SetAchievementDescriptionImage, under the same index.
        ScriptingObjectPtr image;
        ScriptingStringPtr achievedDescription;
        ScriptingStringPtr unachievedDescription;
        int32_t hidden;
        int32_t points;
    };

    // ---- pictures --------------------------------------------------------------------------

    ScriptingObjectPtr NewTexture(int32_t width, int32_t height, const std::vector<uint8_t>* png)
    {
        Texture2D* texture = CreateObjectFromCode<Texture2D>(kMemBaseObject);
        texture->Reset();
        // The picture is decoded only if the texture could be set up and there are bytes to
        // decode. Either way the object is then woken and wrapped, so the caller gets a texture
        // object even when no picture was loaded.
        if (texture->InitTexture(width, height, kTexFormatARGB32, kTextureCreationNone, 1, 1) && png != nullptr &&
            !png->empty())
            LoadImageAndUpload(*texture, png->data(), png->size(), 0, false);
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return Scripting::GetManagedWrapperForObject(texture);
    }

    // A 76 x 76 texture without pixels: the picture of a player who has none.
    ScriptingObjectPtr CreateGameCenterPlaceholderTexture()
    {
        return NewTexture(76, 76, nullptr);
    }

    // A picture that arrived with an error still counts when it came with an image; an error
    // without one gives the placeholder.
    ScriptingObjectPtr GameCenterImageToTexture(const gamecenter::ServiceImage& image)
    {
        // An answer that did not fail but carries no bytes passes this test and becomes a texture
        // without pixels, of the size the answer states.
        if (image.failed && image.png.empty())
            return CreateGameCenterPlaceholderTexture();
        return NewTexture(image.width, image.height, &image.png);
    }

    // ---- the local player ------------------------------------------------------------------

    // The local player's picture (a strong handle), the sign-in view while it shows, and the
    // service screen on show. Main thread.
    ScriptingGCHandle g_LocalPlayerImage;
    // Tells a step that follows the sign-in view from one that never showed it: only in the first
    // case is there a view to dismiss and a focus to give back.
    bool g_PresentedSignInView = false;

    std::unique_ptr<iphone::GameServicesViewController> g_SignInView;

    void DeliverAuthentication(bool ok, const std::string& error)
    {
        // Two arguments go out in both cases, as the lookup asks for a method with two. On success
        // the second is a null string, on failure the error text.
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", 2,
                                 [ok, error](ScriptingArguments& a)
                                 {
                                     a.AddInt(ok ? 1 : 0);
                                     if (ok)
                                         a.AddStringObject(nullptr);
                                     else
                                         a.AddString(error.c_str());
                                 });
    }

    // One call of the service's sign-in handler, on the main thread.
    void OnSignInStep(const gamecenter::SignInStep& step)
    {
        // This step brings no answer for the script. The outcome comes with a later step, which
        // takes the view down first.
        if (step.showsSignInView)
        {
            g_SignInView = std::make_unique<iphone::GameServicesViewController>();
            iphone::PresentGameServicesView(*g_SignInView);
            g_PresentedSignInView = true;
            return;
        }
        if (g_PresentedSignInView)
        {
            // Any step without a view ends the sign-in view, whether the player signed in or not,
            // before the result is passed on.
            iphone::DismissGameServicesView(g_SignInView);
            SetApplicationFocus(true);
            g_PresentedSignInView = false;
        }
        if (!step.authenticated)
        {
            gamecenter::QueueCallback([error = step.error] { DeliverAuthentication(false, error); });
            return;
        }
        // Success is told once the player's photo has arrived, with or without a picture.
        gamecenter::Backend().LoadPhoto(gamecenter::Backend().LocalPlayer().playerID,
                                        [](gamecenter::ServiceImage photo)
                                        {
                                            gamecenter::QueueCallback(
                                                [photo]
                                                {
                                                    // Stored before success is told, so that a script
                                                    // asking for the user image inside its callback gets
                                                    // this picture and not the placeholder.
                                                    g_LocalPlayerImage.AcquireStrong(GameCenterImageToTexture(photo));
                                                    DeliverAuthentication(true, std::string());
                                                });
                                        });
    }

    void GameCenterPlatform_Authenticate()
    {
        gamecenter::GameCenterBackend& backend = gamecenter::Backend();
        // No service, or a player already signed in: the answer comes at once.
        if (!backend.IsSupported())
            return DeliverAuthentication(false, "GameCenter is not supported");
        // Like the refusal above, this answer does not use the queue: the managed wrapper runs
        // before Authenticate returns to the script. No photo is loaded on this path either.
        if (backend.IsAuthenticated())
            return DeliverAuthentication(true, std::string());
        // The handler can be called several times for one request, first to show the view and then
        // with the outcome, so each call is queued as a step of its own.
        backend.Authenticate([](gamecenter::SignInStep step)
                             { gamecenter::QueueCallback([step] { OnSignInStep(step); }); });
    }

    int32_t GameCenterPlatform_GetAuthenticated()
    {
        // Support is asked first, so without a service the answer is 0 and the sign-in state is
        // not consulted.
        return gamecenter::Backend().IsSupported() && gamecenter::Backend().IsAuthenticated() ? 1 : 0;
    }

    ScriptingStringPtr GameCenterPlatform_Internal_UserName()
    {
        return NewString(gamecenter::Backend().LocalPlayer().alias);
    }

    ScriptingStringPtr GameCenterPlatform_Internal_UserID()
    {
        return NewString(gamecenter::Backend().LocalPlayer().playerID);
    }

    int32_t GameCenterPlatform_GetIsUnderage()
    {
        return gamecenter::Backend().IsSupported() && gamecenter::Backend().IsUnderage() ? 1 : 0;
    }

    ScriptingObjectPtr GameCenterPlatform_GetUserImage()
    {
        if (GameCenterPlatform_GetAuthenticated() != 0 && g_LocalPlayerImage.HasTarget())
            return g_LocalPlayerImage.Resolve();
        // Reached when nobody is signed in or no picture is held. The placeholder takes the handle
        // over from an earlier picture. Without a signed-in player each call makes a new texture;
        // with one, later calls return the texture held here.
        g_LocalPlayerImage.AcquireStrong(CreateGameCenterPlaceholderTexture());
        return g_LocalPlayerImage.Resolve();
    }

    // ---- friends and other players ---------------------------------------------------------

    // Sends one list of players ("ClearFriends"/"SetFriends"/"SetFriendImage" or the users'
    // three), then asks for every photo; `finished` is queued once the last photo of this
    // list has arrived (at once for an empty list). Each list counts its own photos.
    void ProcessUsers(const std::vector<gamecenter::PlayerRecord>& players, bool friends,
                      std::function<void()> finished)
    {
        const int32_t n = int32_t(players.size());
        InvokeGameCenterCallback(friends ? "ClearFriends" : "ClearUsers", 1,
                                 [n](ScriptingArguments& a) { a.AddInt(n); });
        for (int32_t i = 0; i < n; ++i)
        {
            // The player goes out with the placeholder at once, so the entry has a picture from
            // the start. The real one follows later and finds the entry by the same index.
            GcUserProfileData data{NewString(players[i].alias), NewString(players[i].playerID),
                                   players[i].isFriend ? 1 : 0, CreateGameCenterPlaceholderTexture()};
            InvokeGameCenterCallback(friends ? "SetFriends" : "SetUser", 2,
                                     [&data, i](ScriptingArguments& a)
                                     {
                                         a.AddStruct(&data);
                                         a.AddInt(i);
                                     });
        }
        if (n == 0)
        {
            // Without players no photo is requested, so the count further down would never run and
            // `finished` would never be queued.
            gamecenter::QueueCallback(std::move(finished));
            return;
        }
        // A plain integer will do, because it is raised only inside queued lambdas, which run one
        // after another at the flush. It is shared because it has to outlive this call.
        auto delivered = std::make_shared<int32_t>(0);
        for (int32_t i = 0; i < n; ++i)
            gamecenter::Backend().LoadPhoto(players[i].playerID,
                                            [friends, i, n, delivered, finished](gamecenter::ServiceImage photo)
                                            {
                                                gamecenter::QueueCallback(
                                                    [friends, i, n, delivered, finished, photo]
                                                    {
                                                        ScriptingObjectPtr texture = GameCenterImageToTexture(photo);
                                                        InvokeGameCenterCallback(
                                                            friends ? "SetFriendImage" : "SetUserImage", 2,
                                                            [texture, i](ScriptingArguments& a)
                                                            {
                                                                a.AddObject(texture);
                                                                a.AddInt(i);
                                                            });
                                                        // Photos may arrive in any order, so the count and
                                                        // not the index tells the last one. With n = 3 and
                                                        // arrivals 2, 0, 1, the arrival of 1 raises it to 3
                                                        // and queues `finished`. A failed photo counts as
                                                        // well; otherwise the trigger would never come.
                                                        if (++*delivered == n)
                                                            gamecenter::QueueCallback(finished);
                                                    });
                                            });
    }

    void GameCenterPlatform_LoadFriends(ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        gamecenter::Backend().LoadFriends(
            [held](std::vector<gamecenter::PlayerRecord> friends)
            {
                gamecenter::QueueCallback(
                    [held, friends]
                    {
                        ProcessUsers(friends, true,
                                     [held]
                                     {
                                         InvokeGameCenterCallback("TriggerFriendsCallbackWrapper", 2,
                                                                  [held](ScriptingArguments& a)
                                                                  {
                                                                      a.AddObject(held->Resolve());
                                                                      // The answer is a bare list without an error, so the
                                                                      // flag is a fixed 1, also for an empty list.
                                                                      a.AddInt(1);
                                                                  });
                                     });
                    });
            });
    }

    // A looked-up player is a friend when the local player's friend list holds its identifier
    // (compared byte for byte); the lookup itself does not say.
    void MarkFriendsAndProcessUsers(std::vector<gamecenter::PlayerRecord> players, std::function<void()> finished)
    {
        gamecenter::Backend().LoadFriends(
            [players, finished](std::vector<gamecenter::PlayerRecord> friends)
            {
                gamecenter::QueueCallback(
                    [players, finished, friends]() mutable
                    {
                        // The friends' identifiers go into a set, so that each player takes one
                        // lookup. The lambda is mutable because it writes the flags into its own
                        // copy of the players.
                        std::set<std::string> friendIDs;
                        for (const gamecenter::PlayerRecord& f : friends)
                            friendIDs.insert(f.playerID);
                        for (gamecenter::PlayerRecord& p : players)
                            p.isFriend = friendIDs.count(p.playerID) != 0;
                        ProcessUsers(players, false, finished);
                    });
            });
    }

    void GameCenterPlatform_Internal_LoadUsers(ScriptingArrayPtr ids, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        // One trigger serves three endings: no identifiers, nobody found, and the list sent with
        // all its photos. It owns the handle, so the managed callback lives as long as a copy of
        // the trigger does.
        auto trigger = [held]
        {
            InvokeGameCenterCallback("TriggerUsersCallbackWrapper", 1,
                                     [held](ScriptingArguments& a) { a.AddObject(held->Resolve()); });
        };
        std::vector<std::optional<std::string>> wanted = OptionalUtf8List(ids);
        // No identifiers: the trigger comes at once, without a user list.
        if (wanted.empty())
        {
            gamecenter::QueueCallback(trigger);
            return;
        }
        gamecenter::Backend().LoadPlayers(wanted,
                                          [trigger](std::vector<gamecenter::PlayerRecord> players)
                                          {
                                              gamecenter::QueueCallback(
                                                  [trigger, players]
                                                  {
                                                      // A failed lookup: the trigger without a list.
                                                      if (players.empty())
                                                          return trigger();
                                                      // Nothing has been sent to the script yet. The
                                                      // friend list is fetched first, then the users go
                                                      // out with their flags, then their photos, and the
                                                      // trigger ends it.
                                                      MarkFriendsAndProcessUsers(players, trigger);
                                                  });
                                          });
    }

    // ---- achievements ----------------------------------------------------------------------

    void GameCenterPlatform_InternalLoadAchievementDescriptions(ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        gamecenter::Backend().LoadAchievementDescriptions(
            [held](gamecenter::ServiceAnswer<gamecenter::AchievementDescriptionRecord> answer)
            {
                gamecenter::QueueCallback(
                    [held, answer]
                    {
                        auto trigger = [held]
                        {
                            InvokeGameCenterCallback("TriggerAchievementDescriptionCallback", 1,
                                                     [held](ScriptingArguments& a) { a.AddObject(held->Resolve()); });
                        };
                        // A failed load still answers: an empty list, then the trigger.
                        if (answer.error)
                        {
                            LogString(("Failed to load achievement descriptions " + *answer.error).c_str());
                            QueueGameCenterCallback("ClearAchievementDescriptions", 1,
                                                    [](ScriptingArguments& a) { a.AddInt(0); });
                            gamecenter::QueueCallback(trigger);
                            return;
                        }
                        // Refers into the answer this lambda owns. The image completions below may
                        // run after it is gone, so they capture the index, the count and the
                        // trigger but not the list.
                        const std::vector<gamecenter::AchievementDescriptionRecord>& list = answer.records;
                        const int32_t n = int32_t(list.size());
                        InvokeGameCenterCallback("ClearAchievementDescriptions", 1,
                                                 [n](ScriptingArguments& a) { a.AddInt(n); });
                        // An empty list starts no image load, so nothing further down would queue
                        // the trigger.
                        if (n == 0)
                            return gamecenter::QueueCallback(trigger);
                        for (int32_t i = 0; i < n; ++i)
                        {
                            const gamecenter::AchievementDescriptionRecord& d = list[size_t(i)];
                            // Lives on the stack and is passed by address. That works because
                            // InvokeGameCenterCallback makes the managed call before it returns; a
                            // queued call would read the record after its end.
                            GcAchievementDescriptionData data{NewString(d.identifier),
                                                              NewString(d.title),
                                                              nullptr,
                                                              NewString(d.achievedDescription),
                                                              NewString(d.unachievedDescription),
                                                              d.hidden ? 1 : 0,
                                                              d.points};
                            InvokeGameCenterCallback("SetAchievementDescription", 2,
                                                     [&data, i](ScriptingArguments& a)
                                                     {
                                                         a.AddStruct(&data);
                                                         a.AddInt(i);
                                                     });
                        }
                        auto delivered = std::make_shared<int32_t>(0);
                        for (int32_t i = 0; i < n; ++i)
                            gamecenter::Backend().LoadAchievementImage(
                                list[size_t(i)].identifier,
                                [i, n, delivered, trigger](gamecenter::ServiceImage image)
                                {
                                    gamecenter::QueueCallback(
                                        [i, n, delivered, trigger, image]
                                        {
                                            // A failed image sends nothing but still counts.
                                            if (!image.failed)
                                            {
                                                // Stricter than for the players' photos: an image
                                                // that came with an error is left out even if it
                                                // carries bytes, and the description keeps the null
                                                // picture it was sent with.
                                                ScriptingObjectPtr texture = GameCenterImageToTexture(image);
                                                InvokeGameCenterCallback("SetAchievementDescriptionImage", 2,
                                                                         [texture, i](ScriptingArguments& a)
                                                                         {
                                                                             a.AddObject(texture);
                                                                             a.AddInt(i);
                                                                         });
                                            }
                                            // Counted outside the test above: of two images, one
                                            // failed, the count still reaches 2 and releases the
                                            // trigger.
                                            if (++*delivered == n)
                                                gamecenter::QueueCallback(trigger);
                                        });
                                });
                    });
            });
    }

    void GameCenterPlatform_InternalLoadAchievements(ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        gamecenter::Backend().LoadAchievements(
            [held](gamecenter::ServiceAnswer<gamecenter::AchievementRecord> answer)
            {
                gamecenter::QueueCallback(
                    [held, answer]
                    {
                        const std::vector<gamecenter::AchievementRecord>& achievements = answer.records;
                        // Only a good answer replaces the cache that progress reports are compared
                        // with, so a failed load does not wipe what is known. The script is not
                        // told the error; it gets the array built from the answer's records.
                        if (answer.error)
                            LogString(("Failed to load achievements " + *answer.error).c_str());
                        else
                            gamecenter::LocalAchievementCache().Replace(achievements);
                        ScriptingClassPtr klass = GetGameCenterScriptingClasses().gcAchievementData;
                        // Without the managed class there is no element type to make an array of.
                        // The loop is then skipped and the script's callback still comes, with a
                        // null array.
                        ScriptingArrayPtr array =
                            klass != nullptr
                                ? ScriptingArrayNew(klass, int(sizeof(GcAchievementData)), int64_t(achievements.size()))
                                : nullptr;
                        for (size_t i = 0; array != nullptr && i < achievements.size(); ++i)
                        {
                            // The elements are records stored inline, so the stride is the
                            // record's size and the fields are written straight into the array.
                            auto* e = static_cast<GcAchievementData*>(
                                ScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(GcAchievementData))));
                            const gamecenter::AchievementRecord& a = achievements[i];
                            LogString(("Nr " + std::to_string(i) + ": " + a.identifier + " - " +
                                       std::to_string(a.completed ? 1 : 0) + " - " + DateText(a.lastReportedDate))
                                          .c_str());
                            // The identifier is a managed reference inside a managed array, so it
                            // is stored through ScriptingStoreRef and not by assignment. The plain
                            // numbers below are simply assigned.
                            ScriptingStoreRef(reinterpret_cast<void**>(&e->identifier), NewString(a.identifier));
                            e->percentCompleted = a.percentComplete;
                            e->completed = a.completed ? 1 : 0;
                            e->hidden = a.hidden ? 1 : 0;
                            e->lastReportedDate = a.lastReportedDate;
                        }
                        InvokeGameCenterCallback("AchievementCallbackWrapper", 2,
                                                 [held, array](ScriptingArguments& a)
                                                 {
                                                     a.AddObject(held->Resolve());
                                                     a.AddArray(array);
                                                 });
                    });
            });
    }

    // The common ending of score, progress and leaderboard requests. It only queues, so it can be
    // called straight from a backend completion as well as from a step that already runs in the
    // queue.
    void QueueWithCallbackAndResult(const char* method, const std::shared_ptr<ScriptingGCHandle>& held, bool ok)
    {
        QueueGameCenterCallback(method, 2,
                                [held, ok](ScriptingArguments& a)
                                {
                                    a.AddObject(held->Resolve());
                                    a.AddInt(ok ? 1 : 0);
                                });
    }

    // Whether the service shows its own banner when a reported achievement completes.
    bool g_ShowCompletionBanner = false;

    // Sends the report only when it raises the cached achievement (see AchievementProgressCache);
    // otherwise answers false at once, without asking the service. Main thread.
    void ReportProgressWithCache(const std::string& identifier, double progress, std::function<void(bool)> done)
    {
        // With 50 cached for an achievement, a report of 40 gets its false here and never reaches
        // the service, while a report of 75 is sent on.
        if (!gamecenter::LocalAchievementCache().Raise(identifier, progress))
            return done(false);
        gamecenter::Backend().ReportProgress(identifier, progress, g_ShowCompletionBanner, std::move(done));
    }

    void GameCenterPlatform_InternalReportProgress(ScriptingStringPtr id, double progress, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        // `done` only queues the answer. ReportProgressWithCache can therefore call it at once
        // without the script's callback running inside the script's own report call.
        std::function<void(bool)> done = [held](bool ok)
        { QueueWithCallbackAndResult("ProgressCallbackWrapper", held, ok); };
        // No achievement named: the service refuses it, and nothing is cached for it.
        std::optional<std::string> identifier = OptionalUtf8(id);
        if (!identifier)
            return gamecenter::Backend().ReportProgress(std::nullopt, progress, g_ShowCompletionBanner, done);
        if (gamecenter::LocalAchievementCache().Exists())
            return ReportProgressWithCache(*identifier, progress, done);
        // The first report loads the achievements, so that progress already made is known.
        gamecenter::Backend().LoadAchievements(
            [identifier = *identifier, progress, done](gamecenter::ServiceAnswer<gamecenter::AchievementRecord> answer)
            {
                gamecenter::QueueCallback(
                    [identifier, progress, done, answer]
                    {
                        // Without the progress made earlier there is nothing to compare with, so a
                        // failed load fails the report. No cache is created, and the next report
                        // tries the load again.
                        if (answer.error)
                            return done(false);
                        // Reports made before the cache exists each start a load of their own.
                        // Only the first to come back may fill the cache: replacing it again would
                        // lose what earlier reports have raised since.
                        gamecenter::LocalAchievementCache().CreateIfAbsent(answer.records);
                        ReportProgressWithCache(identifier, progress, done);
                    });
            });
    }

    void GameCenterPlatform_ResetAllAchievements()
    {
        gamecenter::Backend().ResetAchievements(
            [](bool ok)
            {
                QueueGameCenterCallback("TriggerResetAchievementCallback", 1,
                                        [ok](ScriptingArguments& a) { a.AddInt(ok ? 1 : 0); });
            });
    }

    void GameCenterPlatform_ShowDefaultAchievementBanner(int32_t value)
    {
        // Read when a report is sent to the service. A change therefore also reaches reports that
        // still wait for the achievements to load, but not those already sent.
        g_ShowCompletionBanner = value != 0;
    }

    // ---- the service's screens -------------------------------------------------------------

    void GameCenterPlatform_Internal_ShowAchievementsUI()
    {
        iphone::ShowGameCenterAchievements();
    }

    void GameCenterPlatform_Internal_ShowLeaderboardUI()
    {
        // No leaderboard is named, so the screen opens on the list of them and the 2 is not
        // applied.
        iphone::ShowGameCenterLeaderboard(std::nullopt, 2);
    }

    // A script's null names the leaderboard "", with the time scope given.
    void GameCenterPlatform_ShowSpecificLeaderboardUI(ScriptingStringPtr board, int32_t timeScope)
    {
        iphone::ShowGameCenterLeaderboard(Utf8(board), timeScope);
    }

    // ---- scores ----------------------------------------------------------------------------

    void FillScore(GcScoreData* e, const gamecenter::ScoreRecord& r)
    {
        ScriptingStoreRef(reinterpret_cast<void**>(&e->category), NewString(r.leaderboardIdentifier));
        // A score of 4294967301 is 0x100000005, which gives low 5 and high 1. A score of -1 gives
        // low 0xFFFFFFFF and high -1. The unsigned casts keep the shift from depending on the
        // sign.
        e->valueLow = uint32_t(uint64_t(r.value) & 0xFFFFFFFFu);
        e->valueHigh = int32_t(uint64_t(r.value) >> 32);
        e->date = r.date;
        ScriptingStoreRef(reinterpret_cast<void**>(&e->formattedValue), NewString(r.formattedValue));
        ScriptingStoreRef(reinterpret_cast<void**>(&e->playerID), NewString(r.playerID));
        e->rank = r.rank;
    }

    ScriptingArrayPtr ScoresToManaged(const std::vector<gamecenter::ScoreRecord>& scores)
    {
        // No scores still give an array, of length 0. The null result is for a managed score class
        // that was not found.
        ScriptingClassPtr klass = GetGameCenterScriptingClasses().gcScoreData;
        ScriptingArrayPtr array =
            klass != nullptr ? ScriptingArrayNew(klass, int(sizeof(GcScoreData)), int64_t(scores.size())) : nullptr;
        for (size_t i = 0; array != nullptr && i < scores.size(); ++i)
            FillScore(
                static_cast<GcScoreData*>(ScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(GcScoreData)))),
                scores[i]);
        return array;
    }

    // The service's log of a score load: its failure, or one line per score handed on.
    void LogScoreLoad(const gamecenter::ScoresAnswer& answer, const std::vector<gamecenter::ScoreRecord>& scores)
    {
        // With an error the scores are not looked at, which is why a failed leaderboard load can
        // pass an empty list.
        if (answer.error)
        {
            LogString(("Failed to load scores " + *answer.error).c_str());
            return;
        }
        for (size_t i = 0; i < scores.size(); ++i)
            LogString(("Nr " + std::to_string(i) + ": " + scores[i].playerID + " - " + scores[i].formattedValue +
                       " - " + DateText(scores[i].date))
                          .c_str());
    }

    void GameCenterPlatform_InternalReportScore(int64_t score, ScriptingStringPtr board, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        gamecenter::Backend().ReportScore(score, OptionalUtf8(board),
                                          [held](bool ok)
                                          { QueueWithCallbackAndResult("ScoreCallbackWrapper", held, ok); });
    }

    void GameCenterPlatform_InternalLoadScores(ScriptingStringPtr board, ScriptingObjectPtr callback)
    {
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        // The best score of all time, among every player.
        gamecenter::Backend().LoadScores(OptionalUtf8(board), gamecenter::ScoresQuery{},
                                         [held](gamecenter::ScoresAnswer answer)
                                         {
                                             gamecenter::QueueCallback(
                                                 [held, answer]
                                                 {
                                                     // The simple load asks for the best score only;
                                                     // a failed one answers an empty array.
                                                     std::vector<gamecenter::ScoreRecord> best;
                                                     // Picked by rank and not by position, so the order
                                                     // of the records does not matter. If several records
                                                     // carried rank 1, all of them would be handed on.
                                                     for (const gamecenter::ScoreRecord& r : answer.records)
                                                         if (r.rank == 1)
                                                             best.push_back(r);
                                                     LogScoreLoad(answer, best);
                                                     ScriptingArrayPtr array = ScoresToManaged(best);
                                                     InvokeGameCenterCallback("ScoreLoaderCallbackWrapper", 2,
                                                                              [held, array](ScriptingArguments& a)
                                                                              {
                                                                                  a.AddObject(held->Resolve());
                                                                                  a.AddArray(array);
                                                                              });
                                                 });
                                         });
    }

    // The native side of one managed GcLeaderboard's load. The completion holds the shared
    // state, so a leaderboard disposed while loading hears nothing.
    struct LeaderboardState
    {
        std::shared_ptr<ScriptingGCHandle> leaderboard;
        // DeliverLeaderboard clears it for a failed load as well as a good one, so a script that
        // polls Loading sees the end of both.
        std::atomic<bool> loading{true};
        // Set by GcLeaderboard_Dispose and read when the answer arrives. The completion does not
        // hold the record, so this flag is how it learns of the disposal.
        std::atomic<bool> disposed{false};
    };
    // What managed code holds as an opaque address. Deleting it drops one reference to the state,
    // while a load under way keeps its own.
    struct GcLeaderboardRecord
    {
        std::shared_ptr<LeaderboardState> state;
    };

    void InvokeOnLeaderboard(ScriptingObjectPtr target, const char* method,
                             const std::function<void(ScriptingArguments&)>& fill)
    {
        // The class is taken from the object itself, and the lookup asks for one parameter, so
        // `fill` has to add exactly one value.
        ScriptingClassPtr klass = ScriptingObjectGetClass(target);
        ScriptingMethodPtr m = klass != nullptr ? ScriptingClassFindMethodByName(klass, method, 1) : nullptr;
        std::string name = std::string("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::") + method;
        ModuleMethodInvocation call(target, m, name.c_str());
        fill(call.Arguments());
        call.Invoke();
    }

    // Hands a loaded leaderboard to its managed object: the scores in the range (of `players`
    // only, when some are named), the local player's, the size and the title; then answers.
    void DeliverLeaderboard(const std::shared_ptr<LeaderboardState>& state,
                            const std::shared_ptr<ScriptingGCHandle>& held, int32_t from, int32_t count,
                            const std::vector<std::string>& players, const gamecenter::ScoresAnswer& answer)
    {
        // Cleared before anything else, so that Loading already reads 0 in the managed calls made
        // below, and after a failure too.
        state->loading.store(false);
        if (state->disposed.load())
            return;
        // A failed load leaves the leaderboard as it was and answers false.
        if (answer.error)
        {
            LogScoreLoad(answer, {});
            return QueueWithCallbackAndResult("LeaderboardCallbackWrapper", held, false);
        }
        const std::vector<gamecenter::ScoreRecord>& all = answer.records;
        // Ranks are 1-based; the range names the first rank and how many.
        std::vector<gamecenter::ScoreRecord> range;
        // Both numbers are clamped: from 0 and count 10 give ranks 1 to 10, from 3 and count 2
        // give ranks 3 and 4, and a count of 0 or less gives none. An empty `players` lets every
        // player through.
        for (const gamecenter::ScoreRecord& r : all)
            if (r.rank >= std::max(1, from) && r.rank < std::max(1, from) + std::max(0, count) &&
                (players.empty() || std::find(players.begin(), players.end(), r.playerID) != players.end()))
                range.push_back(r);
        LogScoreLoad(answer, range);
        ScriptingObjectPtr target = state->leaderboard->Resolve();
        if (target != nullptr)
        {
            ScriptingArrayPtr scores = ScoresToManaged(range);
            InvokeOnLeaderboard(target, "SetScores", [scores](ScriptingArguments& a) { a.AddArray(scores); });
            // The local player is looked for in the whole answer and not in the range, so the
            // score is sent even if its rank lies outside or other players were named. Without
            // one, SetLocalScore is not called.
            const std::string player = gamecenter::Backend().LocalPlayer().playerID;
            for (const gamecenter::ScoreRecord& r : all)
                if (r.playerID == player)
                {
                    GcScoreData mine{};
                    FillScore(&mine, r);
                    InvokeOnLeaderboard(target, "SetLocalScore",
                                        [&mine](ScriptingArguments& a) { a.AddStruct(&mine); });
                    break;
                }
            // Counts the whole answer, before the range and the named players have narrowed it.
            const int32_t total = int32_t(all.size());
            InvokeOnLeaderboard(target, "SetMaxRange", [total](ScriptingArguments& a) { a.AddInt(total); });
            ScriptingStringPtr title = NewString(answer.title);
            InvokeOnLeaderboard(target, "SetTitle", [title](ScriptingArguments& a) { a.AddStringObject(title); });
        }
        QueueWithCallbackAndResult("LeaderboardCallbackWrapper", held, true);
    }

    // The backend is given just the board and the query. The range and the player names travel
    // with the completion and are applied in DeliverLeaderboard, on the full answer.
    void LoadLeaderboard(std::shared_ptr<LeaderboardState> state, std::shared_ptr<ScriptingGCHandle> held,
                         std::string board, int32_t from, int32_t count, std::vector<std::string> players,
                         gamecenter::ScoresQuery query)
    {
        gamecenter::Backend().LoadScores(std::move(board), query,
                                         [state, held, from, count, players](gamecenter::ScoresAnswer answer)
                                         {
                                             gamecenter::QueueCallback(
                                                 [state, held, from, count, players, answer]
                                                 { DeliverLeaderboard(state, held, from, count, players, answer); });
                                         });
    }

    void* GcLeaderboard_LoadScores(ScriptingObjectPtr leaderboard, ScriptingStringPtr category, int32_t from,
                                   int32_t count, ScriptingArrayPtr userIDs, int32_t playerScope, int32_t timeScope,
                                   ScriptingObjectPtr callback)
    {
        // Returned to managed code at once, while the load goes on. It belongs to the caller from
        // then on and is deleted in GcLeaderboard_Dispose.
        auto* record = new GcLeaderboardRecord{std::make_shared<LeaderboardState>()};
        // Without a service there is no leaderboard to load, and nothing will answer.
        record->state->loading.store(gamecenter::Backend().IsSupported());
        record->state->leaderboard = Hold(leaderboard);
        std::shared_ptr<LeaderboardState> state = record->state;
        std::shared_ptr<ScriptingGCHandle> held = Hold(callback);
        // A null category becomes an empty name here, whereas InternalLoadScores passes a null
        // board on as absent.
        std::string board = Utf8(category);
        const gamecenter::ScoresQuery query{gamecenter::LeaderboardPlayerScope(playerScope),
                                            gamecenter::LeaderboardTimeScope(timeScope)};
        // A null array means that no players were asked for, and the load starts directly. An
        // empty array is not the same: it still takes the lookup below.
        if (userIDs == nullptr)
        {
            LoadLeaderboard(state, held, board, from, count, {}, query);
            return record;
        }
        // Named players are looked up first; when none is found the leaderboard loads every
        // player's scores, as one made without players would.
        gamecenter::Backend().LoadPlayers(
            OptionalUtf8List(userIDs),
            [state, held, board, from, count, query](std::vector<gamecenter::PlayerRecord> found)
            {
                gamecenter::QueueCallback(
                    [state, held, board, from, count, query, found]
                    {
                        if (found.empty())
                            LogString("Failed to init leaderboard with player ids The requested players were not "
                                      "found.");
                        // With nobody found this list stays empty, which DeliverLeaderboard reads
                        // as no filter. That is how the load falls back to every player's scores.
                        std::vector<std::string> players;
                        for (const gamecenter::PlayerRecord& p : found)
                            players.push_back(p.playerID);
                        LoadLeaderboard(state, held, board, from, count, players, query);
                    });
            });
        return record;
    }

    int32_t GcLeaderboard_Loading(void* record)
    {
        // A null record counts as not loading. The flag is reached through the record, so the
        // address must not be used here after Dispose.
        return record != nullptr && static_cast<GcLeaderboardRecord*>(record)->state->loading.load() ? 1 : 0;
    }

    void GcLeaderboard_Dispose(void* record)
    {
        if (record == nullptr)
            return;
        auto* r = static_cast<GcLeaderboardRecord*>(record);
        // Marked before the record is freed. A load still under way holds the state, sees the mark
        // when its answer arrives and drops it, so the script's callback is not called.
        r->state->disposed.store(true);
        delete r;
    }

    void RegisterGameCenterInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        const std::string p = std::string(kPlatformClass) + "::";
        // The functions are bound by name, and nothing here compares their signatures with the
        // managed declarations. A parameter changed on one side has to be changed on the other as
        // well.
        auto reg = [&p](const char* name, auto function) { RegisterInternalCall((p + name).c_str(), function); };
        reg("Authenticate", &GameCenterPlatform_Authenticate);
        reg("GetAuthenticated", &GameCenterPlatform_GetAuthenticated);
        reg("Internal_UserName", &GameCenterPlatform_Internal_UserName);
        reg("Internal_UserID", &GameCenterPlatform_Internal_UserID);
        reg("InternalReportScore", &GameCenterPlatform_InternalReportScore);
        reg("InternalReportProgress", &GameCenterPlatform_InternalReportProgress);
        reg("InternalLoadScores", &GameCenterPlatform_InternalLoadScores);
        reg("LoadFriends", &GameCenterPlatform_LoadFriends);
        reg("InternalLoadAchievements", &GameCenterPlatform_InternalLoadAchievements);
        reg("ResetAllAchievements", &GameCenterPlatform_ResetAllAchievements);
        reg("ShowDefaultAchievementBanner", &GameCenterPlatform_ShowDefaultAchievementBanner);
        reg("GetIsUnderage", &GameCenterPlatform_GetIsUnderage);
        reg("Internal_LoadUsers", &GameCenterPlatform_Internal_LoadUsers);
        reg("InternalLoadAchievementDescriptions", &GameCenterPlatform_InternalLoadAchievementDescriptions);
        reg("GetUserImage", &GameCenterPlatform_GetUserImage);
        reg("Internal_ShowAchievementsUI", &GameCenterPlatform_Internal_ShowAchievementsUI);
        reg("Internal_ShowLeaderboardUI", &GameCenterPlatform_Internal_ShowLeaderboardUI);
        reg("ShowSpecificLeaderboardUI", &GameCenterPlatform_ShowSpecificLeaderboardUI);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores",
                             &GcLeaderboard_LoadScores);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading",
                             &GcLeaderboard_Loading);
        RegisterInternalCall("KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose",
                             &GcLeaderboard_Dispose);
    }

    void StepExecuteGameCenterCallbacks()
    {
        // The queued lambdas run here, at one fixed point of the player loop. Scripts therefore
        // get these answers between their updates and not in the middle of one.
        gamecenter::FlushGameCenterCallbackQueue();
    }
} // namespace

namespace iphone
{
    void InstallGameCenter()
    {
        AddInternalCallRegistrar(&RegisterGameCenterInternalCalls);
        PlayerLoop::SetStepFunction("PostLateUpdate/ExecuteGameCenterCallbacks", &StepExecuteGameCenterCallbacks);
        // The variable, when set and not empty, names the folder of a fake backend. Otherwise the
        // backend already in place is left alone.
        if (const char* sandbox = std::getenv("KOLVI_FAKE_GAME_SERVICES"); sandbox != nullptr && sandbox[0] != '\0')
            gamecenter::SetBackend(gamecenter::CreateFakeBackend(sandbox));
    }
} // namespace iphone
