// The worker threads that blend, scale and unpack pictures in bands of rows. The composing
// thread hands every worker one job and waits until all are done before it goes on, so each
// worker owns its band and nothing is locked while they work.
#pragma once

#include <cstdint>

namespace qn {

// A job: `run(worker, context)` runs on each worker; `rowsOf` splits `rows` rows among them.
using WorkerJob = void (*)(int worker, void* context);

// Starts `count` workers (at least 1); a pool already running is stopped first.
void startWorkers(int count);
// Stops and joins the workers.
void stopWorkers();
int workerCount();

// Runs `job` on every worker and returns once all have finished. With no pool started it runs
// on the calling thread as worker 0 of 1.
void runOnWorkers(WorkerJob job, void* context);

// Rows [first, end) of `rows` that worker `worker` of `count` handles: i·H/n up to (i+1)·H/n.
struct RowBand {
    int32_t first;
    int32_t end;
};
constexpr RowBand rowBand(int worker, int count, int32_t rows) {
    return {static_cast<int32_t>(int64_t(worker) * rows / count),
            static_cast<int32_t>(int64_t(worker + 1) * rows / count)};
}

}  // namespace qn
