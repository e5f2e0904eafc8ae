// Ordered parallel conversion: a pool of workers converting ahead into kept messages, and this
// thread printing them in order, retrying alone what ran out of memory.
#include "cli/ordered_worker_pool.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "cli/options.h"

namespace ostrel {
namespace {

// The workers run on threads whose stacks the program maps itself and unmaps when it joins
// them. This keeps the promise that a layout which runs out of memory beside others converts
// when retried alone: std::thread's stacks would stay cached by the C library after the join,
// holding address space that an address-space limit then lacks. Where the system cannot map
// stacks, the threads get small stacks of the C library's own.
constexpr std::size_t kWorkerStackBytes = std::size_t{1} << 20;

struct WorkerStart {
    void (*run)(void*);
    void* argument;
};

// A worker's thread id and the stack that is the program's to give back.
struct WorkerThread {
    pthread_t id;
    void* stack = nullptr;
    std::size_t stack_bytes = 0;
};

void* run_worker(void* start) {
    const WorkerStart work = *static_cast<WorkerStart*>(start);
    delete static_cast<WorkerStart*>(start);
    work.run(work.argument);
    return nullptr;
}

// Gives the thread its own mapped stack where the system allows it.
void map_stack(pthread_attr_t* attributes, WorkerThread* thread) {
#if defined(MAP_ANONYMOUS) && defined(MAP_STACK)
    void* stack = mmap(nullptr, kWorkerStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return;
    if (pthread_attr_setstack(attributes, stack, kWorkerStackBytes) != 0) {
        munmap(stack, kWorkerStackBytes);
        return;
    }
    thread->stack = stack;
    thread->stack_bytes = kWorkerStackBytes;
#else
    (void)thread;
    pthread_attr_setstacksize(attributes, kWorkerStackBytes);
#endif
}

void unmap_stack(WorkerThread* thread) {
#if defined(MAP_ANONYMOUS) && defined(MAP_STACK)
    if (thread->stack != nullptr) munmap(thread->stack, thread->stack_bytes);
#endif
    thread->stack = nullptr;
}

// Starts run(argument) on a new worker thread; false when no thread can be had.
bool start_worker_thread(void (*run)(void*), void* argument, WorkerThread* thread) {
    auto* start = new (std::nothrow) WorkerStart{run, argument};
    pthread_attr_t attributes;
    if (start == nullptr || pthread_attr_init(&attributes) != 0) {
        delete start;
        return false;
    }
    map_stack(&attributes, thread);
    const bool started = pthread_create(&thread->id, &attributes, run_worker, start) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        unmap_stack(thread);
        delete start;
    }
    return started;
}

void join_worker_thread(WorkerThread* thread) {
    pthread_join(thread->id, nullptr);
    unmap_stack(thread);
}

// One line a conversion printed, kept until its turn.
struct KeptLine {
    enum class Stream { kReport, kFailure, kNote, kCheck } stream;
    std::string text;
};

// A conversion's messages, kept in order, and whether memory ran out.
class KeptMessages final : public MessageSink {
public:
    void report(const std::string& line) override {
        lines_.push_back({KeptLine::Stream::kReport, line});
    }
    void failure(const std::string& line) override {
        lines_.push_back({KeptLine::Stream::kFailure, line});
    }
    void note(const std::string& line) override {
        lines_.push_back({KeptLine::Stream::kNote, line});
    }
    void check_failure(const std::string& line) override {
        lines_.push_back({KeptLine::Stream::kCheck, line});
    }
    void memory_failure(const std::string& line) override {
        out_of_memory_ = true;
        failure(line);
    }

    bool out_of_memory() const { return out_of_memory_; }

    // Prints every line, in order, on the streams they were meant for.
    void print(MessageSink& to) const {
        for (const KeptLine& line : lines_) {
            switch (line.stream) {
            case KeptLine::Stream::kReport: to.report(line.text); break;
            case KeptLine::Stream::kFailure: to.failure(line.text); break;
            case KeptLine::Stream::kNote: to.note(line.text); break;
            case KeptLine::Stream::kCheck: to.check_failure(line.text); break;
            }
        }
    }

private:
    std::vector<KeptLine> lines_;
    bool out_of_memory_ = false;
};

// Converts one planned input, or says why it is not converted.
bool run_input(const PlannedInput& input, const ConversionOptions& options, MessageSink& sink) {
    if (!input.note.empty()) sink.note(input.note + "\n");
    if (!input.refusal.empty()) sink.failure(input.refusal + "\n");
    if (!input.convert) return input.refusal.empty();
    return convert_input(input.path, options, sink);
}

struct Job {
    PlannedInput input;
    KeptMessages messages;
    bool started = false;
    bool finished = false;
    bool converted = false;
};

// The workers and the jobs in listing order, from the oldest not yet printed.
class OrderedWorkerPool {
public:
    OrderedWorkerPool(const ConversionOptions& options, int workers)
        : options_(options), workers_(workers) {
        threads_.reserve(static_cast<std::size_t>(workers));
        start_workers();
    }

    ~OrderedWorkerPool() { stop_workers(); }

    bool has_workers() const { return !threads_.empty(); }

    // Adds a layout at the end of the line.
    void add(PlannedInput input) {
        auto job = std::make_unique<Job>();
        job->input = std::move(input);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        changed_.notify_all();
    }

    std::size_t waiting() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return jobs_.size();
    }

    // Waits for the oldest job, prints what it said (converting it again alone first if memory
    // ran out beside others), and forgets it. False when it failed.
    bool finish_oldest(Console& console) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (threads_.empty() && !jobs_.front()->started) {
            // No worker could be started again: this thread converts, in order, printing as
            // it goes.
            std::unique_ptr<Job> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            return run_input(job->input, options_, console);
        }
        changed_.wait(lock, [&] { return jobs_.front()->finished; });
        std::unique_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        if (!job->messages.out_of_memory()) {
            lock.unlock();
            job->messages.print(console);
            return job->converted;
        }
        // Alone: the workers finish what they run and end, giving back their stacks, so that
        // what converts at -j 1 converts here; then they start again for the rest.
        lock.unlock();
        stop_workers();
        const bool converted = run_input(job->input, options_, console);
        start_workers();
        return converted;
    }

private:
    static void run_worker(void* pool) { static_cast<OrderedWorkerPool*>(pool)->work(); }

    void start_workers() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = false;
        }
        for (int i = 0; i < workers_; ++i) {
            WorkerThread thread;
            // Fewer workers than asked for, when no more can be had; at least this thread works.
            if (!start_worker_thread(&OrderedWorkerPool::run_worker, this, &thread)) break;
            threads_.push_back(thread);
        }
    }

    // Lets the running jobs finish and the workers end.
    void stop_workers() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (WorkerThread& thread : threads_) join_worker_thread(&thread);
        threads_.clear();
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Job* job = nullptr;
            changed_.wait(lock, [&] {
                if (stopping_) return true;
                for (const std::unique_ptr<Job>& candidate : jobs_) {
                    if (!candidate->started) {
                        job = candidate.get();
                        return true;
                    }
                }
                return false;
            });
            if (stopping_) return;
            job->started = true;
            lock.unlock();
            // The job stays put: only the printing thread removes it, once it has finished.
            const bool converted = run_input(job->input, options_, job->messages);
            lock.lock();
            job->converted = converted;
            job->finished = true;
            changed_.notify_all();
        }
    }

    const ConversionOptions& options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> jobs_;
    int workers_;
    bool stopping_ = false;
    std::vector<WorkerThread> threads_;  // last: started after the rest is built
};

}  // namespace

int most_workers() {
    return 4 * processors();
}

bool convert_inputs(const InputSource& next, const ConversionOptions& options, int jobs,
                    Console& console) {
    bool all_converted = true;
    PlannedInput input;
    // With -o every image goes to the one target in turn: nothing can run ahead of that.
    const bool one_target = !options.output_path.empty();
    if (jobs <= 1 || one_target) {
        while (next(&input)) {
            if (!run_input(input, options, console)) all_converted = false;
        }
        return all_converted;
    }
    OrderedWorkerPool pipeline(options, jobs);
    if (!pipeline.has_workers()) return convert_inputs(next, options, 1, console);
    // Enough layouts queued to keep every worker busy while the oldest is printed.
    const std::size_t ahead = static_cast<std::size_t>(jobs) * 2;
    bool more = true;
    while (more || pipeline.waiting() > 0) {
        while (more && pipeline.waiting() < ahead) {
            more = next(&input);
            if (more) pipeline.add(input);
        }
        if (pipeline.waiting() > 0 && !pipeline.finish_oldest(console)) all_converted = false;
    }
    return all_converted;
}

}  // namespace ostrel
