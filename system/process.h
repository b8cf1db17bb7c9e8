// SPDX-License-Identifier: MIT
#pragma once
// What a program asks of the system for its whole process: limits, heap, cores and signals.

// Hundreds of files are compared at once, each kept open: lets this process open as many as the
// system allows (the soft limit raised to the hard one).
void RaiseOpenFileLimit();

// Keeps the C library to one heap for all threads. Under an address-space limit (ulimit -v)
// each further heap takes 64 MiB of it at once, which the window's own memory then lacks.
void UseOneHeap();

// How many processor cores this process may run on, at least 1.
[[nodiscard]] int UsableCores();

// A write past the file-size limit fails with an error instead of ending the process.
void IgnoreFileSizeSignal();

// Makes the signals that end a program by default (SIGTERM, SIGHUP, SIGINT) remove the
// temporary file of a save under way first; a handler the program already has is left alone.
// Each program's entry calls this once, before it could save.
void CleanUpOnEndingSignals();
