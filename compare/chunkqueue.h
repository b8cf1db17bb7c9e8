// SPDX-License-Identifier: MIT
#pragma once
// A helper's chunks on their way to the merging thread.

#include "chunkreader.h"
#include "threadsync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>

// A helper's chunks on their way to the merger, in order, a few at most.
class TChunkQueue {
public:
    // rowBytes: what one row costs, to bound the rows waiting here; depth: how many chunks
    // may wait here at most; rowMemory: how many bytes of rows may wait here, the helpers'
    // share of what all queues together may hold. stop is Break: it ends every wait here,
    // though nobody notifies for it (a signal handler sets it too).
    TChunkQueue(std::int64_t rowBytes, std::size_t depth, std::int64_t rowMemory,
                const std::atomic<bool>& stop)
        : RowBytes(rowBytes), Depth(std::max<std::size_t>(depth, 1)),
          RowMemory(std::max<std::int64_t>(rowMemory, 1)), Stop(stop)
    {
    }

    // What the rows waiting in all queues of a run together may take.
    static constexpr std::int64_t AllRowMemory = 1024 * 1024;

    // Worker side: waits until there is room; false once the merger wants no more or Break
    // was pressed. Chunks of many rows wait one at a time, so that rows do not pile up. Once
    // full, the queue is let drain to half before the worker goes on: woken once per chunk, it
    // would cost a sleep and a wake-up per chunk when it is the faster of the two.
    bool WaitForRoom()
    {
        std::unique_lock<TLock> lock(Lock);
        if (!Full())
            return !Closed && !Stop.load();
        WaitingForRoom = true;
        while (!Closed && !Stop.load() && !Ready.empty() && !Drained())
            Changed.wait_for(lock, StopPoll);
        WaitingForRoom = false;
        return !Closed && !Stop.load();
    }

    void Push(TChunk chunk)
    {
        {
            std::lock_guard<TLock> lock(Lock);
            const std::int64_t rows = chunk.RowCount;
            Ready.push_back(std::move(chunk));
            QueuedRows += rows;
        }
        Changed.notify_all();
    }

    // Worker side: the worker has gone, for whatever reason (done, capped, stopped, failed, out
    // of memory): no more chunks come. Takes no memory itself.
    void Leave(bool outOfMemory)
    {
        {
            std::lock_guard<TLock> lock(Lock);
            Gone = true;
            OutOfMemory = outOfMemory;
        }
        Changed.notify_all();
    }

    // The rows of the chunks waiting here: all of them come before the worker's next chunk.
    [[nodiscard]] std::int64_t RowsWaiting()
    {
        std::lock_guard<TLock> lock(Lock);
        return QueuedRows;
    }

    // Merger side: waits for the worker's next chunk. False when it will not come: the worker
    // has left without it, or Break was pressed while it was on its way (the merger then reads
    // it itself, as the block under way is always finished). When the worker ran out of memory
    // before it, so has this run: std::bad_alloc goes on from here.
    bool Take(TChunk& chunk)
    {
        bool wake = false;
        {
            std::unique_lock<TLock> lock(Lock);
            while (Ready.empty() && !Gone && !Stop.load())
                Changed.wait_for(lock, StopPoll);
            if (Ready.empty()) {
                if (OutOfMemory)
                    throw std::bad_alloc();
                return false;
            }
            chunk = std::move(Ready.front());
            Ready.pop_front();
            QueuedRows -= chunk.RowCount;
            wake = WaitingForRoom && (Ready.empty() || Drained());
        }
        if (wake)
            Changed.notify_all();
        return true;
    }

    // The merger is done: the worker stops at its next wait.
    void Close()
    {
        {
            std::lock_guard<TLock> lock(Lock);
            Closed = true;
        }
        Changed.notify_all();
    }

private:
    [[nodiscard]] bool Full() const
    {
        return !Ready.empty() && (Ready.size() >= Depth || QueuedRows * RowBytes >= RowMemory);
    }
    [[nodiscard]] bool Drained() const
    {
        return Ready.size() <= Depth / 2 && QueuedRows * RowBytes < RowMemory / 2;
    }

    // How soon a wait notices Break.
    static constexpr std::chrono::milliseconds StopPoll{20};
    const std::int64_t RowBytes;
    const std::size_t Depth;
    const std::int64_t RowMemory;
    const std::atomic<bool>& Stop;
    TLock Lock;
    TCondition Changed;
    std::deque<TChunk> Ready;
    std::int64_t QueuedRows = 0;
    bool Closed = false;
    bool Gone = false;
    bool OutOfMemory = false;
    bool WaitingForRoom = false;
};
