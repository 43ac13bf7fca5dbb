/*
 * An event that keeps the default release must come from plain new.
 */
#include "IEvent.h"

namespace halv {

void IEvent::release() { delete this; }

IEvent::~IEvent() = default;

}  // namespace halv
