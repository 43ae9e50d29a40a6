/*
 * Awake picks one of two routes by the stored about-us answer: straight to the loading coroutine,
 * or first through the dialogue coroutine. The dialogue ends by revealing a button, and only its
 * handler stores the answer and starts the loading. Leaving the game before that press therefore
 * shows the dialogue again at the next start.
 */
#include "game/startup/game_loading.h"

#include "game/audio/audio_controller.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(GameLoading) {
  t.field("AboutUsPanel", &GameLoading::AboutUsPanel);
  t.field("LoadingPanel", &GameLoading::LoadingPanel);
  t.field("LetsGo", &GameLoading::LetsGo);
  t.field("Dialogues", &GameLoading::Dialogues);
  t.field("Dialoguetext", &GameLoading::Dialoguetext);
  t.field("LoadingPanelText", &GameLoading::LoadingPanelText);
  t.field("dialoguenumber", &GameLoading::dialoguenumber);
  t.op("LetsGoOn", &GameLoading::LetsGoOn);
  t.routine("TellAboutUs", &GameLoading::TellAboutUs);
  t.routine("LoadSceneCo", &GameLoading::LoadSceneCo);
}

namespace {
void SetText(const Ref<Text>& t, std::string text) {
  if (t) t->text = std::move(text);
}
}  // namespace

void GameLoading::Awake() {
  App::setSleepTimeout(App::SleepTimeoutNever);
  if (!Prefs().HasKey(prefkey::IsAboutUsTold)) Prefs().SetString(prefkey::IsAboutUsTold, prefkey::No);
  Time::setTimeScale(1.0f);
  if (Prefs().GetString(prefkey::IsAboutUsTold) == prefkey::Yes) {
    StartCoroutine("LoadSceneCo");
    return;
  }
  StartCoroutine("TellAboutUs");
  SetActive(AboutUsPanel, true);
  SetActive(LoadingPanel, false);
}

Routine GameLoading::TellAboutUs() {
  // The text grows, with earlier lines staying visible. The index moves on after the wait, so two
  // lines appear at 0 s and 3 s and the button at 6 s. An empty list reveals the button at once.
  while (dialoguenumber < static_cast<int>(Dialogues.size())) {
    if (Dialoguetext) Dialoguetext->text += Dialogues[static_cast<size_t>(dialoguenumber)];
    co_await WaitForSecondsRealtime{3.0f};
    AudioController::Instance()->PlaySFX("Transition");
    ++dialoguenumber;
  }
  AudioController::Instance()->PlaySFX("Transition");
  SetActive(LetsGo, true);
}

void GameLoading::LetsGoOn() {
  Prefs().SetString(prefkey::IsAboutUsTold, prefkey::Yes);
  StartCoroutine("LoadSceneCo");
}

Routine GameLoading::LoadSceneCo() {
  SetActive(AboutUsPanel, false);
  SetActive(LoadingPanel, true);
  SetText(LoadingPanelText, GameController::IsFirstTime ? "STARTING GAME" : "LOADING GAME ASSETS");
  co_await WaitForSecondsRealtime{2.0f};
  // Only an exact "Yes" leads to the tutorial; any other value loads "GamePlay".
  if (Prefs().GetString(prefkey::IsTutorial) == prefkey::Yes) {
    SetText(LoadingPanelText, "LOADING TUTORIAL");
    LoadScene("PlayTutorial");
  } else {
    LoadScene("GamePlay");
  }
}

}  // namespace tr
