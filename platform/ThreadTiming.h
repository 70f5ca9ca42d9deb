#pragma once

namespace mx {

// The calling thread's waits end as close to their time as the system allows: on Linux its timer
// slack (the lateness the kernel may add to a wait to group wake-ups, 50 us by default) goes down
// to 1 ns. Elsewhere nothing changes.
void TightenWaitsOfThisThread();

}  // namespace mx
