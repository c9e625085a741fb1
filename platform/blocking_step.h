// The process's notice before it blocks on something other than its caller: a lock another
// node holds, or a sync that waits for the disk.
#pragma once

namespace lintelkit {

// Told before every such step. The door sends the caller what it has collected there, so
// that what he should read does not wait for the disk or for another node. nullptr (the
// default) tells nobody.
using BlockingStepNotice = void (*)();
void SetBlockingStepNotice(BlockingStepNotice notice);

// Called by the steps themselves, just before they block.
void BeforeBlockingStep();

}  // namespace lintelkit
