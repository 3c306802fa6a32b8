// The reward screens of the start menus: the prize wheel, its result, the daily bonus and the
// advert bonus, and the waiting time under the spin control.
#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/start_menu_layout.h"
#include "services/game_constants.h"
#include "services/rewards.h"

namespace velmora::menus {

namespace {

using GC = GameConstants;
namespace colors = kit::colors;

void NoTaps(Element* e) {
  if (auto* img = e->Get<Image>()) img->raycastTarget = false;
}

Element* BigCoins(Element* panel, const std::string& textName, Vec2 pos) {
  Element* glow = panel->AddChild(textName + "Glow");
  glow->localPosition = {pos.x, pos.y + 60};
  glow->size = {300, 300};
  auto* halo = glow->Add<Image>();
  halo->color = {1.0f, 0.85f, 0.35f, 0.35f};
  halo->cornerRadius = 150;
  halo->raycastTarget = false;
  NoTaps(kit::Picture(panel, textName + "Coin", "ui/coin", {pos.x, pos.y + 60}, {220, 220}));
  Element* amount = kit::Label(panel, textName, "", {pos.x, pos.y - 110}, {640, 120}, 96, colors::kPrimary);
  amount->Get<Text>()->outline = colors::kPrimaryEdge;
  amount->Get<Text>()->outlineWidth = 6;
  amount->Get<Text>()->wrap = false;
  return amount;
}

// Where each prize's segment lies on the wheel, in degrees clockwise from the top of the
// unturned art: it reaches from half-way to the previous prize's resting angle to half-way to
// the next one's, so at a prize's resting angle the pointer stands inside its segment. The
// wheel's art (ui/spin_wheel) is drawn with these same edges.
std::vector<float> SegmentCentres() {
  std::vector<int> order(SpinPrizes::kCount);
  for (int i = 0; i < SpinPrizes::kCount; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [](int a, int b) { return SpinPrizes::FinalAngle(a) < SpinPrizes::FinalAngle(b); });
  std::vector<float> centre(SpinPrizes::kCount);
  for (int k = 0; k < SpinPrizes::kCount; ++k) {
    const float at = SpinPrizes::FinalAngle(order[k]);
    float prev = SpinPrizes::FinalAngle(order[(k + SpinPrizes::kCount - 1) % SpinPrizes::kCount]);
    float next = SpinPrizes::FinalAngle(order[(k + 1) % SpinPrizes::kCount]);
    if (prev > at) prev -= 360;
    if (next < at) next += 360;
    centre[order[k]] = ((prev + at) / 2 + (at + next) / 2) / 2;
  }
  return centre;
}

}  // namespace

void BuildRewardScreens(Element* root, Element* main) {
  // The time left until the next free spin, under the spin control's caption.
  Element* wait = kit::Panel(main, GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT + "Pill", {-270, -557}, {200, 46},
                             {0.10f, 0.05f, 0.26f, 0.72f}, 23, colors::kPrimary, 3);
  NoTaps(wait);
  Element* waitText = kit::Label(wait, GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT, "---", {0, 0}, {190, 44}, 30,
                                 colors::kPrimary);
  waitText->Get<Text>()->wrap = false;

  // The wheel.
  Element* dialog = HiddenDialog(root, GC::CANVAS_SPIN, {900, 1240});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::CANVAS_SPIN + "Header", "Daily spin");
  CornerButton(panel, GC::SPIN_CANVAS_BACK_BUTTON, false);
  Element* wheel = kit::Picture(panel, GC::SPIN_ANIM, "ui/spin_wheel", {0, 60}, {760, 760});
  NoTaps(wheel);
  wheel->localRotation = 25;
  wheel->Add<Animator>();
  const std::vector<float> centres = SegmentCentres();
  for (int i = 0; i < SpinPrizes::kCount; ++i) {
    const float a = centres[i] * 3.14159265f / 180.0f;
    const float r = 245;  // the art's 262 of 300 on a wheel of 760 puts the rim at 332
    Element* label = kit::Label(wheel, GC::SPIN_ANIM + "Prize" + std::to_string(i),
                                std::to_string(SpinPrizes::kCoins[i]), {r * std::sin(a), r * std::cos(a)}, {170, 64},
                                i == 1 ? 40 : 48, colors::kWhite);
    label->localRotation = -centres[i];  // upright when its segment is under the pointer
    label->Get<Text>()->outline = {0.12f, 0.05f, 0.30f, 0.85f};
    label->Get<Text>()->outlineWidth = 4;
    label->Get<Text>()->wrap = false;
  }
  NoTaps(kit::Picture(panel, GC::CANVAS_SPIN + "Pointer", "ui/spin_pointer", {0, 455}, {110, 146}));
  kit::TextButton(panel, GC::SPIN_CANVAS_SPIN_BUTTON, "SPIN", {0, -470}, {480, 130}, colors::kPrimary, "icons/spin");

  // The prize of a spin.
  Element* win = HiddenDialog(root, GC::CANVAS_SPIN_WIN_DIALOG, {820, 860});
  Element* winPanel = PanelOf(win);
  DialogHeader(winPanel, GC::CANVAS_SPIN_WIN_DIALOG + "Header", "You won!");
  NoTaps(kit::Picture(winPanel, GC::CANVAS_SPIN_WIN_DIALOG_TEXT_IMAGE, "ui/congratulations", {0, 250}, {620, 150}));
  BigCoins(winPanel, GC::SPIN_WIN_DIALOG_COINS_TEXT, {0, 10});
  kit::Label(winPanel, GC::CANVAS_SPIN_WIN_DIALOG + "Caption", "coins added to your balance", {0, -210}, {700, 60}, 36,
             {0.40f, 0.36f, 0.52f, 1});
  kit::TextButton(winPanel, GC::SPIN_WIN_DIALOG_OK_BUTTON, "Collect", {0, -330}, {420, 120}, colors::kOk);

  // The daily bonus.
  Element* daily = HiddenDialog(root, GC::CANVAS_DAILY_BONUS, {820, 860});
  Element* dailyPanel = PanelOf(daily);
  DialogHeader(dailyPanel, GC::CANVAS_DAILY_BONUS + "Header", "Daily bonus");
  kit::Label(dailyPanel, GC::CANVAS_DAILY_BONUS + "Caption", "Come back every day for a bigger bonus!", {0, 270},
             {700, 110}, 38, colors::kInk);
  BigCoins(dailyPanel, GC::CANVAS_DAILY_BONUS_COINS_TEXT, {0, -20});
  kit::TextButton(dailyPanel, GC::CANVAS_DAILY_BONUS_OK_BUTTON, "Collect", {0, -330}, {420, 120}, colors::kOk);

  // The advert bonus.
  Element* ad = HiddenDialog(root, GC::CANVAS_WATCH_AD_BONUS, {820, 860});
  Element* adPanel = PanelOf(ad);
  DialogHeader(adPanel, GC::CANVAS_WATCH_AD_BONUS + "Header", "Free coins");
  kit::Label(adPanel, GC::CANVAS_WATCH_AD_BONUS + "Caption", "Thanks for watching!", {0, 270}, {700, 80}, 42,
             colors::kInk);
  BigCoins(adPanel, GC::CANVAS_WATCH_AD_BONUS_COINS_TEXT, {0, -20});
  kit::TextButton(adPanel, GC::CANVAS_WATCH_AD_BONUS_OK_BUTTON, "Collect", {0, -330}, {420, 120}, colors::kOk);
}

}  // namespace velmora::menus
