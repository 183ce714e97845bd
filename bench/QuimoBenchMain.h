/*
 * Supplies a benchmark program's entry point as a macro, expanded once at file scope; it runs the
 * cases that BENCHMARK lines registered during static initialisation.
 */
#pragma once

// The main() of a benchmark that needs a Qt application object (event loop,
// threads, QCoro) and a quiet log.

#include "core/Log.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The application object is built first and outlives the run, so benchmark bodies can wait on an
// event loop. Its destructor, after Shutdown(), calls the qAddPostRoutine handlers, among them the
// one that removes the move fixture's home.
#define QUIMO_BENCHMARK_MAIN()                                                                                        \
    int main(int argc, char **argv)                                                                                   \
    {                                                                                                                 \
        QCoreApplication app(argc, argv);                                                                             \
        quimo::Log::setQuiet(true);                                                                                   \
        benchmark::Initialize(&argc, argv);                                                                           \
        benchmark::RunSpecifiedBenchmarks();                                                                          \
        benchmark::Shutdown();                                                                                        \
        return 0;                                                                                                     \
    }
