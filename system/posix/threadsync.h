// SPDX-License-Identifier: MIT
#pragma once
// The lock and the condition that threads handing work to each other wait on: the C++
// library's own.

#include <condition_variable>
#include <mutex>

using TLock = std::mutex;
using TCondition = std::condition_variable;
