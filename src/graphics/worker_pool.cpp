/*
 * Runs one job on every worker thread and waits for all of them. Each worker blocks on its start
 * semaphore, runs the shared job with its own index, then signals done. runOnWorkers stores the
 * job and context in the file-level pool before waking anyone. stopWorkers sets the stop flag
 * before waking the workers, so each loop exits instead of running a job.
 */
#include "graphics/worker_pool.h"

#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace qn {

namespace {

struct Worker {
    std::thread thread;
    std::binary_semaphore start{0};
    std::binary_semaphore done{0};
};

struct Pool {
    std::vector<std::unique_ptr<Worker>> workers;
    WorkerJob job = nullptr;
    void* context = nullptr;
    bool stopping = false;
};

Pool pool;

void workerLoop(int index) {
    Worker& self = *pool.workers[static_cast<size_t>(index)];
    for (;;) {
        self.start.acquire();
        if (pool.stopping) break;
        pool.job(index, pool.context);
        self.done.release();
    }
}

}  // namespace

void startWorkers(int count) {
    stopWorkers();
    if (count < 1) count = 1;
    pool.stopping = false;
    // All workers exist before any thread starts, so no thread reads its own entry while the
    // vector is still growing.
    for (int i = 0; i < count; ++i) pool.workers.push_back(std::make_unique<Worker>());
    for (int i = 0; i < count; ++i) pool.workers[static_cast<size_t>(i)]->thread = std::thread(workerLoop, i);
}

void stopWorkers() {
    pool.stopping = true;
    for (auto& worker : pool.workers) worker->start.release();
    for (auto& worker : pool.workers) worker->thread.join();
    pool.workers.clear();
    pool.stopping = false;
}

// With no threads started, the caller is the single worker, matching what runOnWorkers does in
// that case.
int workerCount() { return pool.workers.empty() ? 1 : static_cast<int>(pool.workers.size()); }

void runOnWorkers(WorkerJob job, void* context) {
    if (pool.workers.empty()) {
        job(0, context);
        return;
    }
    pool.job = job;
    pool.context = context;
    // Releasing a worker's start publishes the job to it; acquiring its done makes its rows
    // visible here.
    for (auto& worker : pool.workers) worker->start.release();
    for (auto& worker : pool.workers) worker->done.acquire();
}

}  // namespace qn
