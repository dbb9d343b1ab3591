// mainScript: construction, scene fields, hooks and the per-frame tick.
#include "game/mainScript.h"

#include <map>

#include "frontend/termScript.h"
#include "game/scoreSheet.h"
#include "game/ui.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "startup/resourcesPindrift.h"

namespace {
// Non-owning pointer to the controller that woke last. awake() sets it and the destructor clears
// it, so theMainScript() gives null before the first awake.
mainScript* g_main = nullptr;
}

mainScript* theMainScript() { return g_main; }

// These start values are repeated in resetStatics(); change both places together, or a second run
// in the same process starts differently from the first.
int mainScript::startupCounter = 0;
bool mainScript::promoActive = false;
std::string mainScript::vgPlayerStaticID;
bool mainScript::bAnimateGui = true;
float mainScript::btnAnimValue = 1;
float mainScript::gameNamePos = 1;

// Statics outlive any one controller, so a new run has to put them back by hand. Neither g_main
// nor the added operations are touched here.
void mainScript::resetStatics() {
  startupCounter = 0;
  promoActive = false;
  vgPlayerStaticID.clear();
  bAnimateGui = true;
  btnAnimValue = 1;
  gameNamePos = 1;
}

mainScript::mainScript() {
  if (pf::Engine::exists()) {
    screenWidth = static_cast<float>(pf::Engine::get().screenWidth());
    screenHeight = static_cast<float>(pf::Engine::get().screenHeight());
  }
  TAP_RECT_HEIGHT = screenHeight / 3.2f;
  pauseBtnSize = pf::Vec2(screenWidth / 6.4f, screenWidth / 6.4f);
  for (auto& row : runningTotalScoreArray) row.fill(-1);
  for (auto& row : eachShotScoreArray) row.fill(-1);
  for (auto& row : strikeSpareArray) row.fill(MARK_UNKNOWN);
}

// A copy is a new controller; it takes over only when it wakes.
mainScript::mainScript(const mainScript& o) = default;

mainScript::~mainScript() {
  // A newer controller may have woken since and taken the pointer over; destroying an older one
  // must not clear it.
  if (g_main == this) g_main = nullptr;
}

void mainScript::load(pf::FieldReader& r) {
  r.field("layerMaskGround", layerMaskGround);
  r.field("pinShadowTriggerLayer", pinShadowTriggerLayer);
  r.field("buttonClickSound", buttonClickSound);
  r.field("onePinFallSound", onePinFallSound);
  r.field("strikeSounds", strikeSounds);
  r.field("strikeCheersSounds", strikeCheersSounds);
  r.field("spareCheersSounds", spareCheersSounds);
  r.field("gutterballSounds", gutterballSounds);
  r.field("gameCompleteSound", gameCompleteSound);
}

void mainScript::dump(pf::Json& j) const {
  j["levelLoadingDone"] = levelLoadingDone;
  j["gameMode"] = static_cast<int>(gameMode);
  j["modeType"] = static_cast<int>(modeType);
  j["playerCount"] = playerCount;
  j["currentTurn"] = currentTurn;
  j["curFrame"] = curFrame;
  j["curShot"] = curShot;
  j["curScreen"] = screenName(curScreen);
  j["prevScreen"] = screenName(prevScreen);
  j["bGamePaused"] = bGamePaused;
  j["bGameComplete"] = bGameComplete;
  j["shotStarted"] = shotStarted;
  j["tapStartTime"] = tapStartTime;
  j["tapEndTime"] = tapEndTime;
  j["shootForce"] = shootForce;
  j["ballReachedEnd"] = ballReachedEnd;
  j["totalFallenPins"] = totalFallenPins;
  j["fallenArray"] = fallenArray;
  j["throwNumber"] = throwNumber;
  j["runningTotalScoreArray"] = runningTotalScoreArray;
  j["eachShotScoreString"] = eachShotScoreString;
  j["strikeSpareArray"] = strikeSpareArray;
  j["passNPlayWinner"] = passNPlayWinner;
  j["curPlayerName"] = curPlayerName;
  j["startupCounter"] = startupCounter;
  j["playingFirstRound"] = playingFirstRound;
  j["bTipAlreadyShown"] = bTipAlreadyShown;
  j["scorecardActive"] = scorecardActive;
  j["scorecardCurrentPlayer"] = scorecardCurrentPlayer;
  j["btnAnimValue"] = btnAnimValue;
  j["timeScale"] = pf::Engine::get().timeScale();
}

namespace {
// A function-local static is built at first use, so addOperation() works even when called during
// another file's static initialisation.
std::map<std::string, mainScript::ExtraOp>& extraOps() {
  static std::map<std::string, mainScript::ExtraOp> m;
  return m;
}
}  // namespace

// Adding a name twice keeps the later operation. Controllers pick the map up in registerOps(), so
// an operation added after that call does not reach them.
void mainScript::addOperation(const std::string& name, ExtraOp op) { extraOps()[name] = std::move(op); }

void mainScript::registerOps() {
  for (auto& [name, op] : extraOps()) registerOp(name, [this, f = op] { f(*this); });
  for (const NamedOp& op : MAIN_SCRIPT_OPS) registerOp(op.name, [this, fn = op.fn] { (this->*fn)(); });
}

pf::Node* mainScript::need(const std::string& path) const {
  pf::Node* n = pf::Engine::get().find(path);
  if (!n) pf::logError("scene node missing: " + path);
  return n;
}

void mainScript::awake() {
  // Set before the save record and the level are loaded, so code running during either can already
  // reach the controller through theMainScript().
  g_main = this;
  // First activation: the save record, then the level beside this scene.
  loadSavedData();
  // Held still until the bring-up: at real frame rates the lane takes long
  // enough to load that a falling ball would drop into it before its collider
  // exists, and rest there sunk (the bring-up takes its place as the start).
  if (auto* rb = node()->get<pf::RigidBody>()) rb->isKinematic = true;
  pf::Engine::get().loadScene("pindrift", pf::LoadMode::Additive);
}

void mainScript::onEnable() {
  // Registered with this as the key, which is what onDisable() uses to remove it; the lambda also
  // captures this, so it must not outlive the controller.
  pf::Engine::get().addSceneLoadedListener(this, [this](const std::string& s, pf::LoadMode m) { OnLevelFinishedLoading(s, m); });
}

void mainScript::onDisable() { pf::Engine::get().removeSceneLoadedListener(this); }

void mainScript::update() {
  if (!levelLoadingDone) return;
  // A replay holds the game: nothing else of the tick runs while it plays.
  if (replayWatching()) {
    replayTick();
    return;
  }
  pf::Engine& e = pf::Engine::get();
  const pf::Input& in = e.input();
  updateMenuSystem();
  if (bMenuBgFading) menuBgFadeUpdate();
  musicTick();
  if (curScreen == EnterName && in.pointerPressed() && enterNameErrorObj) enterNameErrorObj->setActive(false);
  if (in.backReleased()) backButtonFunctions();
  if (bBallSelectionActive) ballSelectionUpdate();
  if (scorecardActive) scorecardUpdate();
  replayControlsUpdate();
  if (playerCount != 1) curTurnDisplayUpdate();
  else curTurnDisplayPark();
  if (curScreen == Help && in.pointerReleased()) backButtonFunctions();
  // The help overlay's caption points at the ball: a swipe begun in the throw
  // zone while it shows (or closes) throws as in play, and the overlay closes
  // as the ball leaves. A finger lifted anywhere else only closes it.
  const bool helpOverPlay = curScreen == Help && (screenToGoAfterMenuAnim == Null || screenToGoAfterMenuAnim == InGame);
  const bool wasRolling = shotStarted;
  swipeSpinOn = false;  // the input step sets it again when it runs
  if ((curScreen == InGame || helpOverPlay) && !bGamePaused && !bGameComplete && !aiPlaying && !bBallSelectionActive) {
    inGameInput();
    if (helpOverPlay && shotStarted && !wasRolling && screenToGoAfterMenuAnim != InGame) backButtonFunctions();
    if (timeTrialClock()) return;  // time ran out: the rest waits for the next frame
  }
  pinShadowLinesUpdate();
  if (aiPlaying) aiUpdate();
  cameraFollow();
  ballShadowUpdate();
  if (shotStarted && cameraObjCamera && cameraObjTransform)
    cameraObjCamera->fieldOfView = defaultFOV + std::fabs(cameraObjTransform->localPosition.z - camTargetPos.z) / 3.0f;
}

void mainScript::musicTick() {
  // A new track starts only once the current one has ended. The emptiness test also protects the
  // draw below, whose upper bound would otherwise be -1.
  if (saveData.musicVolVal > 0.0f && musicAudioSource && !musicAudioSource->isPlaying() && musicPlayNextTrack &&
      resourcesComp && !resourcesComp->musicsArray.empty()) {
    const int k = pf::Random::rangeInt(0, static_cast<int>(resourcesComp->musicsArray.size()) - 1);
    musicAudioSource->clip = resourcesComp->musicsArray[static_cast<size_t>(k)];
    musicAudioSource->play();
  }
}

void mainScript::fixedUpdate() {
  if (!levelLoadingDone || !thisRigidbody) return;
  // What the last step left, before this one touches anything.
  replayRecordStep();
  if (thisRigidbody->isSleeping()) thisRigidbody->wakeUp();
  for (pf::RigidBody* b : pinsRigidbodyArray)
    if (b && b->isSleeping()) b->wakeUp();
  if (shotStarted) swipeSpinStep();
  const pf::Vec3 v = thisRigidbody->velocity;
  const float speed = glm::length(v);
  if (speed > 0.2f && innerMeshTransform) {
    // Rolling look: turn the mesh about the world axes.
    const pf::Quat spin = pf::eulerDeg(pf::Vec3(v.z * 1.5f, 0.0f, v.x * -1.5f));
    innerMeshTransform->setWorldRotation(spin * innerMeshTransform->worldRotation());
  }
  if (!ballReachedEnd && thisTransform) {
    pf::Vec3 p = thisTransform->worldPosition();
    if (p.y > 1.0f) {
      p.y = 1.0f;
      thisTransform->setWorldPosition(p);
    }
  }
  // Only a ball on the shown lane rolls audibly: with the level hidden the
  // ball falls through where the lane was.
  const bool onLane = levelParentObj && levelParentObj->activeInHierarchy();
  if (saveData.soundEnabled && speed > 0.001f && ballRollingAudioSource)
    ballRollingAudioSource->volume = onLane ? std::clamp(speed / 20.0f, 0.0f, 1.0f) : 0.0f;
  lostBallCheck();
}

// Triggers are told apart by node name, so renaming either node in the scene silently disconnects
// it.
void mainScript::onTriggerEnter(pf::Collider& other) {
  const std::string& n = other.node()->name;
  if (n == "endTrigger") {
    // The flag keeps a ball already counted as at the end from being resolved a second time.
    if (!ballReachedEnd) onBallReachedEnd();
  } else if (n == "gutterballTrigger") {
    // The gutter only marks the ball and shows its gutter shadow; resolving the shot is left to
    // the end trigger or lostBallCheck().
    enteredGutterballTrigger = true;
    if (ballGutterShadowObj) ballGutterShadowObj->setActive(true);
  }
}
