#include "app/background_job.h"

#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace lumerin {

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(0);  // no idle thread is kept between jobs
  connect(&watcher_, &QFutureWatcherBase::finished, this, &BackgroundJob::OnWorkReturned);
}

BackgroundJob::~BackgroundJob() {
  stop_.request_stop();
  worker_.waitForDone();
}

bool BackgroundJob::Start(Work work) {
  if (running_) return false;
  running_ = true;
  const int number = ++jobNumber_;
  stop_ = std::stop_source();
  // Reports travel as queued calls, so they reach this object's thread in the
  // order the work made them and before the watcher learns that it returned.
  ProgressReport report = [this, number](int done, int total) {
    QMetaObject::invokeMethod(
        this,
        [this, number, done, total] {
          if (running_ && number == jobNumber_) emit Progressed(done, total);
        },
        Qt::QueuedConnection);
  };
  watcher_.setFuture(
      QtConcurrent::run(&worker_, [work = std::move(work), stop = stop_.get_token(),
                                   report = std::move(report)] { return work(stop, report); }));
  return true;
}

void BackgroundJob::Cancel() {
  if (running_) stop_.request_stop();
}

void BackgroundJob::OnWorkReturned() {
  running_ = false;
  emit Finished(watcher_.result());
}

}  // namespace lumerin
