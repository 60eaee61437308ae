// Helpers for the database layer's tests: a database file in the test's own folder, a thread
// that keeps its connection between steps, and one-line reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "support/temp_home.h"

namespace pdv::test {

// A thread that lives until the object is destroyed and runs one job at a time, so a test can
// use that thread's connection in several steps. run() waits for the job and raises what it
// raised.
class Worker {
  public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void run(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        done_ = false;
        cv_.notify_all();
        cv_.wait(lock, [&] { return done_; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

  private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || job_; });
            if (!job_) return;
            auto job = std::exchange(job_, nullptr);
            lock.unlock();
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            done_ = true;
            cv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void()> job_;
    std::exception_ptr error_;
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// Runs one statement on this thread's connection.
inline void exec(platform::db::Database& db, const std::string& sql) {
    platform::db::Query q(db);
    q.setSql(sql);
    q.execSql();
}

// The first column of the first row as text, "<none>" without a row.
inline std::string scalar(platform::db::Database& db, const std::string& sql) {
    platform::db::Query q(db);
    q.setSql(sql);
    q.open();
    return q.eof() ? std::string("<none>") : q.field(0).asString();
}

class DbTest : public ::testing::Test {
  protected:
    std::filesystem::path file(const std::string& name = "quv.db") const { return home_ / name; }

    TempHome home_;
};

}  // namespace pdv::test
