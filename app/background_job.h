// BackgroundJob: one piece of network work at a time, off the window's thread.
//
// The window hands Start() a function that holds copies of its inputs (the
// texts as they stood at the click); the function runs on a worker thread of
// the job's own and must not touch any widget. It receives a stop token, which
// Cancel() triggers, and a progress callback it may call from any thread. Every
// progress report and then the result arrive on the thread that owns the job
// (the window's), in the order they were made, as the Progressed and Finished
// signals; nothing from one job arrives after the next one has started.
//
// Only one job runs at a time: Start() refuses while one is running, so a
// second click can never start a second job. Destroying the job asks the
// running work to stop and waits until it has returned.
#ifndef LUMERIN_APP_BACKGROUND_JOB_H_
#define LUMERIN_APP_BACKGROUND_JOB_H_

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <stop_token>

#include "text/text_types.h"

namespace lumerin {

// What a finished job gives the window to show.
struct JobResult {
  Text text;       // goes into the job's result box as it stands ("0" and empty included)
  QString reason;  // why the job failed, in the user's language; empty on success
  // A shortening without a key in the strong format: the random key the
  // text was sealed with, which only its share link carries; else empty.
  Text linkKey{};
};

class BackgroundJob : public QObject {
  Q_OBJECT

 public:
  // Called by the work with the requests done so far and the requests in all.
  using ProgressReport = std::function<void(int done, int total)>;
  using Work = std::function<JobResult(std::stop_token stop, const ProgressReport& report)>;

  explicit BackgroundJob(QObject* parent = nullptr);
  ~BackgroundJob() override;

  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Runs `work` on the worker thread and returns true; returns false and
  // starts nothing while a job is running.
  bool Start(Work work);

  // Asks the running job to stop (its stop token is triggered); the job still
  // ends with Finished. Nothing happens when no job runs.
  void Cancel();

  // From Start() until just before Finished is emitted.
  [[nodiscard]] bool IsRunning() const { return running_; }
  // The running job has been asked to stop.
  [[nodiscard]] bool IsCancelling() const { return running_ && stop_.stop_requested(); }

 signals:
  void Progressed(int done, int total);
  // The job has ended; IsRunning() is already false, so a slot may start the
  // next one.
  void Finished(const lumerin::JobResult& result);

 private:
  void OnWorkReturned();

  QThreadPool worker_;  // one thread, kept only while a job runs
  QFutureWatcher<JobResult> watcher_;
  std::stop_source stop_;
  bool running_ = false;
  int jobNumber_ = 0;  // tells progress reports of an earlier job apart
};

}  // namespace lumerin

#endif  // LUMERIN_APP_BACKGROUND_JOB_H_
