// Bring-up of the main scene: the level-loaded notification and the ordered
// start-up that looks up every object, wires every control and initialises
// every subsystem before the main menu shows.
#include <cmath>

#include "game/mainScript.h"
#include "game/ui.h"
#include "online/vgHighScoresScript.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "startup/resourcesPindrift.h"

// Cancelling first means that a second load within the four seconds restarts the wait, so start-up
// does not run twice. Loading a scene with another name cancels a pending start-up and schedules
// none.
void mainScript::OnLevelFinishedLoading(const std::string& scene, pf::LoadMode) {
  cancelInvokeOp<&mainScript::Start_LevelLoaded>();
  if (scene == "corvane-extreme" || scene == "pindrift" || scene == "corvane-pro")
    invokeOp<&mainScript::Start_LevelLoaded>(4.0f);
}

void mainScript::Start_LevelLoaded() {
  pf::Engine& e = pf::Engine::get();
  e.setTimeScale(1.0f);
  levelLoadingDone = true;
  screenMul = screenWidth / screenRefWidth;
  setupUIFunctions();
  ui::setText(needComp<pf::Text>("Canvas/AllParent/About/BG/TextGroup/Version"), std::string("v") + version);
  // Blanked before the high-score component is initialised below, which would otherwise be handed
  // the placeholder as a name.
  if (saveData.playerNames[0] == "Player 1") saveData.playerNames[0] = "";
  if (pf::Node* n = need("HighScoresScriptObj")) {
    vgHighScoresComp = n->get<vgHighScoresScript>();
    if (vgHighScoresComp) vgHighScoresComp->init(saveData.tpTotalStrikes, saveData.playerNames[0]);
  }
  consoleInit();
  // Must come before the code below that uses cameraObjCamera, thisTransform and thisRigidbody,
  // which are filled here. Those uses are guarded, so a missing object skips its step instead of
  // stopping the start-up.
  findGameObjectsAndComponents();
  findUIObjectsAndComponents();
  setSpinToggleOption(saveData.spinAfterThrow);

  // Screen shape.
  const int r = static_cast<int>(std::floor(screenHeight / screenWidth * 100.0f));
  // r is height over width in whole percent, rounded down. A 768 by 1024 screen gives 133 and
  // takes this branch. A 540 by 960 screen gives 177 and takes neither, so the second branch is
  // for screens taller than 16:9.
  if (r == 133) {
    if (scorecardParentObj) {
      scorecardParentObj->localScale.x = 0.8f;
      scorecardParentObj->localScale.y = 0.8f;
    }
    // Scaled before the position below is worked out from it, and outside the null checks, so the
    // target shrinks even when the object is missing.
    scorecardTargetPosY *= 0.8f;
    if (scorecardParentRectTransform) {
      pf::Vec2 p = ui::anchoredPosition(scorecardParentRectTransform);
      // Equals target times (1 - scorecardAnimValue): the full offset at 0, and 0 at 1.
      p.y = scorecardTargetPosY - scorecardTargetPosY * scorecardAnimValue;
      ui::setAnchoredPosition(scorecardParentRectTransform, p);
    }
    camPosLimitX = CAM_POS_LIMIT_X_iPAD;
  } else if (r > 177 && cameraObjCamera) {
    // Keeps the horizontal view constant by deriving the vertical angle from it. With 60 degrees
    // across and an aspect of 0.5, tan(30) / 0.5 is about 1.155, which gives about 98 degrees.
    // defaultFOV follows, so it matches the camera.
    const float half = glm::radians(fixedHorizontalFOV) / 2.0f;
    cameraObjCamera->fieldOfView = glm::degrees(2.0f * std::atan(std::tan(half) / cameraObjCamera->aspect()));
    defaultFOV = cameraObjCamera->fieldOfView;
  }

  if (pf::Node* n = need("ResourcesPindrift")) resourcesComp = n->get<resourcesPindrift>();
  // Recorded before the body is released below, while physics cannot yet have moved the ball.
  if (thisTransform) ballStartPos = thisTransform->worldPosition();
  // Held still while the lane loaded (mainScript::awake): from here on it rolls.
  if (thisRigidbody) thisRigidbody->isKinematic = false;
  if (pf::Node* mesh = need("ball/ballMesh")) mesh->setLocalEulerAngles(pf::Vec3(0, 296, 0));
  ballSelectionInit();
  switchSettingsGroup(curSettingsGroup);
  statsInit();
  rateGameInit();
  musicAudioSource = needComp<pf::AudioSource>("music");
  thisAudioSource = node()->get<pf::AudioSource>();
  if (!thisAudioSource) thisAudioSource = node()->addComponent<pf::AudioSource>();
  ballRollingAudioSource = needComp<pf::AudioSource>("ballRollingSoundObj");
  uiAudioSource = needComp<pf::AudioSource>("uiSounds");
  ui::setToggle(needComp<pf::Toggle>("Canvas/AllParent/Settings/Box/Groups/Group1/SoundEnabled"), saveData.soundEnabled);
  ui::setToggle(needComp<pf::Toggle>("Canvas/AllParent/Settings/Box/Groups/Group1/SoundCheersEnabled"), saveData.soundCheersEnabled);
  ui::setSlider(needComp<pf::Slider>("Canvas/AllParent/Settings/Box/Groups/Group1/MusicSlider"), saveData.musicVolVal);
  setMenuMusicVol(musicVolMultiplierMenu);
  menuSystemInit();
  if (pf::Node* n = need("FirstLoadingParent")) e.destroy(n);
  offerResumeGame();
}

// Looks objects up by their scene path and keeps the pointers for the rest of the class. Objects
// hidden here are looked up first and switched off afterwards.
void mainScript::findGameObjectsAndComponents() {
  thisRigidbody = node()->get<pf::RigidBody>();
  thisTransform = node();
  cameraObjCamera = needComp<pf::Camera>("Camera");
  cameraObjTransform = cameraObjCamera ? cameraObjCamera->node() : nullptr;
  cameraUICamera = needComp<pf::Camera>("cameraUI");
  cameraBallSelectCamera = needComp<pf::Camera>("ballSelectionParent/cameraBallSelect");
  innerMeshObj = need("ball/ballMesh");
  innerMeshTransform = innerMeshObj;
  ballShadowObjTransform = need("ballShadow");
  ballGutterShadowObj = need("ballShadow/ballShadowGutter");
  if (ballGutterShadowObj) ballGutterShadowObj->setActive(false);
  levelParentObj = need("levelParent");
  if (levelParentObj) levelParentObj->setActive(false);
  touchTrailObjTransform = need("touchTrail");
  for (size_t k = 0; k < 10; ++k) {
    const std::string s = std::to_string(k);
    pinShadowLineRend[k] = needComp<pf::LineRenderer>("PinShadows/" + s);
    pinTopPoint[k] = need("PinsParent/pin" + s + "/topPoint");
    pinBottomPoint[k] = need("PinsParent/pin" + s + "/bottomPoint");
    pinCenterPoint[k] = need("PinsParent/pin" + s + "/centerPoint");
  }
  // Emptied first so that a pin that is not found leaves a null pointer and a zero position, not a
  // value from an earlier run.
  pinsObjArray = {};
  pinsRigidbodyArray = {};
  pinStartPosArray = {};
  uiPinsDisplayObjArray = {};
  for (size_t k = 0; k < 10; ++k) {
    const std::string s = std::to_string(k);
    pinsObjArray[k] = need("PinsParent/pin" + s);
    if (pinsObjArray[k]) {
      pinsRigidbodyArray[k] = pinsObjArray[k]->get<pf::RigidBody>();
      // World positions of the pins as the scene placed them, stored under the same index as the
      // pin's node and body.
      pinStartPosArray[k] = pinsObjArray[k]->worldPosition();
    }
    uiPinsDisplayObjArray[k] = need("PinsDisplay/Front" + s);
  }
}
