#include "model/lookup_hint.h"

namespace hst::model::hint {

// Constant-initialised, so that the checks made for every element read them without a guard.
constinit DgnModelRefP modelFoundLast = nullptr;
constinit InHand inHand;

void forget() {
  modelFoundLast = nullptr;
  inHand = InHand{};
}

}  // namespace hst::model::hint
