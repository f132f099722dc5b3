// The loader's worker pool: started on the first job large enough to share.
#include "d3dx9_parallel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace btdx {
namespace {

// Beyond this the texture work is bound by memory, and llvmpipe's threads share the cores.
constexpr size_t kMaxThreads = 8;

class Pool {
public:
    explicit Pool(size_t workers) {
        for (size_t i = 0; i < workers; ++i) std::thread([this] { Work(); }).detach();
    }

    // One job at a time; concurrent callers take turns.
    void Run(size_t chunks, const std::function<void(size_t)>& chunk) {
        std::lock_guard<std::mutex> turn(run_);
        {
            std::lock_guard<std::mutex> lock(m_);
            job_ = &chunk;
            chunks_ = chunks;
            next_ = 0;
            finished_ = 0;
        }
        wake_.notify_all();
        while (RunOne()) {
        }
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [this] { return finished_ == chunks_; });
        job_ = nullptr;
    }

private:
    // Claims and runs one chunk of the current job; false when none is left to claim.
    bool RunOne() {
        const std::function<void(size_t)>* job = nullptr;
        size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!job_ || next_ >= chunks_) return false;
            job = job_;
            index = next_++;
        }
        (*job)(index);
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(m_);
            last = ++finished_ == chunks_;
        }
        if (last) done_.notify_all();
        return true;
    }

    [[noreturn]] void Work() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                wake_.wait(lock, [this] { return job_ && next_ < chunks_; });
            }
            while (RunOne()) {
            }
        }
    }

    std::mutex run_, m_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* job_ = nullptr;
    size_t chunks_ = 0, next_ = 0, finished_ = 0;
};

// Never destroyed, its threads never joined: they wait idle until the process ends. Joining at
// exit would also run in a forked child (a death test's), where those threads do not exist.
Pool& ThePool() {
    static Pool* pool = new Pool(LoaderThreads() - 1);
    return *pool;
}

}  // namespace

size_t LoaderThreads() {
    static const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxThreads);
    return threads;
}

void ParallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body) {
    if (count == 0) return;
    grain = std::max<size_t>(grain, 1);
    const size_t threads = LoaderThreads();
    // A job started from inside a job runs where it is: waiting for the pool there would wait
    // on itself.
    thread_local bool insideJob = false;
    if (count <= grain || threads == 1 || insideJob) {
        body(0, count);
        return;
    }
    // A few ranges a thread, so a thread that starts late or runs slow does not hold the rest.
    const size_t chunks = std::min((count + grain - 1) / grain, threads * 4);
    const size_t per = std::max(grain, (count + chunks - 1) / chunks);
    const size_t used = (count + per - 1) / per;
    ThePool().Run(used, [&](size_t i) {
        const bool outer = insideJob;
        insideJob = true;
        body(i * per, std::min(count, (i + 1) * per));
        insideJob = outer;
    });
}

}  // namespace btdx
