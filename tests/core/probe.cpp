/*
 * Defines Probe's two coroutines and registers its fields, operations and routines under text
 * names, which scene files use to set fields and tests use to start or call members.
 */
#include "probe.h"

namespace tr::testing {

Routine Probe::TickCo() {
  for (;;) {
    // Counts before waiting, so the first tick already happens inside StartCoroutine.
    ++ticks;
    co_await WaitForNextFrame{};
  }
}

Routine Probe::WaitCo(float seconds) {
  Events().push_back(Label + ".WaitCo.begin");
  co_await WaitForSeconds{seconds};
  Events().push_back(Label + ".WaitCo.end");
}

TR_REFLECT(Probe) {
  t.field("Label", &Probe::Label);
  t.field("Count", &Probe::Count);
  t.field("Speed", &Probe::Speed);
  t.field("Flag", &Probe::Flag);
  t.field("Offset", &Probe::Offset);
  t.field("Target", &Probe::Target);
  t.field("Peer", &Probe::Peer);
  t.field("Words", &Probe::Words);
  t.op("Bump", &Probe::Bump);
  t.op("Add", &Probe::Add);
  t.op("SetLabel", &Probe::SetLabel);
  t.routine("TickCo", &Probe::TickCo);
  t.routine("WaitCo", &Probe::WaitCo);
}

}  // namespace tr::testing
