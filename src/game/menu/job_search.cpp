/*
 * Runs one job search each time its object is enabled and ends by switching that object off, so
 * enabling it again starts the next. OnEnable arms the chosen marker's collider with its image
 * hidden and schedules OnCollider, which turns on the sweep after SearchDelay. The first trigger
 * contact then shows the touched marker and calls Found to announce the job.
 */
#include "game/menu/job_search.h"

#include <cstddef>

#include "game/audio/audio_controller.h"
#include "game/state/game_controller.h"
#include "platform/ui.h"

namespace tr {

TR_REFLECT(JobSearch) {
  t.field("Countries", &JobSearch::Countries);
  t.field("JobTaken", &JobSearch::JobTaken);
  t.field("number", &JobSearch::number);
  t.field("SearchDelay", &JobSearch::SearchDelay);
  t.op("OnCollider", &JobSearch::OnCollider);
  t.op("Found", &JobSearch::Found);
}

namespace {
// Puts a marker into one of its three states: gone, there but unseen, seen.
void SetMarker(GameObject* marker, bool present, bool visible) {
  if (!marker) return;
  if (auto* box = marker->GetComponent<BoxCollider2D>()) box->setEnabled(present);
  if (auto* image = marker->GetComponent<Image>()) image->setEnabled(visible);
  marker->SetActive(present);
}
}  // namespace

PolygonCollider2D* JobSearch::Sweep() const { return gameObject()->GetComponent<PolygonCollider2D>(); }

void JobSearch::OnEnable() {
  const auto marker = [this](int i) -> GameObject* {
    return i >= 0 && static_cast<size_t>(i) < Countries.size() ? Countries[static_cast<size_t>(i)].get() : nullptr;
  };
  // Clears the marker of the last search while number still points at it.
  SetMarker(marker(number), false, false);
  if (auto* sweep = Sweep()) sweep->setEnabled(false);
  // The last marker of that name wins; without one the previous marker is used again.
  for (size_t i = 0; i < Countries.size(); ++i)
    if (Countries[i] && Countries[i]->name() == GameController::StartingLocation) number = static_cast<int>(i);
  SetMarker(marker(number), true, false);
  Invoke("OnCollider", SearchDelay);
  if (JobTaken) JobTaken->SetActive(false);
}

void JobSearch::OnCollider() {
  if (auto* sweep = Sweep()) sweep->setEnabled(true);
}

void JobSearch::OnTriggerEnter2D(Collider2D* other) {
  PolygonCollider2D* sweep = Sweep();
  // The sweep's own enabled flag serves as the search state: off until OnCollider and off again
  // after the first hit, so a second contact cannot announce twice.
  if (!sweep || !sweep->enabled() || !other) return;
  sweep->setEnabled(false);
  if (auto* image = other->gameObject()->GetComponent<Image>()) image->setEnabled(true);
  Found();
}

void JobSearch::Found() {
  AudioController::Instance()->PlaySFX("Achievement");
  if (JobTaken) JobTaken->SetActive(true);
  gameObject()->SetActive(false);
}

}  // namespace tr
