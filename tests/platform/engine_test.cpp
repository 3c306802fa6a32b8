// The engine's contracts: start order, timed tasks, deferred scene loads and removals,
// taps and the groups that switch them off, keep-alive, drawing order.
#include "platform/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"

namespace velmora {
namespace {

// The components below have no way to the fixture, so they write through this pointer. EngineTest
// points it at its own log in SetUp and clears it in TearDown; outside that span it is null, and
// writing through it would crash.
std::vector<std::string>* gLog = nullptr;

// Records its lifecycle calls, and in Awake whether its partner exists yet.
class Probe : public Component {
 public:
  // Inside the initializer list `partner` names the parameter, not the member of the same name, so
  // the move takes from the argument. An empty partner switches the check in Awake off.
  explicit Probe(std::string n, std::string partner = "") : name(std::move(n)), partner(std::move(partner)) {}
  std::string name, partner;
  void Awake() override {
    // The empty test comes first, so Find is asked just for a named partner. Had "first" woken
    // before "second" was created, its entry would read "awake first (partner missing)" and the
    // comparison of the logs would fail.
    gLog->push_back("awake " + name + (partner.empty() || engine().Find(partner) ? "" : " (partner missing)"));
  }
  void Start() override { gLog->push_back("start " + name); }
  void Update(float) override { gLog->push_back("update " + name); }
  void OnTap() override { gLog->push_back("tap " + name); }
};

// googletest builds a new fixture for each test, so log, app and scenes start empty every time.
// The order of the members matters: `engine` is a reference taken from `app` and must be declared
// after it. `app` is destroyed after TearDown, when gLog is already null, so whatever logs during
// that teardown has to check the pointer.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> log;
  HeadlessApp app;
  Engine& engine = app.engine();
};

// The two probes name each other, so whichever wakes first can find its partner only if the whole
// scene was built beforehand. No frame runs before the first comparison: LoadSceneNow itself has
// to do both passes, all Awakes and then all Starts.
TEST_F(EngineTest, EveryAwakeOfASceneRunsBeforeAnyStartAndAfterAllElementsExist) {
  engine.RegisterScene("A", [](Engine& e) {
    e.CreateRoot("first")->Add<Probe>("first", "second");
    e.CreateRoot("second")->Add<Probe>("second", "first");
  });
  engine.LoadSceneNow("A");
  EXPECT_EQ(log, (std::vector<std::string>{"awake first", "awake second", "start first", "start second"}));
  // Drops the entries of the load, so that the next comparison sees the frame alone.
  log.clear();
  app.Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"update first", "update second"}));
}

// The log is read after the frame, so this fixes the order of the three calls and that they all
// happen by the end of one frame, not the moment at which Awake runs.
TEST_F(EngineTest, ComponentsAddedDuringAFrameStartBeforeTheirFirstUpdate) {
  engine.RegisterScene("A", [](Engine& e) { e.CreateRoot("root"); });
  engine.LoadSceneNow("A");
  engine.Find("root")->Add<Probe>("late");
  app.Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"awake late", "start late", "update late"}));
}

// Two ways of being off are covered: the child is itself active and enabled but stands under a
// parent switched off later, while "off" is an active element whose component was disabled during
// the build. Switching the parent on again must bring back the child and leave "off" silent.
TEST_F(EngineTest, InactiveElementsAndDisabledComponentsAreNotUpdated) {
  engine.RegisterScene("A", [](Engine& e) {
    Element* parent = e.CreateRoot("parent");
    parent->AddChild("child")->Add<Probe>("child");
    e.CreateRoot("off")->Add<Probe>("off")->enabled = false;
  });
  engine.LoadSceneNow("A");
  log.clear();
  engine.Find("parent")->SetActive(false);
  app.Frames(1);
  EXPECT_TRUE(log.empty());
  engine.Find("parent")->SetActive(true);
  app.Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"update child"}));
}

// Sleeps when told, wakes when told; in its update it may wake or put to sleep others.
class Sleeper : public Component {
 public:
  explicit Sleeper(int n) : n(n) {}
  int n;
  std::function<void()> onUpdate;
  // The entry is written before the hook runs, so a sleeper that puts itself to sleep in its hook
  // still shows up for that frame, and whatever it causes comes after it in the log.
  void Update(float) override {
    gLog->push_back("update " + std::to_string(n));
    if (onUpdate) onUpdate();
  }
  void Sleep(bool on) { SetSleeping(on); }
};

TEST_F(EngineTest, SleepingComponentsAreSkippedAndTheOthersKeepTheirOrder) {
  // More components than one word of the engine's marks holds, so that a wake crosses words.
  std::vector<Sleeper*> s;
  engine.RegisterScene("A", [&](Engine& e) {
    Element* root = e.CreateRoot("root");
    for (int i = 0; i < 150; ++i) s.push_back(root->AddChild(std::string("s") + std::to_string(i))->Add<Sleeper>(i));
  });
  engine.LoadSceneNow("A");
  // Three stay awake, 3, 70 and 140, spread far enough apart that the walk has to pass over long
  // stretches of sleepers.
  for (Sleeper* c : s)
    if (c->n != 3 && c->n != 70 && c->n != 140) c->Sleep(true);
  // Within one frame: one that runs first wakes a later one, in another word, and puts a
  // later one to sleep; the woken one runs in this frame, the sleeping one does not, even when
  // the tree changed in the frame before the wake.
  s[3]->onUpdate = [&] {
    // Adds an element without components: no entry in the log, but a change of the tree in the
    // middle of the frame. The wakes and the sleep that follow must still count within this same
    // frame.
    engine.Find("root")->AddChild("grown");
    s[10]->Sleep(false);  // in the same word
    s[130]->Sleep(false);
    s[140]->Sleep(true);
    s[1]->Sleep(false);  // already passed in this frame: from the next one
  };
  app.Frames(1);
  // Of those awake at the start, 140 is missing because 3 put it to sleep before its turn; 10 and
  // 130 are there because they were woken ahead of the walk. 1 lies behind 3, so it first appears
  // in the next frame's log.
  EXPECT_EQ(log, (std::vector<std::string>{"update 3", "update 10", "update 70", "update 130"}));
  log.clear();
  // Without this the hook would run again in the next frame, grow the tree once more and wake 10
  // and 130 anew, hiding what the following steps check.
  s[3]->onUpdate = nullptr;
  s[10]->Sleep(true);
  // Goes to sleep during its own update: it is still logged for this frame and has to be absent
  // from the frames after it.
  s[130]->onUpdate = [&] { s[130]->Sleep(true); };
  app.Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"update 1", "update 3", "update 70", "update 130"}));
  log.clear();
  // A change of the tree builds the list again: the marks follow what sleeps then.
  s[70]->Sleep(true);
  // Appended as the last child of root, so 999 is updated after 149. Its arrival forces the new
  // list, in which 70 and 130 must still be asleep and 149 awake.
  engine.Find("root")->AddChild("late")->Add<Sleeper>(999);
  s[149]->Sleep(false);
  // Two frames, so that the marks are seen to hold after the rebuild and not merely in the frame
  // that did it; the same four entries come twice.
  app.Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"update 1", "update 3", "update 149", "update 999", "update 1", "update 3",
                                           "update 149", "update 999"}));
}

// Takes taps; the first of them switches another one off when tapped.
class Listener : public Component {
 public:
  // The button in the next test holds nothing but Listeners, so whether it can be tapped rests on
  // them alone.
  HitRole hitRole() const override { return HitRole::Control; }
  explicit Listener(std::string n, Component* off = nullptr) : name(std::move(n)), switchOff(off) {}
  std::string name;
  Component* switchOff;
  void OnTap() override {
    gLog->push_back("tap " + name);
    // Switches the other one off while the tap is still being handed out. That must not take the
    // tap away from it: the set of receivers is settled when the tap arrives.
    if (switchOff) switchOff->enabled = false;
  }
};

TEST_F(EngineTest, ATapReachesEveryComponentSwitchedOnWhenItArrivesHoweverMany) {
  for (int count : {3, 8, 9, 12}) {
    SCOPED_TRACE(count);
    // Registers the same scene name anew in each round, with a build that reads the current count;
    // the load that follows replaces the button of the round before.
    engine.RegisterScene("A", [&](Engine& e) {
      Element* button = e.CreateRoot("button");
      button->size = {100, 100};
      std::vector<Listener*> all;
      for (int i = 0; i < count; ++i) all.push_back(button->Add<Listener>(std::to_string(i)));
      // The smallest count is 3, so the first, the disabled second and the last are three
      // different listeners. With 3, the first tap is heard by 0 and 2, the second by 0 alone.
      all[0]->switchOff = all[count - 1];  // tapped first, it switches the last one off
      all[1]->enabled = false;             // off before the tap: it hears nothing
    });
    engine.LoadSceneNow("A");
    log.clear();
    ASSERT_TRUE(engine.TapElement("button"));
    std::vector<std::string> heard;
    for (int i = 0; i < count; ++i)
      if (i != 1) heard.push_back("tap " + std::to_string(i));
    EXPECT_EQ(log, heard);
    log.clear();
    ASSERT_TRUE(engine.TapElement("button"));
    // The last entry belongs to the listener that the first tap switched off; taking it away
    // leaves what the second tap may reach.
    heard.pop_back();
    EXPECT_EQ(log, heard) << "switched off by the first tap, the last one hears no second";
  }
}

// All delays count from the call of After. A delay of 0 still waits for the next frame, and a task
// that schedules another starts that one's clock when it runs itself, not when the outer one was
// asked for.
TEST_F(EngineTest, TimedTasksWaitTheirTimeAndAtLeastOneFrame) {
  engine.RegisterScene("A", [](Engine& e) { e.CreateRoot("owner"); });
  engine.LoadSceneNow("A");
  Element* owner = engine.Find("owner");
  std::vector<std::string> ran;
  engine.After(owner, 0, [&] { ran.push_back("zero"); });
  engine.After(owner, 0.5f, [&] {
    ran.push_back("half");
    engine.After(owner, 0.25f, [&] { ran.push_back("chained"); });
  });
  EXPECT_TRUE(ran.empty()) << "a task never runs before the next frame";
  app.Frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"zero"}));
  // One frame and 0.45 s have now passed, short of the 0.5 s asked for, so the list still holds
  // just "zero". The next 0.1 s carries it past the mark.
  app.Seconds(0.45f);
  EXPECT_EQ(ran.size(), 1u);
  app.Seconds(0.1f);
  EXPECT_EQ(ran, (std::vector<std::string>{"zero", "half"}));
  // The chained task was scheduled when "half" ran, within the last 0.1 s, and wants 0.25 s from
  // then; another 0.3 s is enough wherever in that span it began.
  app.Seconds(0.3f);
  EXPECT_EQ(ran, (std::vector<std::string>{"zero", "half", "chained"}));
}

// One task for each way to be dropped: the first goes with its owner, the second has no owner and
// can be stopped just by its id. Both were due at 0.1 s, so 0.5 s leaves ample time for a survivor
// to show itself in `ran`.
TEST_F(EngineTest, TasksDieWithTheirOwnerAndCanBeCancelled) {
  engine.RegisterScene("A", [](Engine& e) { e.CreateRoot("owner"); });
  engine.LoadSceneNow("A");
  int ran = 0;
  engine.After(engine.Find("owner"), 0.1f, [&] { ++ran; });
  int id = engine.After(nullptr, 0.1f, [&] { ++ran; });
  engine.Cancel(id);
  engine.Find("owner")->Destroy();
  app.Seconds(0.5f);
  EXPECT_EQ(ran, 0);
}

// The request is made in the middle of a frame by the first of two roots. Scene A has to stay
// whole until the frame is over, or the neighbour would lose its step. Scene B then wakes and
// starts within the same frame, but has no update yet, which is why no "update b" is in the log.
TEST_F(EngineTest, ASceneLoadRequestedDuringAFrameTakesEffectAtItsEnd) {
  struct Loader : Component {
    void Update(float) override {
      engine().LoadScene("B");
      gLog->push_back(std::string("still in ") + engine().activeScene());
    }
  };
  engine.RegisterScene("A", [](Engine& e) {
    e.CreateRoot("loader")->Add<Loader>();
    e.CreateRoot("neighbour")->Add<Probe>("neighbour");
  });
  engine.RegisterScene("B", [](Engine& e) { e.CreateRoot("b")->Add<Probe>("b"); });
  engine.LoadSceneNow("A");
  log.clear();
  app.Frames(1);
  // The neighbour of the loader still had its step in the frame of the request.
  EXPECT_EQ(log, (std::vector<std::string>{"still in A", "update neighbour", "awake b", "start b"}));
  EXPECT_EQ(engine.activeScene(), "B");
  EXPECT_EQ(engine.Find("loader"), nullptr);
  EXPECT_EQ(engine.Find("neighbour"), nullptr);
}

TEST_F(EngineTest, AnUnknownSceneNameChangesNothing) {
  engine.RegisterScene("A", [](Engine& e) { e.CreateRoot("a"); });
  engine.LoadSceneNow("A");
  engine.LoadScene("Nowhere");
  // Loads asked for through LoadScene wait for the end of a frame, so without this frame the
  // checks would hold even if the unknown name emptied the scene.
  app.Frames(1);
  EXPECT_EQ(engine.activeScene(), "A");
  EXPECT_NE(engine.Find("a"), nullptr);
}

TEST_F(EngineTest, KeptAliveElementsSurviveSceneLoadsAndAreCountedOnce) {
  // A type local to the test, so that CountLive finds the components added here and none from
  // elsewhere.
  struct Counted : Component {};
  engine.RegisterScene("A", [](Engine& e) {
    Element* keeper = e.CreateRoot("keeper");
    keeper->AddChild("inside");
    keeper->Add<Counted>();
    // Called on the root alone; "inside" has to survive with it because it is part of its subtree.
    // The count therefore goes from 2, keeper and ordinary, to 1 after the load.
    keeper->KeepAlive();
    e.CreateRoot("ordinary")->Add<Counted>();
  });
  engine.RegisterScene("B", [](Engine& e) { e.CreateRoot("b"); });
  engine.LoadSceneNow("A");
  EXPECT_EQ(engine.CountLive<Counted>(), 2);
  engine.LoadScene("B");
  app.Frames(1);
  EXPECT_NE(engine.Find("keeper"), nullptr);
  EXPECT_NE(engine.Find("inside"), nullptr);
  EXPECT_EQ(engine.Find("ordinary"), nullptr);
  EXPECT_EQ(engine.CountLive<Counted>(), 1);
}

// A destroyed element disappears in two stages. To Find and CountLive it is gone at once, but it
// stays among the roots until the frame ends, so pointers to it held within the frame do not
// dangle at the moment of the call.
TEST_F(EngineTest, RemovalIsDeferredToTheEndOfTheFrameAndNotCountedMeanwhile) {
  struct Counted : Component {};
  engine.RegisterScene("A", [](Engine& e) { e.CreateRoot("x")->Add<Counted>(); });
  engine.LoadSceneNow("A");
  Element* x = engine.Find("x");
  x->Destroy();
  EXPECT_EQ(engine.CountLive<Counted>(), 0);
  EXPECT_EQ(engine.Find("x"), nullptr);
  EXPECT_EQ(engine.roots().size(), 1u) << "still in memory until the frame ends";
  app.Frames(1);
  EXPECT_TRUE(engine.roots().empty());
}

// Sets up the scene for the tap tests: a full-size panel with a CanvasGroup and a button on it,
// and beside the panel, not under it, a token. In the pointer coordinates of TapAt the centre is
// {540, 960}; the button covers x 440 to 640 and y 910 to 1010, the token x 800 to 880 and y 920
// to 1000.
class TapTest : public EngineTest {
 protected:
  void SetUp() override {
    // Has to come first: it sets gLog, through which the token's Probe writes as soon as the scene
    // wakes.
    EngineTest::SetUp();
    engine.RegisterScene("A", [](Engine& e) {
      Element* canvas = e.CreateRoot("canvas");
      // Shrinks the canvas by the number of pixels in a scene unit, so that sizes and positions
      // below it can be given in canvas pixels.
      canvas->localScale = {1 / kPixelsPerUnit, 1 / kPixelsPerUnit};
      Element* panel = canvas->AddChild("panel");
      panel->size = {1080, 1920};
      panel->Add<CanvasGroup>();
      Element* button = panel->AddChild("button");
      button->size = {200, 100};
      button->Add<Button>()->AddListener([] { gLog->push_back("click"); });
      Element* token = canvas->AddChild("token");
      token->localPosition = {300, 0};
      token->size = {80, 80};
      token->Add<TapArea>();
      token->Add<Probe>("token");
    });
    engine.LoadSceneNow("A");
    log.clear();
  }
};

TEST_F(TapTest, TapsReachButtonsAndTapAreasUnderThePointer) {
  EXPECT_NE(engine.TapAt({540, 960}), nullptr);
  EXPECT_NE(engine.TapAt({540 + 300, 960}), nullptr);
  // The token is 80 high, so its area ends 40 from its centre; 45 misses it. What lies there
  // instead is the bare panel, which takes no tap and gives null.
  EXPECT_EQ(engine.TapAt({540 + 300, 960 + 45}), nullptr) << "just outside the token's area";
  EXPECT_EQ(log, (std::vector<std::string>{"click", "tap token"}));
}

// The group sits on the panel and the button below it, so the flag has to be looked up through the
// parents, for taps by place and by name alike. The single click in the log comes from the last
// tap; the two refused ones left no trace.
TEST_F(TapTest, ASwitchedOffGroupIgnoresTapsOnItsWholeSubtree) {
  engine.Find("panel")->Get<CanvasGroup>()->interactable = false;
  EXPECT_EQ(engine.TapAt({540, 960}), nullptr);
  EXPECT_FALSE(engine.TapElement("button"));
  engine.Find("panel")->Get<CanvasGroup>()->interactable = true;
  EXPECT_TRUE(engine.TapElement("button"));
  EXPECT_EQ(log, (std::vector<std::string>{"click"}));
}

TEST_F(TapTest, SwitchedOffTapAreasHiddenElementsAndDisabledButtonsTakeNoTaps) {
  // Just the TapArea is switched off; the Probe beside it stays enabled, and must still hear
  // nothing when the element as a whole no longer takes taps.
  engine.Find("token")->Get<TapArea>()->enabled = false;
  EXPECT_FALSE(engine.TapElement("token"));
  EXPECT_EQ(engine.TapAt({540 + 300, 960}), nullptr);
  engine.Find("button")->SetActive(false);
  EXPECT_FALSE(engine.TapElement("button"));
  // Made active again first, so that the silence after the next tap is due to the button's own
  // `interactable` flag and not to a hidden element.
  engine.Find("button")->SetActive(true);
  engine.Find("button")->Get<Button>()->interactable = false;
  // The result is left unchecked on purpose of scope: what counts here is that no click reaches
  // the listener.
  engine.TapElement("button");
  EXPECT_TRUE(log.empty());
}

TEST_F(TapTest, TheTopmostElementTakesTheTap) {
  // A new child comes last among its siblings and so lies on top. Its Image stops the tap although
  // nothing there handles it, and the button below gets it once `raycastTarget` is off.
  Element* cover = engine.Find("canvas")->AddChild("cover");
  cover->size = {1080, 1920};
  cover->Add<Image>();  // a dialog backdrop: covers, handles nothing
  EXPECT_EQ(engine.TapAt({540, 960}), nullptr);
  cover->Get<Image>()->raycastTarget = false;
  EXPECT_NE(engine.TapAt({540, 960}), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"click"}));
}

// Something scaled to nothing (a finished token) has no inverse: it must neither cover the
// screen nor take a tap, and nothing inside it may either.
TEST_F(TapTest, AnElementScaledToNothingTakesNoTapAndCoversNothing) {
  // Each case is one way for the covering element to have no area. Either axis at zero is enough
  // to make the scale impossible to invert; the last case has a sound scale but no size.
  struct Case {
    const char* what;
    Vec2 scale;
    Vec2 size;
  };
  for (const Case& c : {Case{"scaled to a point", {0, 0}, {1080, 1920}}, Case{"squashed flat", {1, 0}, {1080, 1920}},
                        Case{"squashed thin", {0, 1}, {1080, 1920}}, Case{"of no size", {1, 1}, {0, 0}}}) {
    SCOPED_TRACE(c.what);
    log.clear();
    Element* over = engine.Find("canvas")->AddChild("over");
    over->localScale = c.scale;
    over->size = c.size;
    over->Add<TapArea>();
    over->Add<Probe>("over");
    // A full-size child is scaled with it, unless the parent merely has no size of its own.
    Element* inside = over->AddChild("inside");
    // With a zero scale the child keeps a full size, so that the parent's scale alone must make it
    // unreachable. With a size of zero the parent's scale is 1, and a full-size child would
    // rightly take the tap, so it gets no size either.
    inside->size = c.size.x > 0 ? Vec2{1080, 1920} : Vec2{0, 0};
    inside->Add<TapArea>();
    inside->Add<Probe>("inside");
    EXPECT_NE(engine.TapAt({540, 960}), nullptr);
    EXPECT_NE(engine.TapAt({540 + 300, 960}), nullptr);
    // The centre goes to the button and the point at 840 to the token, as if "over" and "inside"
    // were not there, though both lie on top. Either of them taking a tap would add its own name
    // here.
    EXPECT_EQ(log, (std::vector<std::string>{"click", "tap token"}));
    EXPECT_FALSE(engine.TapElement("over"));
    EXPECT_FALSE(engine.TapElement("inside"));
    EXPECT_TRUE(engine.TapElement("button"));
    over->Destroy();
    // Destroy takes effect at the end of a frame, so one has to pass before the next round adds
    // another element of the same name.
    app.Frames(1);
  }
}

TEST_F(TapTest, ATapByNameGoesToWhatIsOnTopAtThatPlaceAndSaysSo) {
  // Centred on the token, 120 against 80, so that no part of the token shows. The tap by name is
  // still delivered, to the lid, and returns false because the element asked for did not get it.
  Element* lid = engine.Find("canvas")->AddChild("lid");
  lid->localPosition = {300, 0};
  lid->size = {120, 120};
  lid->Add<TapArea>();
  lid->Add<Probe>("lid");
  std::string why;
  EXPECT_FALSE(engine.TapElement("token", &why));
  EXPECT_EQ(log, (std::vector<std::string>{"tap lid"}));
  EXPECT_NE(why.find("went to \"lid\""), std::string::npos) << why;
  // Half uncovered: a finger finds the part that shows.
  lid->localPosition = {300 + 60, 0};
  log.clear();
  // The lid now spans 300 to 420 from the canvas centre and the token 260 to 340, which leaves 260
  // to 300 free. The token's own centre, 300, lies on the lid's edge, so the tap has to be placed
  // in the part that shows.
  EXPECT_TRUE(engine.TapElement("token"));
  EXPECT_EQ(log, (std::vector<std::string>{"tap token"}));
  EXPECT_FALSE(engine.TapElement("nothing by this name", &why));
  EXPECT_NE(why.find("no element"), std::string::npos) << why;
}

TEST(DegenerateTransformTest, PlacingUnderAParentScaledToNothingKeepsThePositionAndDrawsNothing) {
  HeadlessApp app;
  Engine& engine = app.engine();
  engine.RegisterScene("A", [](Engine& e) {
    Element* parent = e.CreateRoot("parent");
    parent->localPosition = {1, 1};
    Element* child = parent->AddChild("child");
    child->localPosition = {0.5f, 0.5f};
    child->Add<Image>()->sprite.texture = "tokens/red";
  });
  engine.LoadSceneNow("A");
  EXPECT_EQ(app.Draw().commands.size(), 1u);
  Element& parent = *engine.Find("parent");
  Element& child = *engine.Find("child");
  parent.localScale = {0, 0};
  // Under a parent of scale 0 no local position leads to {3, 3}. The call then has to leave the
  // old local position alone instead of dividing by zero and storing infinities.
  child.SetPosition({3, 3});
  EXPECT_EQ(child.localPosition, (Vec2{0.5f, 0.5f}));
  // One axis at 0 rules out an inverse, whatever the other axis and the rotation are, while a
  // scale as small as 0.01 must still have one: canvases and boards are scaled down that far.
  EXPECT_FALSE(Affine::Trs({1, 1}, 30, {0, 2}).Inverse().has_value());
  EXPECT_TRUE(Affine::Trs({1, 1}, 30, {0.01f, 2}).Inverse().has_value());
  EXPECT_EQ(app.Draw().commands.size(), 0u) << "a subtree scaled to nothing is not drawn";
  EXPECT_FALSE(engine.ScreenPointOf(child).has_value());
}

TEST_F(TapTest, TheBackKeyCountsForTheNextFrameOnly) {
  struct BackWatcher : Component {
    void Update(float) override { gLog->push_back(engine().BackKeyDown() ? "back" : "-"); }
  };
  // The token's Probe logs each update and would mix its entries with those of the watcher.
  engine.Find("token")->Destroy();
  engine.Find("canvas")->Add<BackWatcher>();
  app.Frames(1);
  engine.PressKey(Key::Back);
  // Two frames after one key press: the first sees it, the second must not, or a single press
  // would go back twice.
  app.Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"-", "back", "-"}));
}

TEST(TapAreaTest, OverlapIsAxisAlignedInSceneSpaceAndCountsTouchingEdges) {
  HeadlessApp app;
  Engine& engine = app.engine();
  engine.RegisterScene("A", [](Engine& e) {
    Element* board = e.CreateRoot("board");
    board->localScale = {0.5f, 0.5f};
    for (const char* n : {"a", "b"}) {
      Element* t = board->AddChild(n);
      t->size = {10, 10};
      t->Add<TapArea>();
    }
  });
  engine.LoadSceneNow("A");
  TapArea* a = engine.Find("a")->Get<TapArea>();
  TapArea* b = engine.Find("b")->Get<TapArea>();
  struct Case {
    Vec2 offset;
    bool overlaps;
  };
  for (Case c : {Case{{0, 0}, true}, Case{{10, 0}, true}, Case{{10.01f, 0}, false}, Case{{-7, 7}, true},
                 Case{{0, -12}, false}}) {
    engine.Find("b")->localPosition = c.offset;
    EXPECT_EQ(a->Overlaps(*b), c.overlaps) << c.offset.x << "," << c.offset.y;
  }
  // A token scaled to nothing (finished) overlaps nothing, even standing on the other one.
  engine.Find("b")->localPosition = {0, 0};
  engine.Find("b")->localScale = {0, 0};
  // Asked both ways round, because the area without extent may be the one asking or the one asked
  // about.
  EXPECT_FALSE(a->Overlaps(*b));
  EXPECT_FALSE(b->Overlaps(*a));
}

TEST(RandomTest, UnseededGeneratorsDrawTheirOwnStreamsAndAGivenSeedReplays) {
  // Takes the generator by reference, so each call moves it on by eight numbers. Eight draws out
  // of about a billion values make two different streams agree by chance practically impossible.
  auto draws = [](Random& r) {
    std::vector<int> v;
    for (int i = 0; i < 8; ++i) v.push_back(r.Range(0, 1 << 30));
    return v;
  };
  Random a, b;
  EXPECT_NE(draws(a), draws(b)) << "two starts of the game would roll alike";
  Random c(5), d(5);
  EXPECT_EQ(draws(c), draws(d));
  d.SeedFromSystem();
  // At this point `d` had drawn eight numbers from seed 5. Had SeedFromSystem changed nothing, it
  // would stand just where `e` stands after its own eight draws, and the two next runs would be
  // equal.
  Random e(5);
  draws(e);
  EXPECT_NE(draws(d), draws(e));
}

TEST(MoveTowardsTest, NeverOvershootsAndArrivesExactly) {
  Vec2 p{0, 0};
  const Vec2 target{3, 4};
  int steps = 0;
  // The target must be hit exactly for the loop to end by itself; the cap of 100 turns a near miss
  // into a failed count instead of an endless loop.
  while (p != target && steps < 100) {
    Vec2 next = MoveTowards(p, target, 0.7f);
    EXPECT_LE((next - p).Length(), 0.7f + 1e-5f);
    EXPECT_LE((target - next).Length(), (target - p).Length());
    p = next;
    ++steps;
  }
  // Seven full steps cover 4.9 and the eighth the remaining 0.1, so the last one has to be cut
  // short.
  EXPECT_EQ(steps, 8);  // 5 units in steps of 0.7
  EXPECT_EQ(p.x, 3.0f);
  EXPECT_EQ(p.y, 4.0f);
  // Already there, the distance is zero; dividing by it to get a direction would give NaN and fail
  // the comparison.
  EXPECT_EQ(MoveTowards(target, target, 1).x, 3.0f);
}

// Traced outwards: {100, 0} shrinks by 0.01 to {1, 0}, turns by 90 degrees to {0, 1} and moves by
// {1, 2} to {1, 3}. Back again from {0, 2}: less the board's position that is {-1, 0}, turned back
// {0, 1}, divided by 0.01 {0, 100}. The tolerance is wider on the way back because that division
// enlarges rounding errors a hundredfold.
TEST(TransformTest, ScenePositionRoundTripsThroughScaledAndRotatedParents) {
  HeadlessApp app;
  Engine& engine = app.engine();
  engine.RegisterScene("A", [](Engine& e) {
    Element* board = e.CreateRoot("board");
    board->localPosition = {1, 2};
    board->localScale = {0.01f, 0.01f};
    board->localRotation = 90;
    board->AddChild("token")->localPosition = {100, 0};
  });
  engine.LoadSceneNow("A");
  Element* token = engine.Find("token");
  EXPECT_NEAR(token->position().x, 1, 1e-5);
  EXPECT_NEAR(token->position().y, 3, 1e-5);
  token->SetPosition({0, 2});
  EXPECT_NEAR(token->localPosition.x, 0, 1e-3);
  EXPECT_NEAR(token->localPosition.y, 100, 1e-3);
}

// Siblings are drawn in their order, so the first lies behind and moving "three" to either end
// moves it in the list of texts. The group sits on the root, and its alpha of 0.5 has to reach the
// texts of the children.
TEST(DrawOrderTest, FirstSiblingIsDrawnBehindAndGroupsFade) {
  HeadlessApp app;
  Engine& engine = app.engine();
  engine.RegisterScene("A", [](Engine& e) {
    Element* root = e.CreateRoot("root");
    for (const char* n : {"one", "two", "three"}) root->AddChild(n)->Add<Text>(n);
    root->Add<CanvasGroup>()->alpha = 0.5f;
  });
  engine.LoadSceneNow("A");
  engine.Find("three")->SetAsFirstSibling();
  EXPECT_EQ(app.Draw().Texts(), (std::vector<std::string>{"three", "one", "two"}));
  EXPECT_FLOAT_EQ(app.Draw().commands[0].text.color.a, 0.5f);
  engine.Find("three")->SetAsLastSibling();
  EXPECT_EQ(app.Draw().Texts(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(AnimatorTest, BooleanParametersDriveTheirClipsAndEndCallbacksFire) {
  HeadlessApp app;
  Engine& engine = app.engine();
  Animator* anim = nullptr;
  engine.RegisterScene("A", [&](Engine& e) { anim = e.CreateRoot("dice")->Add<Animator>(); });
  engine.LoadSceneNow("A");
  int finished = 0;
  // A clip here is its length in seconds, whether it loops, the function that poses the element,
  // and one that undoes the pose when the clip stops; null means there is nothing to undo.
  anim->AddClip("roll", {0.5f, false, [](Element& el, float t) { el.localRotation = t * 100; }, nullptr});
  anim->AddClip("blink", {0.2f, true,
                          [](Element& el, float t) {
                            el.localScale = {1 + t, 1};
                          },
                          [](Element& el) {
                            el.localScale = {1, 1};
                          }});
  anim->BindBool("startBlinking", "blink");
  anim->onFinished = [&] { ++finished; };
  anim->Play("roll");
  app.Seconds(0.45f);
  EXPECT_EQ(finished, 0);
  // Brings the total to about 0.55 s, past the end of the 0.5 s clip, so the callback fires once
  // and the animator stands still.
  app.Seconds(0.1f);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(anim->playing());
  anim->SetBool("StartBlinking", true);  // another parameter: names are case-sensitive
  EXPECT_FALSE(anim->playing());
  anim->SetBool("startBlinking", true);
  EXPECT_EQ(anim->currentClip(), "blink");
  // Five lengths of the 0.2 s clip go by, so it has started over several times.
  app.Seconds(1.0f);
  EXPECT_TRUE(anim->playing()) << "a looping clip goes on";
  anim->SetBool("startBlinking", false);
  EXPECT_FALSE(anim->playing());
  EXPECT_EQ(engine.Find("dice")->localScale.x, 1.0f) << "stopping restores the element";
}

TEST(AnimatorTest, UnseenACosmeticLoopStandsAtItsStartUntilItIsDrawnForAScreenAgain) {
  HeadlessApp app;
  Engine& engine = app.engine();
  Animator* anim = nullptr;
  engine.RegisterScene("A", [&](Engine& e) { anim = e.CreateRoot("token")->Add<Animator>(); });
  engine.LoadSceneNow("A");
  Element& token = *engine.Find("token");
  int applied = 0;
  // Counts how often the clip poses the element, which shows whether it gets a step per frame even
  // when the pose itself would look the same.
  auto pulse = [&](Element& el, float t) {
    ++applied;
    el.localScale = {1 + t, 1 + t};
  };
  auto rest = [](Element& el) { el.localScale = {1, 1}; };
  anim->AddClip("blink", {0.8f, true, pulse, rest, /*cosmetic=*/true});
  anim->AddClip("spin", {0.8f, true, [](Element& el, float t) { el.localRotation = t * 100; }, nullptr});
  anim->AddClip("hop", {0.5f, false, pulse, rest, /*cosmetic=*/true});
  engine.cosmeticMotion = false;

  anim->Play("blink");
  EXPECT_EQ(applied, 1) << "the clip still shows its start";
  app.Frames(5);
  EXPECT_EQ(applied, 1) << "an unseen cosmetic clip has no step per frame";
  EXPECT_EQ(token.localScale.x, 1.0f);
  EXPECT_TRUE(anim->playing()) << "it plays on for whoever asks";

  // Shown for a screen again, it moves from where it stood.
  engine.cosmeticMotion = true;
  app.Frames(2);
  EXPECT_EQ(applied, 1) << "nothing wakes it but being drawn";
  // The flag alone does not start the clip again; a draw with the flag on does, and the time after
  // it moves the scale.
  app.Draw();
  app.Seconds(0.2f);
  EXPECT_GT(applied, 1);
  EXPECT_GT(token.localScale.x, 1.05f);
  anim->Stop();
  EXPECT_EQ(token.localScale.x, 1.0f) << "stopping restores the element";

  // Motion that is not cosmetic, and the end of a clip that others wait for, go on unseen.
  engine.cosmeticMotion = false;
  anim->Play("spin");
  app.Seconds(0.4f);
  EXPECT_GT(token.localRotation, 30.0f);
  int finished = 0;
  anim->onFinished = [&] { ++finished; };
  // Cosmetic as well, but it does not loop: it has an end that onFinished reports, so it must run
  // to that end even while unseen.
  anim->Play("hop");
  app.Seconds(0.6f);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(anim->playing());

  // A cosmetic clip started unseen, then a plain one: the plain one runs at once.
  anim->Play("blink");
  app.Frames(2);
  // Wipes the angle left by the earlier spin, which would otherwise pass the last check without
  // any motion.
  token.localRotation = 0;
  // The unseen blink left the animator without steps per frame; playing a clip that is not
  // cosmetic has to give them back.
  anim->Play("spin");
  app.Seconds(0.4f);
  EXPECT_GT(token.localRotation, 30.0f);
}

TEST(AnimatorTest, AStateCopiedBackPlaysOnFromItsOwnClipsAfterTheCopyIsGone) {
  HeadlessApp app;
  Engine& engine = app.engine();
  Animator* anim = nullptr;
  engine.RegisterScene("A", [&](Engine& e) { anim = e.CreateRoot("die")->Add<Animator>(); });
  engine.LoadSceneNow("A");
  int finished = 0;
  anim->AddClip("roll", {0.5f, false, [](Element& el, float t) { el.localRotation = t * 100; }, nullptr});
  anim->onFinished = [&] { ++finished; };
  anim->Play("roll");
  app.Seconds(0.1f);
  std::unique_ptr<Component> saved = anim->SaveState();
  // The roll stands at about 0.4 s here and goes back to 0.1 s with the restore. Another 0.3 s
  // brings it to 0.4 s again; without the restore it would be at 0.7 s and over.
  app.Seconds(0.3f);
  anim->RestoreState(*saved);
  // Frees the copy before the clip plays on, so an animator that still pointed at the copy's clips
  // instead of its own would be reading freed memory.
  saved.reset();
  app.Seconds(0.3f);
  EXPECT_GT(engine.Get("die").localRotation, 30.0f);
  EXPECT_TRUE(anim->playing()) << "put back to 0.1 s into the roll, it has not ended yet";
  app.Seconds(0.2f);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(anim->playing());
}

TEST(InputFieldTest, TypingGoesToTheFocusedFieldWithinItsLimitAndPasswordsAreMasked) {
  HeadlessApp app;
  Engine& engine = app.engine();
  InputField* field = nullptr;
  std::string ended;
  engine.RegisterScene("A", [&](Engine& e) {
    Element* el = e.CreateRoot("name");
    field = el->Add<InputField>();
    field->characterLimit = 5;
    field->onEndEdit = [&](const std::string& t) { ended = t; };
  });
  engine.LoadSceneNow("A");
  // Nothing has the focus yet, so this text has nowhere to go and must not turn up later.
  engine.TextInput("ignored");
  EXPECT_EQ(field->text, "");
  ASSERT_TRUE(engine.TapElement("name"));
  engine.TextInput("Zoë\x07 and more");
  // The control character is dropped and the limit counts characters, not bytes: Z, o, ë, space
  // and a make five, although ë takes two bytes in UTF-8.
  EXPECT_EQ(field->text, "Zoë a");
  engine.PressKey(Key::Backspace);
  engine.PressKey(Key::Backspace);
  engine.PressKey(Key::Backspace);
  // The three presses remove a, the space and ë. The last one has to go as a whole, or half of its
  // bytes would remain behind "Zo".
  EXPECT_EQ(field->text, "Zo");
  field->contentType = ContentType::Password;
  EXPECT_EQ(field->DisplayText(), "**");
  engine.PressKey(Key::Enter);
  EXPECT_EQ(ended, "Zo");
  EXPECT_EQ(engine.focusedInput(), nullptr);
}

TEST(DropdownTest, AnOpenListTakesTheNextTapAndReportsTheChoice) {
  HeadlessApp app;
  Engine& engine = app.engine();
  Dropdown* dd = nullptr;
  // No valid index, so a callback that did not fire cannot be mistaken for a choice.
  int changed = -1;
  engine.RegisterScene("A", [&](Engine& e) {
    Element* canvas = e.CreateRoot("canvas");
    canvas->localScale = {1 / kPixelsPerUnit, 1 / kPixelsPerUnit};
    Element* el = canvas->AddChild("countries");
    el->size = {600, 100};
    dd = el->Add<Dropdown>();
    for (int i = 0; i < 20; ++i) dd->options.push_back({"Country " + std::to_string(i), {}});
    dd->onValueChanged = [&](int v) { changed = v; };
  });
  engine.LoadSceneNow("A");
  ASSERT_TRUE(engine.TapElement("countries"));
  EXPECT_TRUE(dd->open());
  // Third row below the control: control centre at canvas y 960, rows of 90 below its bottom edge.
  engine.TapAt({540, 960 + 50 + 90 * 2 + 45});
  // The tap landed at y 1235: 960 for the centre, 50 to the bottom edge, 180 for two rows and 45
  // to the middle of the third, which is index 2.
  EXPECT_FALSE(dd->open());
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(dd->value, 2);
  ASSERT_TRUE(engine.TapElement("countries"));
  engine.Scroll(60 * 5);
  // A scroll of 60 moves the list by one row, so 300 brings the sixth option, index 5, to the top.
  EXPECT_EQ(dd->firstVisibleRow(), 5);
  engine.TapAt({20, 20});  // elsewhere: closes, keeps the choice
  EXPECT_FALSE(dd->open());
  EXPECT_EQ(dd->value, 2);
}

TEST(DropdownTest, TypingInAnOpenListJumpsToTheFirstMatch) {
  HeadlessApp app;
  Engine& engine = app.engine();
  Dropdown* dd = nullptr;
  std::vector<int> changes;
  engine.RegisterScene("A", [&](Engine& e) {
    Element* canvas = e.CreateRoot("canvas");
    canvas->localScale = {1 / kPixelsPerUnit, 1 / kPixelsPerUnit};
    Element* el = canvas->AddChild("countries");
    el->size = {600, 100};
    dd = el->Add<Dropdown>();
    // Three rows of nine options, so a match further down is in view only if typing scrolls the
    // list as well.
    dd->visibleRows = 3;
    for (const char* name : {"Afghanistan", "\u00c5land Islands", "Albania", "Georgia", "Germany", "Ghana", "Greece",
                             "United Kingdom", "United States"})
      dd->options.push_back({name, {}});
    dd->onValueChanged = [&](int v) { changes.push_back(v); };
  });
  engine.LoadSceneNow("A");
  auto text = [&] { return dd->options[static_cast<size_t>(dd->value)].text; };
  ASSERT_EQ(engine.TapAt(Engine::SceneToCanvas(engine.Get("countries").position())), &engine.Get("countries"));
  ASSERT_TRUE(dd->open());
  // Each step types, then lets `pause` seconds pass; letters a second apart start afresh.
  struct Step {
    const char* typed;
    const char* expected;
    float pause;
  } steps[] = {
      {"g", "Georgia", 0},        {"e", "Georgia", 0},        {"R", "Germany", 1.1f},
      {"g", "Ghana", 0},          {"g", "Greece", 1.1f},     // the same letter again steps on
      {"a", "Afghanistan", 0},    {"a", "\u00c5land Islands", 0}, {"a", "Albania", 1.1f},  // accents aside
      {"united s", "United States", 1.1f},
      {"x", "United States", 1.1f},  // no match: nothing moves
  };
  // Letters typed in quick succession add up: "g", "ge" and "geR" lead to Georgia, Georgia,
  // Germany, whatever their case. After a pause a lone letter looks onward from the current
  // choice, so "g" goes from Germany to Ghana, and "a" from Greece wraps round to Afghanistan.
  // "united s" passes over United Kingdom because its last letter does not fit.
  for (const Step& st : steps) {
    engine.TextInput(st.typed);
    EXPECT_EQ(text(), st.expected) << st.typed;
    EXPECT_TRUE(dd->open()) << "typing keeps the list open";
    EXPECT_LE(dd->firstVisibleRow(), dd->value) << st.typed << ": the match is in view";
    EXPECT_LT(dd->value, dd->firstVisibleRow() + dd->RowsShown()) << st.typed;
    if (st.pause > 0) app.Seconds(st.pause);
  }
  // Index 8 is United States; the "x" after it found nothing and so must not have reported another
  // choice.
  EXPECT_EQ(changes.back(), 8);
  engine.PressKey(Key::Enter);
  EXPECT_FALSE(dd->open());
  EXPECT_EQ(text(), "United States");
  // Closed, the list takes no typing.
  engine.TextInput("g");
  EXPECT_EQ(text(), "United States");
}

// The second notice waits for the first, and its own two seconds begin when it appears: 1.9 s
// still shows the first, 2.1 s the second, and about 4.2 s none, which currentToast reports as an
// empty string.
TEST(ToastTest, NoticesShowOneAfterAnotherForAboutTwoSeconds) {
  HeadlessApp app;
  Engine& engine = app.engine();
  engine.ShowToast("first");
  engine.ShowToast("second");
  EXPECT_EQ(engine.currentToast(), "first");
  EXPECT_TRUE(app.Draw().Shows("first"));
  app.Seconds(1.9f);
  EXPECT_EQ(engine.currentToast(), "first");
  app.Seconds(0.2f);
  EXPECT_EQ(engine.currentToast(), "second");
  app.Seconds(2.1f);
  EXPECT_EQ(engine.currentToast(), "");
}

// The desktop loop sleeps while nothing moves, for as long as IdleSeconds says; a notice must
// still be drawn at full strength on its way in and out.
TEST(ToastTest, AWindowThatSleepsWhenIdleStillShowsTheNotice) {
  HeadlessApp app;
  Engine& engine = app.engine();
  engine.ShowToast("Your progress can't be saved: the disk is full");
  float strongest = 0;
  // The limit of 400 rounds ends the test even if the notice never goes away.
  for (int wake = 0; wake < 400 && !engine.currentToast().empty(); ++wake) {
    engine.Step(1.0f / 60);
    for (const DrawCommand& c : app.Draw().commands)
      if (c.kind == DrawCommand::Kind::Text && c.utf8 == "Your progress can't be saved: the disk is full")
        strongest = std::max(strongest, c.text.color.a);
    // Plays the sleeping window: when the engine says that nothing is due for longer than a frame,
    // that whole time passes in one step. An answer that is too long during the fade would jump
    // over the strong part, and `strongest` would stay low.
    const double idle = engine.IdleSeconds();
    if (idle > 1.0 / 60) engine.Step(static_cast<float>(idle));  // slept, then woke for the due moment
  }
  EXPECT_GT(strongest, 0.95f);
  EXPECT_EQ(engine.currentToast(), "");
}


// FindUnder must give the very element that Element::Find gives by searching the subtree, or null
// where that gives null. The cases cover a child further down, the scope itself, a name that also
// exists elsewhere, an element on its way out, one outside the scope and one that does not exist.
TEST_F(EngineTest, FindUnderFindsWhatASearchOfTheSubtreeFinds) {
  engine.RegisterScene("A", [](Engine& e) {
    Element* seat = e.CreateRoot("seat");
    seat->AddChild("die")->AddChild("face");
    seat->AddChild("name");
    Element* other = e.CreateRoot("other");
    other->AddChild("name");  // the same name in another subtree
    other->AddChild("elsewhere");
    seat->AddChild("going");
  });
  engine.LoadSceneNow("A");
  Element& seat = engine.Get("seat");
  engine.Get("going").Destroy();  // its removal is due at the frame's end
  // Made directly and not through CreateRoot, so it is none of the engine's roots; a search under
  // it must still find its child.
  Element loose(&engine, "loose");
  loose.AddChild("face");
  struct Case {
    Element* scope;
    const char* name;
  };
  const Case cases[] = {{&seat, "face"},  {&seat, "seat"},      {&seat, "name"},
                        {&seat, "going"}, {&seat, "elsewhere"}, {&seat, "nowhere"},
                        {&loose, "face"}, {&engine.Get("die"), "name"}};
  for (const Case& c : cases) EXPECT_EQ(engine.FindUnder(*c.scope, c.name), c.scope->Find(c.name)) << c.name;
  // Two searches that both found nothing would agree as well, so one hit and one miss are pinned
  // down on their own.
  EXPECT_NE(engine.FindUnder(seat, "name"), nullptr);
  EXPECT_EQ(engine.FindUnder(seat, "elsewhere"), nullptr);
}

// A component whose state a reset copies back: it counts its frames and logs its lifecycle.
class Counter : public Component {
 public:
  // This line sets Counter apart from Uncopied further down, over which a reset refuses.
  VELMORA_COPIED_STATE(Counter)
  explicit Counter(std::string n) : name(std::move(n)) {}
  std::string name;
  int frames = 0;
  void Awake() override { gLog->push_back("awake " + name); }
  void Update(float) override { ++frames; }
  void OnDestroy() override {
    if (gLog) gLog->push_back("destroy " + name);  // not when the app closes after the test
  }
};

// The names of a tree, children in brackets, in drawing order.
std::string Shape(const Element& e) {
  std::string out = e.name();
  // An element without children gets no brackets, so an emptied yard reads "yard" and a filled one
  // "yard[token]".
  if (e.children().empty()) return out;
  out += "[";
  for (size_t i = 0; i < e.children().size(); ++i) {
    if (i) out += ' ';
    out += Shape(*e.children()[i]);
  }
  return out + "]";
}

// Builds a small scene of counters that is kept for a reset, lets it run and clears the log. The
// three frames matter: every counter stands at 3 before a test begins, so a state put back to 0
// can be told from one that was left alone. `built` is what Tree gives for the scene as built.
class SceneResetTreeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine.RegisterScene("Match", [](Engine& e) {
      Element* board = e.CreateRoot("board");
      for (const char* n : {"a", "b", "c"}) board->AddChild(n)->Add<Counter>(n);
      e.CreateRoot("yard")->AddChild("token")->Add<Counter>("token");
    });
    // Asked for before the load, so that the state to go back to is the one the build leaves.
    engine.KeepSceneForReset("Match");
    engine.LoadSceneNow("Match");
    app.Frames(3);
    log.clear();
  }
  std::string Tree() const {
    std::string out;
    for (auto& r : engine.roots()) {
      if (!out.empty()) out += ' ';
      out += Shape(*r);
    }
    return out;
  }
  const std::string built = "board[a b c] yard[token]";
};

TEST_F(SceneResetTreeTest, MovedAndReorderedElementsGoBackUnderTheirParentsInTheirBuiltOrder) {
  // The reference is kept across the reset, so that the address can show whether the element is
  // the same one or a new one of the same name.
  Element& token = engine.Get("token");
  token.SetParent(&engine.Get("board"));  // out of the yard onto the board
  engine.Get("a").SetAsLastSibling();
  engine.Get("c").SetActive(false);
  app.Frames(2);
  // Makes sure the tree really was changed: the token was appended after c, then a moved behind
  // it. Otherwise the reset could pass by doing nothing.
  ASSERT_EQ(Tree(), "board[b c token a] yard");
  std::string why;
  ASSERT_TRUE(engine.ResetScene(&why)) << why;
  EXPECT_EQ(Tree(), built);
  EXPECT_EQ(token.parent(), engine.Find("yard"));
  EXPECT_TRUE(engine.Get("c").activeSelf());
  // The same elements, each told it goes and woken again, with the state the build left.
  EXPECT_EQ(&engine.Get("token"), &token);
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroy token"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "awake token"), 1);
  // It had counted five frames, three in SetUp and two here.
  EXPECT_EQ(token.Get<Counter>()->frames, 0);
  app.Frames(1);
  // Covers c too, which was switched off and would stay at 0 if the reset had not made it active
  // and due for updates again.
  for (const char* n : {"a", "b", "c", "token"}) EXPECT_EQ(engine.Get(n).Get<Counter>()->frames, 1) << n;
}

TEST_F(SceneResetTreeTest, ElementsAndComponentsThatCameLaterGoAndTheBuiltOnesStay) {
  Element* late = engine.Get("b").AddChild("late");
  late->Add<Counter>("late");
  engine.Get("a").Add<Counter>("extra");
  // The token has to be moved back to the yard before "late" is removed, or it would be destroyed
  // along with its temporary parent.
  engine.Get("token").SetParent(late);  // a built element under one that goes
  app.Frames(1);
  // Also drops the "awake extra" of its arrival, so the count of 0 below means that the reset did
  // not wake a component it was about to remove.
  log.clear();
  std::string why;
  ASSERT_TRUE(engine.ResetScene(&why)) << why;
  EXPECT_EQ(Tree(), built);
  EXPECT_EQ(engine.Find("late"), nullptr);
  EXPECT_EQ(engine.Get("a").components().size(), 1u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroy late"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroy extra"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "awake extra"), 0);
  app.Frames(1);
  EXPECT_EQ(engine.Get("token").Get<Counter>()->frames, 1);
}

// A component that keeps no copy of its state.
class Uncopied : public Component {};

// The search for an obstacle follows the tree: manager, board, a, b, c. Once the manager is kept
// alive and thereby left out, b is named, although c holds an Uncopied as well.
TEST_F(EngineTest, AResetRefusesOverTheFirstComponentThatKeepsNoCopyAndPassesOverRootsItLeavesBe) {
  engine.RegisterScene("Match", [](Engine& e) {
    e.CreateRoot("manager")->Add<Uncopied>();
    Element* board = e.CreateRoot("board");
    board->Add<Counter>("board");
    board->AddChild("a")->Add<Counter>("a");
    Element* b = board->AddChild("b");
    b->Add<Counter>("b");
    b->Add<Uncopied>();
    board->AddChild("c")->Add<Uncopied>();
  });
  engine.KeepSceneForReset("Match");
  engine.LoadSceneNow("Match");
  app.Frames(1);
  std::string why;
  EXPECT_FALSE(engine.ResetScene(&why));
  EXPECT_NE(why.find("element \"manager\""), std::string::npos) << why;
  EXPECT_NE(why.find("Uncopied"), std::string::npos) << why;
  // A manager that keeps itself alive is left be: the first one of the rest is named.
  engine.Get("manager").KeepAlive();
  EXPECT_FALSE(engine.ResetScene(&why));
  EXPECT_NE(why.find("element \"b\""), std::string::npos) << why;
  // The one frame run after the load still counts. "b" has a Counter that could have been copied
  // back, so a reset that worked through the components before noticing the obstacle would have
  // put it to 0.
  EXPECT_EQ(engine.Get("b").Get<Counter>()->frames, 1) << "a refused reset changes nothing";
  // Without them, the rest is put back.
  engine.RegisterScene("Plain", [](Engine& e) { e.CreateRoot("board")->AddChild("a")->Add<Counter>("a"); });
  engine.KeepSceneForReset("Plain");
  engine.LoadSceneNow("Plain");
  app.Frames(2);
  // The manager kept itself alive through this load and still has its Uncopied; the reset has to
  // succeed in spite of it.
  EXPECT_TRUE(engine.ResetScene(&why)) << why;
  EXPECT_EQ(engine.Get("a").Get<Counter>()->frames, 0);
}

}  // namespace
}  // namespace velmora
