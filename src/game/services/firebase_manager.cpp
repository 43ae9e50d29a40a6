#include "game/services/firebase_manager.h"

namespace tr {

TR_REFLECT(FirebaseManager) { t.field("IsOffline", &FirebaseManager::IsOffline); }

void FirebaseManager::Awake() { ClaimInstance(); }

}  // namespace tr
