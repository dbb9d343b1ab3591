#pragma once
// The game controller: one component on the ball's node that owns all game
// state, every screen and every menu action. Its methods live in one file
// per concern (flow.cpp, scoring.cpp, shots.cpp, ../frontend/navigation.cpp,
// ../frontend/wiring.cpp, ../frontend/scorecard.cpp, ../startup/bringup.cpp,
// ../persistence/stats.cpp); this header groups the fields by owner.
//
// Index: constants · start-up · save record · flow and turns · scoring ·
// shot resolution · throwing and camera · screens · control wiring lookups ·
// scorecard and banners · settings and sound · statistics · instant replay ·
// methods.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/replay.h"
#include "game/types.h"
#include "persistence/GameSnapshot.h"
#include "persistence/SaveSystem.h"
#include "platform/Component.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Node.h"

namespace pf {
class AudioSource;
class Camera;
class LineRenderer;
class MeshRenderer;
class RigidBody;
enum class LoadMode;
class Node;
class Text;
class InputField;
class RectTransform;
class CanvasGroup;
class Toggle;
class Slider;
class Button;
}  // namespace pf
class termScript;
class resourcesPindrift;
class vgHighScoresScript;
struct UiWiring;

class mainScript : public pf::ComponentT<mainScript> {
 public:
  // The game's enums by their short names inside the controller.
  using enum GAME_MODE;
  using enum MODE_TYPE;
  using enum SCREENS;
  using enum TERM;
  using enum MESSAGE_TYPE;
  using enum GAME_CONFIG;

  mainScript();
  mainScript(const mainScript& o);
  ~mainScript() override;
  const char* typeName() const override { return "mainScript"; }
  void load(pf::FieldReader& r) override;
  void dump(pf::Json& j) const override;
  void registerOps() override;
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;
  void fixedUpdate() override;
  void onTriggerEnter(pf::Collider& other) override;

  // ---- build constants ----
  static constexpr const char* version = "1.75";
  static constexpr int versionCode = 10;
  static constexpr int THIS_GAME_ID = 29;
  static constexpr float screenRefWidth = 320.0f;
  static constexpr float CAM_POS_LIMIT_X_NORMAL = 3.0f;
  static constexpr float CAM_POS_LIMIT_X_iPAD = 2.5f;
  static constexpr int CAM_POS_LIMIT_Z = 85;
  static constexpr float BALL_OFFSET_LIMIT = 4.5f;
  static constexpr float MENU_BG_ALPHA_CHANGER = 3.0f;
  static constexpr float musicVolMultiplierMenu = 1.0f;
  static constexpr float musicVolMultiplierInGame = 1.0f;
  static constexpr int TOTAL_STATS_ROWS = 9;
  static constexpr GAME_CONFIG gameConfig = APP_PINDRIFT_HD;

  // ---- statics shared with the element animators ----
  static int startupCounter;
  static bool promoActive;
  static std::string vgPlayerStaticID;
  static bool bAnimateGui;
  static float btnAnimValue;
  static float gameNamePos;
  /// Resets the statics to their start values (a new run in the same process).
  static void resetStatics();

  // ---- start-up ----
  float screenWidth = 0, screenHeight = 0;
  float screenMul = 1;
  bool levelLoadingDone = false;
  resourcesPindrift* resourcesComp = nullptr;
  vgHighScoresScript* vgHighScoresComp = nullptr;

  // ---- save record ----
  SaveSystem saveData;

  // ---- flow and turns ----
  GAME_MODE gameMode = TEN_PIN;
  MODE_TYPE modeType = NORMAL;
  int playerCount = 1;
  int currentTurn = 0;
  int curFrame = 0;
  int curShot = 0;
  std::array<int, 4> throwNumber{};
  std::array<int, 4> throwNumForString{};
  std::array<int, 4> nextFrameToCalculate{};
  std::array<int, 4> nextFrameToCalculateShotNum{};
  std::array<int, 4> continuousStrikesArray{};
  std::array<int, 4> lastTurkeyHappened{};
  int passNPlayWinner = 0;
  std::string curPlayerName;
  pf::Vec3 ballStartPos{0.0f};
  bool bGamePaused = false;
  bool bGameComplete = false;
  bool shotStarted = false;
  bool hitStarted = false;
  bool ballReachedEnd = false;
  bool enteredGutterballTrigger = false;
  bool tapStarted = false;
  bool aiPlaying = false;
  bool playingFirstRound = true;
  bool bTipAlreadyShown = false;
  bool bBallSelectionActive = false;

  // ---- scoring ----
  std::array<std::array<int, 21>, 4> eachShotScoreArray{};
  std::array<std::array<std::string, 21>, 4> eachShotScoreString{};
  std::array<std::array<int, 10>, 4> runningTotalScoreArray{};
  std::array<std::array<int, 10>, 4> strikeSpareArray{};
  bool CHEAT_ENABLED = false;

  // ---- shot resolution ----
  std::array<int, 10> fallenArray{};
  int totalFallenPins = 0;
  int fallenPinsCurShot = 0;
  bool strikeSoundPlayed = false;
  std::array<std::string, 13> baggerTextsArray{"", "", "", "", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN", "ELEVEN", ""};
  std::array<pf::Node*, 10> pinsObjArray{};
  std::array<pf::RigidBody*, 10> pinsRigidbodyArray{};
  std::array<pf::Vec3, 10> pinStartPosArray{};
  std::array<pf::Node*, 10> uiPinsDisplayObjArray{};
  /// Game time the ball began rolling (any thrower), -1 while none rolls:
  /// a ball still rolling 20 s later is resolved.
  double ballRollingSince = -1.0;
  /// Balls the lost-ball net has resolved this run (none while the lane holds).
  int lostBallCount = 0;
  std::string buttonClickSound, onePinFallSound, gameCompleteSound;
  std::vector<std::string> strikeSounds, strikeCheersSounds, spareCheersSounds, gutterballSounds;

  // ---- computer opponent ----
  bool aiMovingBall = false;
  float aiMoveBallValue = 0;
  float aiMoveBallStartTime = 0;
  float aiMoveBallStartPosX = 0;
  float aiMoveBallTarget = 0;
  float aiMoveBallPrevPos = 0;

  // ---- time trial ----
  static constexpr int TIME_TRIAL_TOTAL_TIME = 120;
  int ttScoreMultiplier = 1;
  bool ttTimerStarted = false;
  int ttGameStartTime = 0;
  int scoreValue = 0;
  int ttCurrentTime = 120;

  // ---- throwing, ball and camera ----
  /// A throw's forward speed limits, world units a second (the ball crosses
  /// the lane in about 1 to 2 s), and the shortest forward stroke that
  /// throws at all, screen pixels.
  static constexpr int minForce = 30, maxForce = 70, forceCancel = 20;
  /// Sideways launch speed, units a second, for a stroke slanted a whole
  /// screen width; and the speed scale of a stroke as long as the throw zone
  /// is high (see ThrowRules).
  static constexpr int MAX_SHOOT_ANGLE = 25, SHOOT_FORCE = 70;
  float TAP_RECT_HEIGHT = 0;
  pf::Vec2 tapStartPos{0.0f}, tapEndPos{0.0f};
  // Real-clock seconds, kept in doubles: a float of the clock loses a
  // millisecond of a swipe's length after a few hours open, and how long the
  // game has been open (a replay watched, a pause) would change a throw.
  double tapStartTime = 0, tapEndTime = 0;
  float tapEndDuration = 0;
  double doubleTapFirstTapTime = 0;
  double lastPointerTime = 0;  ///< real-clock time of the last pointer event read in play
  float curX = 0, prevX = 0;
  /// Game seconds between the finger's throw and the frame that launched the
  /// ball: steering is placed on the ball's own clock by it.
  float shotLag = 0;
  /// In-swipe spin pushes the ball on the coming physics steps.
  bool swipeSpinOn = false;
  /// Physics steps of this roll, and the in-swipe spin pushes due by them
  /// (one every Tuning::TUNED_FRAME of the roll).
  int swipeSpinSteps = 0, swipeSpinPushes = 0;
  float shootForce = 0, shootAngle = 0;
  float spinValue = 0;
  float spinTouchStartX = 0, spinTouchMinX = 0, spinTouchMaxX = 0, spinTouchEndX = 0;
  pf::Vec2 pauseBtnSize{0.0f};
  pf::Vec3 camPosVelocity{0.0f}, camParentPosVelocity{0.0f}, camRotVelocity{0.0f}, camTargetPos{0.0f};
  float camPosLimitX = 3.0f;
  float fixedHorizontalFOV = 35.98346f;
  float defaultFOV = 60.0f;
  float aiMoveBallSpeed = 4.0f;
  int layerMaskGround = 1 << 8;
  int pinShadowTriggerLayer = 1 << 9;
  pf::RigidBody* thisRigidbody = nullptr;
  pf::Node* thisTransform = nullptr;
  pf::Camera* cameraObjCamera = nullptr;
  pf::Node* cameraObjTransform = nullptr;
  pf::Camera* cameraUICamera = nullptr;
  pf::Camera* cameraBallSelectCamera = nullptr;
  pf::Node* innerMeshObj = nullptr;
  pf::Node* innerMeshTransform = nullptr;
  pf::Node* ballShadowObjTransform = nullptr;
  pf::Node* ballGutterShadowObj = nullptr;
  pf::Node* levelParentObj = nullptr;
  pf::Node* touchTrailObjTransform = nullptr;
  std::array<pf::LineRenderer*, 10> pinShadowLineRend{};
  std::array<pf::Node*, 10> pinTopPoint{}, pinBottomPoint{}, pinCenterPoint{};
  /// A pin's shadow line as last cast from its base and head points, kept
  /// while they and the surfaces without bodies (Physics::staticVersion)
  /// stay as they were.
  struct PinShadowCast {
    bool valid = false;
    pf::Vec3 bottom{0.0f}, top{0.0f};
    uint64_t world = 0;
  };
  std::array<PinShadowCast, 10> pinShadowCast{};
  /// The ball's shadow as last cast, kept the same way.
  struct BallShadowCast {
    bool valid = false;
    pf::Vec3 from{0.0f}, dir{0.0f}, at{0.0f};
    uint64_t world = 0;
  } ballShadowCast;
  pf::AudioSource* musicAudioSource = nullptr;
  pf::AudioSource* thisAudioSource = nullptr;
  pf::AudioSource* ballRollingAudioSource = nullptr;
  pf::AudioSource* uiAudioSource = nullptr;
  bool musicPlayNextTrack = true;

  // ---- screens ----
  std::array<pf::Node*, 18> screensObjArray{};
  SCREENS curScreen = MainMenu;
  SCREENS prevScreen = MainMenu;
  SCREENS screenToGoAfterMenuAnim = Null;
  std::string whatToDoAfterMenuAnim;
  float btnAnimTarget = 0;
  float btnAnimVel = 0;
  float btnAnimCompleteCheckVal = 0;
  pf::Node* gameNameObj = nullptr;
  float gameNameTargetPos = 0;
  float gameNameVel = 0;
  bool gameNameHidden = false;
  pf::Node* menuBgObj = nullptr;
  pf::CanvasGroup* menuBgCanvasGrp = nullptr;
  pf::Node* menuParticleObj = nullptr;
  bool bMenuBgFading = false;
  float menuBgAlphaVal = 0;
  float menuBgAlphaChanger = 0;

  // ---- control wiring lookups ----
  pf::Node* highScoresBtnBadge = nullptr;
  pf::Text* enterNameTitleText = nullptr;
  std::array<pf::InputField*, 4> enterNamePlayerTexts{};
  pf::Node* enterNameErrorObj = nullptr;
  pf::Text* tipsText = nullptr;
  pf::Node* gameOverPanelDraw = nullptr;
  pf::Node* gameOverPanelSinglePlayer = nullptr;
  pf::Node* gameOverPanelVsCPU = nullptr;
  pf::Node* gameOverPanelPassNPlay = nullptr;
  pf::Text* gameOverSinglePlayerScoreText = nullptr;
  pf::Node* gameOverSPNewBestScore = nullptr;
  pf::Node* gameOverSPPerfectScore = nullptr;
  pf::Text* gameOverVsCPUP1NameText = nullptr;
  pf::Text* gameOverVsCPUScoreP1Text = nullptr;
  pf::Text* gameOverVsCPUScoreP2Text = nullptr;
  pf::Text* gameOverVsCPUWinnerNameText = nullptr;
  pf::Text* gameOverPassNPlayAllScoresText = nullptr;
  pf::Text* gameOverPassNPlayNameText = nullptr;
  pf::Node* gameOverButtonsParent = nullptr;
  pf::Node* gameOverLoadingRound = nullptr;
  pf::Node* gameOverParticlesParent = nullptr;
  pf::Text* ballSelectTitleText = nullptr;
  pf::Node* ballSelectLeftArrow = nullptr;
  pf::Node* ballSelectRightArrow = nullptr;
  pf::Text* ballSelectOkBtnText = nullptr;
  pf::Text* ballSelectSetTitleText = nullptr;
  pf::Node* ballsLockedObj = nullptr;
  pf::Node* ballsSelHelpHandObj = nullptr;
  pf::RectTransform* ballSelRawImgRectTrans = nullptr;
  pf::Toggle* spinToggleComponent1 = nullptr;
  pf::Toggle* spinToggleComponent2 = nullptr;
  pf::RectTransform* settingsSelectedTabArrowTrans = nullptr;
  std::array<pf::Node*, 2> settingsGroupsArray{};
  std::array<pf::RectTransform*, 2> settingsTabBtnsTransArray{};
  int curSettingsGroup = 0;

  // ---- scorecard and banners ----
  bool scorecardActive = false;
  float scorecardAnimValue = 1;
  float scorecardAnimTarget = 1;
  float scorecardAnimVel = 0;
  float scorecardTargetPosY = 0;
  int scorecardCurrentPlayer = 0;
  bool scorecardShowingFromArrow = false;
  /// The turn banner was up when the arrow opened the card: it comes back when the card closes.
  bool scorecardHidBanner = false;
  pf::Node* scorecardParentObj = nullptr;
  pf::Node* scorecardObj = nullptr;
  pf::RectTransform* scorecardParentRectTransform = nullptr;
  pf::CanvasGroup* scorecardCanvasGroup = nullptr;
  pf::RectTransform* scorecardArrowTransform = nullptr;
  std::array<pf::Text*, 21> scorecardScoreTexts{};
  std::array<pf::Text*, 10> scorecardTotalTexts{};
  std::array<pf::Node*, 4> scorecardNamesBtnsObj{};
  std::array<pf::Text*, 4> scorecardNamesTexts{};
  float curTurnAnimValue = 1;
  float curTurnAnimTarget = 1;
  float curTurnAnimVel = 0;
  pf::RectTransform* curTurnDisplayRectTransform = nullptr;
  float curTurnDisplayTargetPosX = 0;
  pf::Text* curTurnDisplayText = nullptr;
  pf::Node* bottomBlinkingTextObj = nullptr;
  pf::Text* bottomBlinkingTextText = nullptr;
  pf::Node* termDisplayObj = nullptr;
  termScript* termsScriptComp = nullptr;
  pf::Node* igLeftTextParent = nullptr;
  pf::Text* igLeftTextTitle = nullptr;
  pf::Text* igLeftTextText = nullptr;
  pf::Node* igMultiplierTextParent = nullptr;
  pf::Text* igMultiplierTextTitle = nullptr;
  pf::Text* igMultiplierTextText = nullptr;
  pf::Node* igRightTextParent = nullptr;
  pf::Text* igRightTextTitle = nullptr;
  pf::Text* igRightTextText = nullptr;

  // ---- settings, rating ----
  static constexpr int TOTAL_SETTINGS_GROUPS = 2;
  bool alreadyAskedToRate = false;

  // ---- statistics ----
  static constexpr int STATS_ROW_HEIGHT = 65;
  static constexpr int STATS_ROW_SPACING = 0;
  int timeAlreadySaved = 0;
  pf::RectTransform* statsContentTrans = nullptr;
  std::array<pf::Text*, 9> statsUITitlesArray{};
  std::array<pf::Text*, 9> statsUIValuesArray{};

  // ---- ball selection ----
  static constexpr int TOTAL_SELECTION_BALLS = 16;
  static constexpr int TOTAL_SEL_BALLS_IN_SCENE = 8;
  pf::Node* ballSelectionParentObj = nullptr;
  pf::Node* ballSelectionObj = nullptr;
  std::array<pf::Node*, 8> ballSelBallsTransArray{};
  std::array<pf::MeshRenderer*, 8> ballSelInnerBallsRend{};
  pf::Node* ballSelectedObj = nullptr;
  pf::Toggle* randomBallToggleComponent = nullptr;
  bool showBallSelectHelp = true;
  float ballSelRotationTarget = 0;
  float ballSelRotationVel = 0;
  pf::Vec3 ballSelBallRotateSpeed{1.0f};
  bool ballSelSwiped = false;
  /// Bumped to call off a pending onBallSelectionActive.
  int ballSelActiveTicket = 0;

  // ---- the game in progress on disk ----
  /// The snapshot found at start-up, while the main menu offers to resume it.
  std::optional<GameSnapshot> resumeOffer;
  /// From startGame until the game is over or quit.
  bool gameInProgress = false;

  // ---- developer console ----
  int consoleTapCount = 0;
  pf::InputField* consoleInputCmdField = nullptr;
  pf::InputField* consoleDebugDataField = nullptr;
  std::string consoleOutputStr;

  // ---- instant replay ----
  /// The ball rolling now, the last resolved ball of this game and its best
  /// (most pins on a first ball, the latest of equals). Reserved once.
  ReplayRecording replayRecording, replayLastBall, replayBestBall;
  bool replayRecordingOn = false;
  /// Off only to show that recording changes nothing (tests).
  bool replayRecordingEnabled = true;
  /// The best ball of the last finished game, in the data folder.
  static constexpr const char* BEST_BALL_FILE = "best-ball.replay";
  /// What a replay changed, to put back exactly when it ends.
  struct ReplayWatch {
    bool active = false;
    const ReplayRecording* rec = nullptr;
    double t = 0.0;  ///< recorded seconds shown
    uint64_t startFrame = 0;
    pf::Vec3 ballPos{0.0f}, shadowPos{0.0f}, camPos{0.0f};
    pf::Quat meshRot{1, 0, 0, 0}, camRot{1, 0, 0, 0};
    std::array<pf::Vec3, 10> pinPos{};
    std::array<pf::Quat, 10> pinRot{};
    std::array<std::array<pf::Vec3, 2>, 10> pinShadowLine{};
    float camFov = 60.0f, timeScale = 1.0f, uiAlpha = 1.0f, shadowSurfaceY = 0.0f;
    bool uiBlocks = true, levelActive = true, pinsDisplayActive = true, gutterShadowActive = false;
  } replayWatch;
  pf::Node* replayBtnScorecard = nullptr;
  pf::Node* replayBtnPause = nullptr;
  pf::Node* replayBtnGameOver = nullptr;
  pf::Node* replayBadgeObj = nullptr;
  pf::Node* replayEyeObj = nullptr;
  pf::Node* pinsDisplayObj = nullptr;
  pf::CanvasGroup* uiRootCanvasGroup = nullptr;

  // ===== methods =====
  // save record
  void loadSavedData();
  // flow and turns
  void setGameMode(GAME_MODE val);
  void setModeType(MODE_TYPE val);
  void setPlayerCount(int val);
  void applyPlayerNamesInputData();
  void onClickStartGameBtn();
  void startGame();
  void onClickPlayAgainBtn() { startGame(); }
  void onClickTipsContinue() { startGame(); }
  void switchTurn();
  void setBallForPlayer();
  /// Stops the ball, spin and all (none is carried into the next throw), at its start.
  void ballToStart();
  void pauseGameFunction();
  void resumeGameFunction();
  void pauseGameTimeScale();
  void resumeGameTimeScale();
  void quitToMainMenu();
  void callbackQuit() { quitToMainMenu(); }
  /// The scorecard's name buttons for the players of the game about to start.
  void setScorecardNames();
  // the game in progress on disk
  /// The game as it stands (call with the ball at rest).
  GameSnapshot gameSnapshot() const;
  /// After a resolved ball: the snapshot file replaced (or removed once the game is over).
  void writeGameSnapshot();
  void removeGameSnapshot();
  /// At start-up: when a game in progress was kept, the main menu asks to resume it.
  void offerResumeGame();
  void callbackResumeGame();
  void callbackResumeLater();
  /// The page was hidden or the app sent away: a game in play pauses as the
  /// pause button pauses it, and a ball at rest is written down.
  void pauseForLookingAway();
  // scoring
  void resetScoreArrays();
  void calculateFrameScores();
  /// Player p's total at the last frame scored so far (0 before any): the
  /// final total once frame 10 is scored, and what an early end shows.
  int finalTotal(int p) const;
  /// Writes one resolved ball into the score arrays (ten-pin games).
  void recordBall();
  // shot resolution
  void fallTriggerOnExit(int pinName);
  void resetBall();
  void resetPins();
  void decideTerm();
  void gutterballSoundInvoke();
  void playSoundFX(const std::string& clip, float vol);
  void playSoundCheersFX(const std::string& clip, float vol);
  /// A clip drawn uniformly from a list ("" for an empty list).
  static const std::string& pickClip(const std::vector<std::string>& clips);
  /// Per-ball flags cleared and the throw counted, as a throw does.
  void beginShot();
  /// The ball reached the end of the lane (the end trigger's handling).
  void onBallReachedEnd();
  /// Physics step: a rolling ball that fell below the lane, left its bounds
  /// or has rolled for 20 s is resolved as if it had reached the end.
  void lostBallCheck();
  // screens
  void menuSystemInit();
  void switchScreen(SCREENS targetScreen);
  void switchToPrevScreen();
  /// Runs the operation once the menu's slide-out has finished.
  template <auto F>
  void doThisAfterAnim();
  void updateMenuSystem();
  void backButtonFunctions();
  void fadeInOutMenuBG(bool fadeVal);
  void menuBgFadeUpdate();
  void gameNameIn() { gameNameTargetPos = 0; }
  void gameNameOut() { gameNameTargetPos = 1; }
  // control wiring
  /// Binds every control to its action: the menus, the settings, and the
  /// screens of a game (play, ball selection, pause, results, message box).
  void setupUIFunctions();
  void wireMenus(const UiWiring& w);
  void wireSettings(const UiWiring& w);
  void wireGameScreens(const UiWiring& w);
  void findUIObjectsAndComponents();
  // scorecard and banners
  void showScorecard();
  void onClickScorecardArrow();
  void hideScorecard();
  void scorecardHideInvoke() { hideScorecard(); }
  void setScoreTextsOnScorecard();
  void scorecardNamesBtnsOnClick(int val);
  void onScorecardHide();
  void scorecardUpdate();
  /// Places the scorecard as scorecardAnimValue says (0 open, 1 closed): slid
  /// down by that share of its height, faded by it, its arrow turned with it.
  void poseScorecard();
  void curTurnDisplayUpdate();
  void curTurnDisplayPark();
  void showCurrentTurnDisplay();
  void hideCurrentTurnDisplay();
  void showBottomBlinkingText(const std::string& val);
  void hideBottomBlinkingText();
  // settings and sound
  void setMenuMusicVol(float val);
  void playButtonClickSound();
  void askToRate();
  void setSpinToggleOption(bool val);
  void switchSettingsGroup(int val);
  // statistics
  void calculateCommonStats();
  void statsInit();
  void setTextsInStatsScreen();
  void goToStats();
  static std::string formatTime(int curTime);
  void callbackResetStats();
  // message box
  void messageBoxOk(const std::string& msg, const std::string& callback1);
  void messageBoxCancelYes(const std::string& msg, const std::string& callback1, const std::string& callback2,
                           const std::array<std::string, 2>& btnsText);
  void messageBoxOnCancel();
  void messageBoxOnYes();
  void askQuitGame();
  void askRestartGame();
  void askCloseGame();
  void askResetStats();
  void callbackCloseGame();
  /// The restart question's Yes: the question only closes (a restart from
  /// pause is not offered beyond it), so there is nothing to do.
  void callbackRestart() {}
  // settings, help, about, rating
  void goToSettings();
  void settingsInit() { switchSettingsGroup(curSettingsGroup); }
  void settingsGroupNextPrev(int val);
  void onSoundEnabledToggle(bool val) { saveData.soundEnabled = val; }
  void onSoundCheersEnabledToggle(bool val) { saveData.soundCheersEnabled = val; }
  void onMusicSliderValueChange(float val);
  void rateGameInit();
  void callbackRateGame();
  void goToRateThisGame();
  void goToVarloGamesSite();
  void goToPrivacyPolicy();
  void goToFacebook();
  void goToTwitter();
  void goToYouTube();
  // ball selection
  void ballSelectionInit();
  void onClickSelectBall();
  void showBallSelection();
  void ballSelectionUpdate();
  void ballSelBallsClick();
  void onClickBallSelectArrow(int val);
  void switchBallSelectSet(int val);
  void onRandomBallToggle(bool val);
  void onClickBallSelectOk();
  void hideBallSelection();
  void onBallSelectionActive();
  /// The hint goes at the first change of ball in a run.
  void ballSelHintStep();
  /// One swipe step of the carousel, +1 toward the next ball, -1 back.
  void ballSelSwipeStep(int dir);
  /// The marker on the chosen ball, sized to it as the carousel camera sees
  /// it; shown only once the carousel has settled and no random ball is asked.
  void ballSelPlaceMarker();
  // developer console
  void consoleInit();
  void onClickConsoleBtn();
  void consoleOnInputEvent();
  void onClickConsoleEnter();
  void consoleDebugText(const std::string& str, bool replaceVal);
  // start-up
  void OnLevelFinishedLoading(const std::string& scene, pf::LoadMode mode);
  void Start_LevelLoaded();
  void findGameObjectsAndComponents();
  // throwing, ball and camera
  void inGameInput();
  /// One finger reading: when (seconds since the level loaded), how long after
  /// the last reading (at most a frame), and how many game seconds before
  /// this frame's physics state it happened.
  struct FingerStep {
    double time = 0;
    float gap = 0, lag = 0;
  };
  /// The in-game input step's answers to one pointer event, at its own
  /// position and time (seconds since the level loaded).
  void inGamePress(pf::Vec2 p, double t);
  void inGameMove(pf::Vec2 p, const FingerStep& s);
  void inGameRelease(pf::Vec2 p, double t, float lag);
  /// The finger's sideways step from prevX, limited by how long it took.
  float fingerStepX(float x, const FingerStep& s) const;
  /// A physics step of the roll: the in-swipe spin pushes that fall in it.
  void swipeSpinStep();
  void throwTheBall();
  void onClickHelp();
  void pinShadowLinesUpdate();
  void ballShadowUpdate();
  void cameraFollow();
  void setCameraLocalRotSmooth(float timeVal);
  int getRandomOneOrMinusOne();
  /// Kept for callers that ask the game view to blur behind a screen; this
  /// edition draws no blur, so it does nothing.
  void blurGameView(bool) {}
  void onCollisionEnter(const pf::Collision& c) override;
  // computer opponent
  /// The turn is the computer's, from the human's last ball on (before aiStart too).
  bool computersTurn() const { return modeType == MODE_TYPE::VS_CPU && currentTurn == 1; }
  void aiStart();
  void aiStep2();
  void aiUpdate();
  void aiStep3();
  // time trial
  void updateScore(int val);
  static std::string formatInGameTime(int curTime);
  /// The clock's frame step; true when it ended the game this frame.
  bool timeTrialClock();
  /// A resolved ball's time-trial scoring.
  void timeTrialBall();
  // instant replay
  /// Physics step: the rolling ball's pose, from the throw until resolution.
  void replayRecordStep();
  /// The ball is resolved: it becomes the last ball, and the best if it is.
  void replayBallResolved();
  /// A new game: no last or best ball.
  void replayGameStarted();
  /// The game is over: its best ball goes to its file.
  void replayGameComplete();
  static std::string bestBallPath();
  /// Shows each REPLAY control only where the game waits for the player.
  void replayControlsUpdate();
  bool replayOfferedOnScorecard() const;
  bool replayOfferedOnPause() const;
  bool replayOfferedOnResults() const;
  /// Plays a recording from the replay camera, the simulation held.
  void watchReplay(const ReplayRecording& rec);
  void replayTick();
  /// Ends a replay: everything it moved goes back where it was.
  void endReplay();
  bool replayWatching() const { return replayWatch.active; }
  /// Shows the recording's pose at recorded time t, filmed by the replay camera.
  void poseReplay(const ReplayRecording& rec, double t);
  // completion and results
  void gameCompleteInvoke() { gameCompleteEvent(); }
  void gameCompleteEvent();
  void showGameOverBtnsInvoke();
  void onClickGameOverStats();

  /// One of this controller's operations, named by its function so that the
  /// compiler checks it: `invokeOp<&mainScript::resetBall>(3.5f)`. Each is
  /// listed once in MAIN_SCRIPT_OPERATIONS below, which gives the name
  /// delayed calls, scene data, the message box and the log use.
  using Op = void (mainScript::*)();
  struct NamedOp {
    const char* name;
    Op fn;
  };
  /// The name of a listed operation (the specializations follow the class).
  template <Op F>
  struct OpName;
  template <Op F>
  static constexpr const char* opName() {
    return OpName<F>::value;
  }
  template <Op F>
  void invokeOp(float delay) {
    invoke(opName<F>(), delay);
  }
  template <Op F>
  void cancelInvokeOp() {
    cancelInvoke(opName<F>());
  }
  template <Op F>
  bool isInvokingOp() const {
    return isInvoking(opName<F>());
  }

  /// Operations that other subsystems add from their own files ("goToStats",
  /// "consoleInit", ...): every controller registers them by name.
  using ExtraOp = std::function<void(mainScript&)>;
  static void addOperation(const std::string& name, ExtraOp op);

  /// Looks a node up by path; logs an error naming the path when missing.
  pf::Node* need(const std::string& path) const;
  template <class T>
  T* needComp(const std::string& path) const;
  /// The node of a screen value (null for Null).
  pf::Node* screenNode(SCREENS s) const;

 private:
  void musicTick();
};

// Every operation a delayed call, a message-box answer or a follow-up action
// may name, once: each gets its row in MAIN_SCRIPT_OPS (registered by that
// name) and a specialization of OpName (so opName<&mainScript::fn>() is
// known while compiling; an operation not listed here has none, and a call
// naming it does not compile).
#define MAIN_SCRIPT_OPERATIONS(X) \
  X(resetBall)                    \
  X(gutterballSoundInvoke)        \
  X(scorecardHideInvoke)          \
  X(Start_LevelLoaded)            \
  X(resumeGameTimeScale)          \
  X(pauseGameTimeScale)           \
  X(callbackQuit)                 \
  X(callbackResumeGame)           \
  X(callbackResumeLater)          \
  X(quitToMainMenu)               \
  X(startGame)                    \
  X(backButtonFunctions)          \
  X(switchToPrevScreen)           \
  X(onClickHelp)                  \
  X(aiStep2)                      \
  X(aiStep3)                      \
  X(gameCompleteInvoke)           \
  X(showGameOverBtnsInvoke)       \
  X(onClickGameOverStats)         \
  X(callbackCloseGame)            \
  X(callbackRestart)              \
  X(callbackResetStats)           \
  X(callbackRateGame)             \
  X(messageBoxOnCancel)           \
  X(messageBoxOnYes)              \
  X(askQuitGame)                  \
  X(goToStats)                    \
  X(goToSettings)                 \
  X(showBallSelection)            \
  X(hideBallSelection)            \
  X(onBallSelectionActive)

#define MAIN_SCRIPT_OP_NAME(fn)                \
  template <>                                  \
  struct mainScript::OpName<&mainScript::fn> { \
    static constexpr const char* value = #fn;  \
  };
MAIN_SCRIPT_OPERATIONS(MAIN_SCRIPT_OP_NAME)
#undef MAIN_SCRIPT_OP_NAME

#define MAIN_SCRIPT_OP_ROW(fn) mainScript::NamedOp{#fn, &mainScript::fn},
inline const mainScript::NamedOp MAIN_SCRIPT_OPS[] = {MAIN_SCRIPT_OPERATIONS(MAIN_SCRIPT_OP_ROW)};
#undef MAIN_SCRIPT_OP_ROW
#undef MAIN_SCRIPT_OPERATIONS

template <auto F>
void mainScript::doThisAfterAnim() {
  if (btnAnimValue == 1.0f) btnAnimValue = 0.0f;
  btnAnimTarget = 1;
  whatToDoAfterMenuAnim = opName<F>();
}

template <class T>
T* mainScript::needComp(const std::string& path) const {
  pf::Node* n = need(path);
  if (!n) return nullptr;
  T* c = n->get<T>();
  if (!c) pf::logError("scene node " + path + " lacks a " + typeid(T).name() + " component");
  return c;
}

/// The controller of the running game (null before the main scene is up).
mainScript* theMainScript();
