// The process's notice before it blocks on a lock or a sync.
#include "platform/blocking_step.h"

namespace lintelkit {

namespace {
BlockingStepNotice& Notice() {
  static BlockingStepNotice notice = nullptr;  // whom to tell, nullptr: nobody
  return notice;
}
}  // namespace

void SetBlockingStepNotice(BlockingStepNotice notice) { Notice() = notice; }

void BeforeBlockingStep() {
  if (Notice()) Notice()();
}

}  // namespace lintelkit
