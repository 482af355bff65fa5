#pragma once
// SpriteUser: the face an object shows to the sprite it draws. A sprite keeps its users in
// an intrusive list (newest first) and tells each of them when it goes away (the user
// forgets the sprite; the sprite has already unlinked it) and when its drawable data
// changed (bound to an atlas).
//
// Storage: the link lives in the user; the sprite holds only the head pointer. A user is
// in at most one sprite's list at a time. Threading: main thread.

class Sprite;

class SpriteUser
{
  public:
    SpriteUser() = default;
    SpriteUser(const SpriteUser&) = delete;
    SpriteUser& operator=(const SpriteUser&) = delete;

    // The sprite is going away: forget it (the link is already gone).
    virtual void ClearCachedSprite() = 0;
    // The sprite's drawable data changed.
    virtual void OnSpriteChanged() = 0;
    // Look the sprite up again; with updateBounds the user's bounds follow it.
    virtual void RefreshCachedSprite(bool updateBounds) = 0;

    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    bool IsLinked() const { return m_Sprite != nullptr; }

  protected:
    // Users unlink themselves before they go.
    virtual ~SpriteUser() { Unlink(); }

    // Moves the link to `sprite`'s list (null: no list) and caches the pointer.
    void LinkTo(Sprite* sprite);
    void Unlink();

    Sprite* m_CachedSprite = nullptr;

  private:
    friend class Sprite;

    // The sprite whose list holds the link (null: not linked).
    Sprite* m_Sprite = nullptr;
    SpriteUser* m_Previous = nullptr;
    SpriteUser* m_Next = nullptr;
};
