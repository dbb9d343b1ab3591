// Compiled by the OperationNames.MisspeltOperationStopsTheBuild test, once as
// it stands and once with BAD defined: a follow-up action naming an operation
// the controller does not have must not compile.
#include "game/mainScript.h"

void followUp(mainScript& m) {
#ifdef BAD
  m.doThisAfterAnim<&mainScript::showBalSelection>();
#else
  m.doThisAfterAnim<&mainScript::showBallSelection>();
#endif
}

// Named by its function, but not listed among the operations.
void unlisted(mainScript& m) {
#ifdef UNLISTED
  m.invokeOp<&mainScript::updateMenuSystem>(1.0f);
#else
  m.invokeOp<&mainScript::resetBall>(1.0f);
#endif
}
