// SPDX-License-Identifier: MIT
#include "exitstatus.h"

TOutcome OutcomeOf(const TRunFacts& facts)
{
    if (facts.Interrupted)
        return TOutcome::Interrupted;
    if (facts.Trouble || facts.MapFailed || facts.ImageFailed)
        return TOutcome::Trouble;
    if (facts.Consensus)
        return facts.NoMajority > 0 ? TOutcome::Differences : TOutcome::Identical;
    return facts.Listed == 0 && !facts.Limit ? TOutcome::Identical : TOutcome::Differences;
}

int ExitStatus(TOutcome outcome)
{
    switch (outcome) {
    case TOutcome::Answered:
    case TOutcome::Identical:
        return 0;
    case TOutcome::Differences:
        return 1;
    case TOutcome::Trouble:
        return 2;
    case TOutcome::Interrupted:
        return 130;
    case TOutcome::ReaderGone:
        // As a closed pipe ends a program on Linux: the status a shell shows for SIGPIPE.
        return 141;
    }
    return 2;
}
