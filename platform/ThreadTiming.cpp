#include "platform/ThreadTiming.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace mx {

void TightenWaitsOfThisThread() {
#if defined(__linux__)
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace mx
