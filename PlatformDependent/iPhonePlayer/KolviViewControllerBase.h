#pragma once
// The engine view's controllers: the base answers the status-bar, home-indicator and
// deferred-gesture questions from the Info dictionary and the player settings, posts
// the six view notifications, and reports rotations the kit announces to the
// application controller. One autorotating controller (the engine's allowed set) and
// four controllers fixed to one orientation derive from it.
//
// Ownership: the application controller keeps one of each in its orientation slots.
// Thread: main thread. Using the default controller while the engine does not ask for
// automatic rotation is an assertion failure (a programming error).
#include "platform/hostkit/ViewController.h"

class KolviViewControllerBase : public hk::ViewController
{
  public:
    bool shouldAutorotate() const override { return true; }
    // "UIStatusBarHidden" of the Info dictionary (YES when absent); read once.
    bool prefersStatusBarHidden() const override;
    // 1 (light content) when "UIStatusBarStyle" is "UIStatusBarStyleLightContent"; read once.
    int preferredStatusBarStyle() const override;
    // Top 1, left 2, bottom 4, right 8, from the player settings.
    unsigned preferredScreenEdgesDeferringSystemGestures() const override;
    bool prefersHomeIndicatorAutoHidden() const override;

    void viewWillTransitionToSize(hk::Size size, hk::TransitionCoordinator* coordinator) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Forgets the cached Info-dictionary answers (tests change the bundle).
    static void ResetCachedInfoAnswers();
};

class KolviDefaultViewController : public KolviViewControllerBase
{
  public:
    int supportedInterfaceOrientations() const override;
};

class KolviPortraitOnlyViewController : public KolviViewControllerBase
{
  public:
    int supportedInterfaceOrientations() const override { return 1 << 1; }
    void viewWillAppear(bool animated) override;
};

class KolviPortraitUpsideDownOnlyViewController : public KolviViewControllerBase
{
  public:
    int supportedInterfaceOrientations() const override { return 1 << 2; }
    void viewWillAppear(bool animated) override;
};

class KolviLandscapeLeftOnlyViewController : public KolviViewControllerBase
{
  public:
    int supportedInterfaceOrientations() const override { return 1 << 4; }
    void viewWillAppear(bool animated) override;
};

class KolviLandscapeRightOnlyViewController : public KolviViewControllerBase
{
  public:
    int supportedInterfaceOrientations() const override { return 1 << 3; }
    void viewWillAppear(bool animated) override;
};
