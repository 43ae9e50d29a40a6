// Save files: the binary record stream, decoded and read as the game's record.
#include <cstdint>
#include <span>

#include "game/state/truck_game_data.h"
#include "platform/serializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto doc = tr::nrbf::Decode(bytes);
  // What decodes encodes again. Only small inputs: the encoder writes every
  // object's class in full, so a large stream of objects sharing one class
  // re-encodes many times its size.
  if (doc && size <= 16384) {
    auto again = tr::nrbf::Encode(doc.value());
    (void)again;
  }
  auto record = tr::TruckGameData::Decode(bytes);
  (void)record;
  return 0;
}
