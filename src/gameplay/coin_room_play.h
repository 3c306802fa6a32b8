#pragma once
// The game-play scene's side of a coin-room match: it plays out what the game service says
// (the remote seats' rolls and moves with the service's values, expired turns, messages,
// players leaving, the end), sends this device's rolls, token choices and messages, shows the
// time the service gives each turn, and puts up the result with the check of the dice. The
// match itself is kept by CoinRoom, outside the scene.
#include <array>
#include <cstdint>
#include <string>

#include "frontend/online_account.h"
#include "platform/element.h"

namespace velmora {

class GameController;
class GameInitializer;
class PlayerActivation;

class CoinRoomPlay : public Component {
 public:
  // A scene put back to its start is a new match: answers to the old match's requests find
  // nobody, as they would after a new build.
  std::unique_ptr<Component> SaveState() const override { return SavedCopy(*this); }
  void RestoreState(const Component& saved) override {
    RestoreCopy(*this, saved);
    guard_ = AnswerGuard();
  }
  // A received message shows this long.
  static constexpr float kMessageSeconds = 4.0f;
  // A message of the service that waits this long for the board to be ready for it means the
  // board and the service disagree: the board is built again from the service's word.
  static constexpr double kStallSeconds = 12.0;

  void Start() override;
  void Update(float dt) override;
  void OnDestroy() override;

  // The live one, or nullptr outside a coin-room match.
  static CoinRoomPlay* current() { return current_; }

  // Quick chat: phrase 1-22 (the phrase buttons).
  void ChatPhrase(int phrase);
  // Puts a received phrase into the speech box of local seat 1-3.
  void ShowMessage(int localSeat, const std::string& text);
  // Hides speech box `p_no` (2, 3 or 4 for seats 1, 2, 3) after `timer` seconds, unless a
  // newer message has come into that box by then.
  void DisableChatBox(float timer, int p_no);
  // The exit dialog's Yes: leaves the match for good, once.
  void Leave();
  // The result panel's dice details.
  void OpenDiceDetails();
  void CloseDiceDetails();
  bool resultShown() const { return resultShown_; }

 private:
  void BuildFromSnapshot();
  void PlaceLudoToken(int seat, int token, int box);
  void PlaceSnakesToken(int seat, int box, bool unlocked);
  void ApplyEvents();
  bool Apply(const Json& event);
  void SetTurn(int localSeat);
  void OwnTurn();
  // With VELMORA_TRACE_COIN_ROOM set: the tokens offered on this device's turn, with their places.
  void TraceTokenChoice();
  void ProgressBox();
  void CheckifSurvived();
  void ShowResult(bool won);
  void FillResult();
  void Rebuild();
  bool DieRolling(int localSeat) const;
  std::string NameOf(int localSeat) const;

  static CoinRoomPlay* current_;
  GameInitializer* init_ = nullptr;
  GameController* controller_ = nullptr;
  PlayerActivation* activation_ = nullptr;
  AnswerGuard guard_;
  bool rollInFlight_ = false;
  int64_t ownRolledTurn_ = -1;   // the turn whose roll value this device has been given
  int64_t moveSentTurn_ = -1;
  int64_t alarmedTurn_ = -1;
  int64_t stallAskedFor_ = -1;
  int64_t tracedChoiceTurn_ = -1;
  bool built_ = false;
  bool resultShown_ = false;
  bool resultWon_ = false;
  std::array<int, 3> messageNo_{};  // the message each speech box shows, counted
};

}  // namespace velmora
