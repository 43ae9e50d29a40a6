#pragma once
// Touch fingers to pointer ids for Input::SetPointer. A finger going down
// takes the lowest free id, 0 first (the id the single-pointer calls read)
// unless the mouse holds pointer 0; it keeps the id while it moves and frees
// it when lifted. Fingers are told apart by touch device and finger id.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

namespace tr {

class FingerPointers {
 public:
  // Positions in screen pixels, origin bottom-left.
  void Down(int64_t touch, int64_t finger, Vec2 position);
  void Move(int64_t touch, int64_t finger, Vec2 position);  // unknown fingers are ignored
  void Up(int64_t touch, int64_t finger, Vec2 position);
  // Lifts every finger where it was last seen (the window lost focus and
  // will not report the lifts).
  void ReleaseAll();
  // The pointer id of a finger that is down, or -1.
  int idOf(int64_t touch, int64_t finger) const;
  size_t count() const { return fingers_.size(); }

 private:
  struct Finger {
    int64_t touch, finger;
    int id;
    Vec2 position;
  };
  const Finger* Find(int64_t touch, int64_t finger) const;
  Finger* Find(int64_t touch, int64_t finger);
  std::vector<Finger> fingers_;
};

}  // namespace tr
