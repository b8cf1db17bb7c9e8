// SPDX-License-Identifier: MIT
// Giving up a save on POSIX systems: a pipe whose read end turns readable when stopped, for a
// write's poll to wait on beside its file.

#include "savestop.h"

#include <fcntl.h>
#include <unistd.h>

TSaveStop::TSaveStop()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    Waitable = ends[0];
    Signal = ends[1];
}

TSaveStop::~TSaveStop()
{
    if (Waitable >= 0)
        ::close(static_cast<int>(Waitable));
    if (Signal >= 0)
        ::close(static_cast<int>(Signal));
}

void TSaveStop::Stop()
{
    if (Flag.exchange(true) || Signal < 0)
        return;
    const char byte = 1;
    if (::write(static_cast<int>(Signal), &byte, 1) != 1) {
        // The flag is set: the next write sees it.
    }
}
