// Ordered parallel conversion: a pool of workers converting ahead into kept messages, and this
// thread printing them in order, retrying alone what ran out of memory.
#include "cli/parallel_run.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace ostrel {
namespace {

// One line a conversion printed, kept until its turn.
struct KeptLine {
    enum class Stream { kReport, kFailure, kNote } stream;
    std::string text;
};

// A conversion's messages, kept in order, and whether memory ran out.
class KeptMessages final : public Messages {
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
    void memory_failure(const std::string& line) override {
        out_of_memory_ = true;
        failure(line);
    }

    bool out_of_memory() const { return out_of_memory_; }

    // Prints every line, in order, on the streams they were meant for.
    void print(Messages& to) const {
        for (const KeptLine& line : lines_) {
            switch (line.stream) {
            case KeptLine::Stream::kReport: to.report(line.text); break;
            case KeptLine::Stream::kFailure: to.failure(line.text); break;
            case KeptLine::Stream::kNote: to.note(line.text); break;
            }
        }
    }

private:
    std::vector<KeptLine> lines_;
    bool out_of_memory_ = false;
};

struct Job {
    std::string path;
    KeptMessages messages;
    bool started = false;
    bool finished = false;
    bool converted = false;
};

// The workers and the jobs in listing order, from the oldest not yet printed.
class Pipeline {
public:
    Pipeline(const ConversionOptions& options, int workers)
        : options_(options), workers_(workers) {
        threads_.reserve(static_cast<std::size_t>(workers));
        start_workers();
    }

    ~Pipeline() { stop_workers(); }

    bool has_workers() const { return !threads_.empty(); }

    // Adds a layout at the end of the line.
    void add(std::string path) {
        auto job = std::make_unique<Job>();
        job->path = std::move(path);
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
            return process_layout_file(job->path.c_str(), options_, console);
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
        const bool converted = process_layout_file(job->path.c_str(), options_, console);
        start_workers();
        return converted;
    }

private:
    static void run_worker(void* pipeline) { static_cast<Pipeline*>(pipeline)->work(); }

    void start_workers() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = false;
        }
        for (int i = 0; i < workers_; ++i) {
            WorkerThread thread;
            // Fewer workers than asked for, when no more can be had; at least this thread works.
            if (!start_worker_thread(&Pipeline::run_worker, this, &thread)) break;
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
            const bool converted = process_layout_file(job->path.c_str(), options_, job->messages);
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

bool convert_layouts(const LayoutSource& next, const ConversionOptions& options, int jobs,
                     Console& console) {
    bool all_converted = true;
    std::string path;
    // With -o every image goes to the one target in turn: nothing can run ahead of that.
    const bool one_target = !options.output_path.empty();
    if (jobs <= 1 || one_target) {
        while (next(&path)) {
            if (!process_layout_file(path.c_str(), options, console)) all_converted = false;
        }
        return all_converted;
    }
    Pipeline pipeline(options, jobs);
    if (!pipeline.has_workers()) return convert_layouts(next, options, 1, console);
    // Enough layouts queued to keep every worker busy while the oldest is printed.
    const std::size_t ahead = static_cast<std::size_t>(jobs) * 2;
    bool more = true;
    while (more || pipeline.waiting() > 0) {
        while (more && pipeline.waiting() < ahead) {
            more = next(&path);
            if (more) pipeline.add(path);
        }
        if (pipeline.waiting() > 0 && !pipeline.finish_oldest(console)) all_converted = false;
    }
    return all_converted;
}

}  // namespace ostrel
