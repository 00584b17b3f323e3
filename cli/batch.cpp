// Batches in parallel. Workers take the next file from a shared counter, so a slow file never holds up the
// files behind it while other workers are idle.
#include "cli/batch.h"

#include <malloc.h>
#include <sched.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "cli/host.h"
#include "cli/progress.h"

namespace tolvex::cli {

namespace {

struct component_worker {
    // Declared first, left last: the object is released inside the apartment.
    apartment thread_apartment;
    tolvex3::com_ptr<ITolvex3> object;
    HRESULT created = E_FAIL;
    std::string problem;
};

} // namespace

file_outcome component_failure(HRESULT code, const char* during) {
    std::string message = describe_failure(code, take_error_description());
    if (during)
        message = std::string(during) + ": " + message;
    return {status_of(code), message};
}

file_handler component_handler(std::function<file_outcome(ITolvex3& object, const planned_output& job)> work,
                               unsigned threads, bool reuse_buffers) {
    auto worker = std::make_shared<component_worker>();
    worker->created = FAILED(worker->thread_apartment.result()) ? worker->thread_apartment.result()
                                                                : create_component(worker->object, worker->problem);
    if (SUCCEEDED(worker->created)) {
        tolvex3::unique_bstr name(u"Threads");
        VARIANT count{};
        count.vt = VT_UI4;
        count.ulVal = threads;
        worker->object->SetAdditionalParam(name.get(), count);
        if (reuse_buffers) {
            tolvex3::unique_bstr reuse(u"ReuseBuffers");
            VARIANT yes{};
            yes.vt = VT_I4;
            yes.lVal = 1;
            worker->object->SetAdditionalParam(reuse.get(), yes);
        }
    }
    return [worker, work = std::move(work)](const planned_output& job) -> file_outcome {
        if (FAILED(worker->created))
            return {exit_status::component_unavailable, worker->problem + ": " + describe_failure(worker->created, "")};
        return work(*worker->object.get(), job);
    };
}

unsigned processor_count() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<batch_plan> plan_batch(const command& c, const parsed_arguments& a, const std::string& tail,
                                     exit_status& status) {
    status = exit_status::usage;
    batch_plan plan;
    plan.workers = processor_count();
    if (auto text = a.value("jobs")) {
        auto n = parse_count(*text, 1, 4096);
        if (!n) {
            usage_error(c, "-j wants a number of jobs from 1 to 4096, not '" + *text + "'");
            return std::nullopt;
        }
        plan.workers = static_cast<unsigned>(*n);
    }
    plan.quiet = a.has("quiet");
    if (a.positional.empty() && !a.has("files-from")) {
        usage_error(c, "no FILE given");
        return std::nullopt;
    }
    std::string error;
    std::optional<batch_inputs> inputs = collect_inputs(a, error);
    if (!inputs) {
        report(c, error);
        status = exit_status::input_unreadable;
        return std::nullopt;
    }
    std::optional<std::vector<planned_output>> jobs =
        plan_outputs(inputs->files, a.value("output"), a.value("directory"), tail, error);
    if (!jobs) {
        usage_error(c, error);
        return std::nullopt;
    }
    plan.inputs = std::move(*inputs);
    plan.jobs = std::move(*jobs);
    plan.reuse_buffers = plan.jobs.size() > plan.workers;
    if (auto directory = a.value("directory"); directory && !directory->empty() && !plan.jobs.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(*directory, failure);
        if (failure) {
            report(c, "cannot create directory '" + *directory + "': " + failure.message());
            status = exit_status::output_unwritable;
            return std::nullopt;
        }
    }
    if (plan.jobs.empty() && plan.inputs.unreadable.empty() && !plan.quiet)
        report(c, "no camera files among the inputs");
    status = exit_status::success;
    return plan;
}

bool servers_loaded(const command& c) {
    apartment main_apartment;
    std::string problem;
    HRESULT loaded = load_servers(problem);
    if (SUCCEEDED(loaded))
        return true;
    report(c, problem + ": " + describe_failure(loaded, ""));
    return false;
}

namespace {

// Workers that take file after file free blocks of a few to some tens of megabytes each time (the picture, the
// PNG's bands). The C library maps such blocks afresh or hands them back once they are freed, so every next
// file's would be faulted in and zeroed again; kept in the arena of the thread that freed them, they are reused.
// Once no file is left, each worker hands its blocks back as it ends: kept, they would all be freed by the exit of
// the process, on one thread, after the last worker.
void keep_freed_blocks(bool keep) {
#if defined(__GLIBC__)
    if (keep)
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, keep ? INT_MAX : 128 << 10);
#else
    (void)keep;
#endif
}

} // namespace

exit_status run_batch(const command& c, const batch_plan& plan, const char* verb,
                      const std::function<file_handler(unsigned threads)>& make_handler) {
    if (plan.reuse_buffers)
        keep_freed_blocks(true);
    const std::vector<planned_output>& jobs = plan.jobs;
    const size_t total = plan.inputs.unreadable.size() + jobs.size();
    batch_reporter reporter(std::string("tolvex ") + c.name, total, !plan.quiet && total > 1 && progress_wanted(),
                            !plan.quiet);
    for (const batch_inputs::refused& r : plan.inputs.unreadable)
        reporter.finished(r.input, exit_status::input_unreadable, r.reason);
    std::atomic<size_t> next{0};
    // Workers begin once all of them are started: a thread started while the others fault in their first files'
    // pages waits for the memory map they hold, and the last workers would begin their files late.
    std::atomic<bool> all_started{false};
    std::once_flag none_left;
    const size_t threads_wanted = std::min(jobs.size(), size_t{plan.workers});
    // Worker w's share of -j: the same for all, the remainder one each to the first workers.
    auto share = [&](size_t w) {
        const size_t n = std::max<size_t>(threads_wanted, 1);
        return static_cast<unsigned>(plan.workers / n + (w < plan.workers % n ? 1 : 0));
    };
    auto work = [&](size_t w) {
        all_started.wait(false);
        file_handler handle = make_handler(share(w));
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            file_outcome o = handle(jobs[i]);
            reporter.finished(jobs[i].input, o.status, o.message);
        }
        // Before the handler and the thread's buffers go.
        if (plan.reuse_buffers)
            std::call_once(none_left, keep_freed_blocks, false);
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < threads_wanted; ++i)
        threads.emplace_back(work, i);
    all_started = true;
    all_started.notify_all();
    if (!jobs.empty())
        work(0);
    for (std::thread& t : threads)
        t.join();
    return reporter.finish(verb);
}

} // namespace tolvex::cli
