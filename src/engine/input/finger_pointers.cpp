/*
 * Keeps a list of the fingers that are down and reports them as numbered pointers through
 * Input::SetPointer. Down adds an entry, Move updates it, and Up and ReleaseAll report the release
 * before dropping it.
 */
#include "engine/input/finger_pointers.h"

#include <algorithm>
#include <utility>

#include "platform/input.h"

namespace tr {

const FingerPointers::Finger* FingerPointers::Find(int64_t touch, int64_t finger) const {
  for (const Finger& f : fingers_)
    if (f.touch == touch && f.finger == finger) return &f;
  return nullptr;
}

FingerPointers::Finger* FingerPointers::Find(int64_t touch, int64_t finger) {
  return const_cast<Finger*>(std::as_const(*this).Find(touch, finger));
}

int FingerPointers::idOf(int64_t touch, int64_t finger) const {
  const Finger* f = Find(touch, finger);
  return f ? f->id : -1;
}

void FingerPointers::Down(int64_t touch, int64_t finger, Vec2 position) {
  // A repeated Down for a known finger keeps its id and just updates the position.
  Finger* f = Find(touch, finger);
  if (!f) {
    // With ids 0 and 2 taken, the search below gives the next finger 1.
    auto taken = [this](int id) {
      return std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& g) { return g.id == id; });
    };
    // Pointer 0 held but by no finger: the mouse has it.
    int id = Input::pointerHeld() && !taken(0) ? 1 : 0;
    while (taken(id)) ++id;
    fingers_.push_back({touch, finger, id, position});
    // Taken after push_back, which may move the whole list.
    f = &fingers_.back();
  }
  f->position = position;
  Input::SetPointer(f->id, position, true);
}

void FingerPointers::Move(int64_t touch, int64_t finger, Vec2 position) {
  Finger* f = Find(touch, finger);
  if (!f) return;
  f->position = position;
  Input::SetPointer(f->id, position, true);
}

void FingerPointers::Up(int64_t touch, int64_t finger, Vec2 position) {
  Finger* f = Find(touch, finger);
  if (!f) return;
  // Must come before the erase, since f points into the list.
  Input::SetPointer(f->id, position, false);
  fingers_.erase(fingers_.begin() + (f - fingers_.data()));
}

void FingerPointers::ReleaseAll() {
  for (const Finger& f : fingers_) Input::SetPointer(f.id, f.position, false);
  fingers_.clear();
}

}  // namespace tr
