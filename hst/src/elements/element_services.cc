/*
 * Runs the resets of the descriptor pool, the value pool, the draw record and the references, in
 * that order.
 */
#include "elements/element_services.h"

#include "elements/descriptor_pool.h"
#include "elements/descriptors.h"
#include "elements/references.h"
#include "elements/value_pool.h"

namespace hst::elements {

void resetElements() {
  elements::resetDescriptorPool();
  elements::resetValuePool();
  elements::resetDrawRecord();
  elements::resetReferences();
}

}  // namespace hst::elements
