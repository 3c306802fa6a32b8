#include "rules/game_controller.h"

#include "gameplay/game_initializer.h"
#include "platform/engine.h"
#include "rules/ai.h"
#include "rules/check_win.h"
#include "rules/dice.h"
#include "rules/marker.h"
#include "rules/player_activation.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

std::string GameController::GAME_STATE;
int GameController::playerTurn = 0;
bool GameController::gameRunning = false;
bool GameController::checkChangeTurn = false;
bool GameController::onlineMultiplayer_diceRoll = false;
bool GameController::isNetworkAvaiable = false;
int GameController::coinRoomNextSeat = -1;
float GameController::timeToChangeTurn_ifNotTaken = 0;

namespace {
constexpr float kIdleSecondsBeforeTurnChange = 20.0f;
}

bool GameController::IsTappingSeat(int seat) {
  return GameInitializer::IsLocalMatch() || seat == GC::PLAYER_1;
}

bool GameController::IsAutomaticSeat(int seat) {
  return (GameInitializer::IsComputerMatch() || GameInitializer::IsCoinRoom()) && seat != GC::PLAYER_1;
}

void GameController::Awake() {
  gameManager = engine().Find(GC::GAME_MANAGER);
  if (gameManager) {
    init_ = gameManager->Get<GameInitializer>();
    activation_ = gameManager->Get<PlayerActivation>();
    checkWin_ = gameManager->Get<CheckWin>();
    ai_ = gameManager->Get<AI>();
  }
  if (init_) {
    init_->LookUp();
    dice = init_->dice[0];
  }
  for (int s = 0; s < 4; ++s)
    for (int t = 0; t < 4; ++t) playingArea[s][t] = s;
  checkLoop_AI_Dice = false;
  checkLoop_AI_Marker = false;
  onlineMultiplayer_diceRoll = false;
  isNetworkAvaiable = false;
}

void GameController::Start() {
  GAME_STATE = GC::DICE_ROLL;
  checkChangeTurn = false;
  markerNo = -1;
  gameRunning = true;
}

void GameController::Update(float) {
  if (gameRunning) StartGame();
}

void GameController::StartGame() {
  if (GAME_STATE.empty() || !init_ || !activation_) return;
  if (Is(GAME_STATE, GC::DICE_ROLL)) {
    DiceRollStep();
  } else if (Is(GAME_STATE, GC::MARKER_SELECT)) {
    MarkerSelectStep();
  } else if (Is(GAME_STATE, GC::MARKER_MOVE)) {
    MarkerMoveStep();
  } else if (Is(GAME_STATE, GC::CHECK_WIN)) {
    CheckWinStep();
  } else if (Is(GAME_STATE, GC::CHANGE_PLAYER)) {
    ChangePlayerStep();
  }
}

void GameController::DiceRollStep() {
  if (!dice) return;
  const bool seat0 = playerTurn == GC::PLAYER_1;
  const bool tapped = dice->isClicked;
  if ((GameInitializer::IsLocalMatch() && tapped) || (GameInitializer::IsComputerMatch() && seat0 && tapped) ||
      (GameInitializer::IsCoinRoom() && seat0 && tapped && isNetworkAvaiable)) {
    timeToChangeTurn_ifNotTaken = 0;
    dice->RollDice();
    GAME_STATE = GC::MARKER_SELECT;
    return;
  }
  if (GameInitializer::IsComputerMatch() && !seat0 && !checkLoop_AI_Dice) {
    checkLoop_AI_Dice = true;
    dice->RollDice();
    return;
  }
  if (GameInitializer::IsCoinRoom() && !seat0 && !checkLoop_AI_Dice && onlineMultiplayer_diceRoll) {
    checkLoop_AI_Dice = true;
    onlineMultiplayer_diceRoll = false;
    if (playerTurn >= 0 && playerTurn < 4) dice = init_->dice[playerTurn];
    if (dice) dice->RollDice();
  }
}

void GameController::MarkerSelectStep() {
  if (playerTurn < 0 || playerTurn > 3) return;
  if (GameInitializer::IsSnakesAndLadders()) {
    marker = init_->marker[playerTurn][0];
    markerNo_AI = 0;
    return;
  }
  const bool tapping = IsTappingSeat(playerTurn);
  const bool automatic = IsAutomaticSeat(playerTurn);
  for (int i = 0; i < 4; ++i) {
    marker = init_->marker[playerTurn][i];
    if (tapping && marker->isClicked) {
      GAME_STATE = GC::MARKER_MOVE;
      markerNo = i;
      return;
    }
    if (GameInitializer::IsComputerMatch() && playerTurn != GC::PLAYER_1 && !checkLoop_AI_Marker) {
      markerNo_AI = -1;
      markerNo_AI = ai_ ? ai_->ChooseBestMove(playerTurn) : -1;
      checkLoop_AI_Marker = true;
    } else if (GameInitializer::IsCoinRoom() && playerTurn != GC::PLAYER_1 && !checkLoop_AI_Marker) {
      // A remote seat moves the token the service names, once the service has named it; the
      // turn activation has offered only the tokens the roll lets move.
      checkLoop_AI_Marker = true;
    }
    if (automatic && markerNo_AI >= 0 && markerNo_AI < 4) {
      marker = init_->marker[playerTurn][markerNo_AI];
      GAME_STATE = GC::MARKER_MOVE;
    }
  }
}

void GameController::MarkerMoveStep() {
  if (playerTurn < 0 || playerTurn > 3) return;
  if (GameInitializer::IsSnakesAndLadders()) {
    // One token per seat: whoever rolled, token 0 is the one that moves.
    marker = init_->marker[playerTurn][0];
    if (IsAutomaticSeat(playerTurn)) markerNo_AI = 0;
  }
  if (!marker) return;
  if (IsTappingSeat(playerTurn)) {
    marker->MoveMarker(playerTurn, markerNo);
  } else {
    marker->MoveMarker(playerTurn, markerNo_AI);
  }
  if (!marker->isMoving) GAME_STATE = GC::CHECK_WIN;
}

void GameController::CheckWinStep() {
  if (!checkWin_) return;
  const bool won = GameInitializer::IsSnakesAndLadders() ? checkWin_->Check_Win_SAL(playerTurn) : checkWin_->Check_Win();
  GAME_STATE = GC::CHANGE_PLAYER;
  if (won) GameInitializer::EndGameMethod();
}

void GameController::ChangePlayerStep() {
  if (checkChangeTurn) return;
  const bool coinRoom = GameInitializer::IsCoinRoom();
  // In a coin room the service says who is next; the hand-over waits for its word, and there
  // is none once the match is over.
  if (coinRoom && coinRoomNextSeat < 0) return;
  checkChangeTurn = true;
  if (coinRoom && playerTurn == GC::PLAYER_1) {
    dice = init_->dice[0];
    GameInitializer::fillAmount = 0.92f;
  }
  // Every coin-room turn is handed over here, seat 0's too, whatever the seat count: the
  // service's clock never has to do it for a finished move.
  if (GameInitializer::IsLocalMatch() || GameInitializer::IsComputerMatch() || coinRoom) HandOver();
  markerNo = -1;
}

void GameController::HandOver() {
  playerTurn = activation_->ChangePlayer(playerTurn);
  if (GameInitializer::IsCoinRoom() && coinRoomNextSeat >= 0 && coinRoomNextSeat < 4) {
    // The rules here agree with the service's next seat; should they not, the service holds.
    if (coinRoomNextSeat != playerTurn) {
      for (Dice* d : init_->dice)
        if (d) d->canClick = false;
      playerTurn = coinRoomNextSeat;
      activation_->ActivateDice(playerTurn);
      activation_->ActivateArrows(playerTurn);
    }
    coinRoomNextSeat = -1;
  }
  if (playerTurn >= 0 && playerTurn < 4) dice = init_->dice[playerTurn];
  checkLoop_AI_Dice = false;
  checkLoop_AI_Marker = false;
  GAME_STATE = GC::DICE_ROLL;
  checkChangeTurn = false;
}

void GameController::ChangeTurnIfTimeExceeds() {
  timeToChangeTurn_ifNotTaken += engine().deltaTime();
  if (timeToChangeTurn_ifNotTaken > kIdleSecondsBeforeTurnChange) {
    timeToChangeTurn_ifNotTaken = 0;
    setTurnAfterTimeOut();
  }
}

void GameController::setTurnAfterTimeOut() {
  if (!init_ || !activation_ || playerTurn < 0 || playerTurn > 3) return;
  dice = init_->dice[playerTurn];
  // The die shows 1, so that the hand-over grants no extra turn for a six.
  if (dice) dice->diceValue = 1;
  playerTurn = activation_->ChangePlayer(playerTurn);
  // The next roll is the new seat's: its die is the one to watch from now on.
  if (playerTurn >= 0 && playerTurn < 4) dice = init_->dice[playerTurn];
  checkLoop_AI_Dice = false;
  checkLoop_AI_Marker = false;
  GAME_STATE = GC::DICE_ROLL;
}

}  // namespace velmora
