// SPDX-License-Identifier: MIT
// Loads and saves in the background: what the window shows and allows while one runs.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/FormMain.h"
#include "app/WindowJob.h"
#include "core/Parallel.h"

namespace pelorin {

namespace {

std::atomic<int> jobsAtWork{0};

}  // namespace

int windowJobsAtWork() { return jobsAtWork.load(); }

struct FormMain::JobPart {
  explicit JobPart(FormMain& form) : form(form) {
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, &form, [this] { tick(); });
  }
  ~JobPart() { stopRunning(); }

  // Starts `work` on the pool and shows it until it has finished, then calls `finished` (not after
  // a stop). Commands wait meanwhile, as during a run; the commands' own controls are disabled.
  void start(std::shared_ptr<WindowJob> started, const QString& what, std::function<void()> work,
             std::function<void()> finished, std::function<void()> stopped);
  void tick();
  // The user's stop: the job ends at its next read or write, the window at once.
  void cancel();
  // The window goes away: the job is stopped and forgotten.
  void stopRunning();
  void end();

  FormMain& form;
  QTimer timer;
  QElapsedTimer clock;
  std::shared_ptr<WindowJob> job;
  std::function<void()> onFinished;
  std::function<void()> onStopped;
  QString label;
  QString waitText;
  double barBefore = 0;
  QPointer<QWidget> focusBefore;
};

void FormMain::PartDeleter::operator()(JobPart* part) const { delete part; }

void FormMain::createJobPart() {
  job_.reset(new JobPart(*this));
  JobPart* part = job_.get();
  connect(ComStop, &QPushButton::clicked, this, [part] { part->cancel(); });
  connect(StopKey, &QAction::triggered, this, [part] { part->cancel(); });
  connect(this, &FormMain::unloading, this, [part] { part->stopRunning(); });
}

bool FormMain::jobRunning() const { return job_ && job_->job; }

void FormMain::startJob(std::shared_ptr<WindowJob> job, const QString& what, std::function<void()> work,
                        std::function<void()> finished, std::function<void()> stopped) {
  job_->start(std::move(job), what, std::move(work), std::move(finished), std::move(stopped));
}

void FormMain::JobPart::start(std::shared_ptr<WindowJob> started, const QString& what,
                              std::function<void()> work, std::function<void()> finished,
                              std::function<void()> stopped) {
  form.gate.beginBusy();
  job = std::move(started);
  onFinished = std::move(finished);
  onStopped = std::move(stopped);
  label = what;
  // Disabling the control with the focus moves it on; it comes back afterwards.
  focusBefore = QApplication::focusWidget();
  for (QWidget* w : std::initializer_list<QWidget*>{form.ComExe, form.ComSave, form.ComBack})
    w->setEnabled(false);
  for (QAction* a : {form.MOpen, form.MBuck, form.SavePict, form.SaveOpt, form.UndoKey}) a->setEnabled(false);
  form.StopKey->setEnabled(true);
  form.ComStop->show();
  waitText = form.LabelWait->text();
  form.LabelWait->setText(what + QStringLiteral("･･･"));
  form.LabelWait->adjustSize();
  form.LabelWait->show();
  barBefore = form.PicBar->ShpBar->Width();
  form.PicBar->ShpBar->setWidth(0);
  form.setCursor(Qt::BusyCursor);
  clock.start();
  timer.start();
  ++jobsAtWork;
  runInBackground([work = std::move(work)] {
    work();
    --jobsAtWork;
  });
  tick();
}

void FormMain::JobPart::tick() {
  if (!job) return;
  if (job->finished.load(std::memory_order_acquire)) {
    const std::function<void()> finished = std::move(onFinished);
    end();
    finished();
    form.gate.endBusy();  // may run waiting commands, and may see the window close: the last step here
    return;
  }
  const double fraction = jobFraction(*job);
  const int width = form.PicBar->ScaleWidth();
  QString text = label;
  if (fraction >= 0) {
    form.PicBar->ShpBar->setWidth(fraction * width);
    text += QStringLiteral(" %1%").arg(int(fraction * 100));
  } else {
    // No total to measure against: the bar sweeps, and the bytes so far tell the rest.
    const double phase = double(clock.elapsed() % 1500) / 1500.0;
    form.PicBar->ShpBar->setWidth(phase * width);
    text += QStringLiteral(" %1").arg(byteText(job->done.load(std::memory_order_relaxed)));
  }
  form.showActivity(text + QStringLiteral("（Esc で中止）"));
}

void FormMain::JobPart::cancel() {
  if (!job) return;
  // A job that has just finished has done what it did: a save has replaced the file.
  if (job->finished.load(std::memory_order_acquire)) return tick();
  job->stop.store(true);
  const std::function<void()> stopped = std::move(onStopped);
  end();
  if (stopped) stopped();
  form.gate.endBusy();
}

void FormMain::JobPart::stopRunning() {
  if (job) job->stop.store(true);
  job.reset();
  timer.stop();
}

void FormMain::JobPart::end() {
  job.reset();
  onFinished = nullptr;
  onStopped = nullptr;
  timer.stop();
  for (QWidget* w : std::initializer_list<QWidget*>{form.ComExe, form.ComSave, form.ComBack})
    w->setEnabled(true);
  for (QAction* a : {form.MOpen, form.MBuck, form.SavePict, form.SaveOpt, form.UndoKey}) a->setEnabled(true);
  form.StopKey->setEnabled(false);
  if (focusBefore && focusBefore->isEnabled() && focusBefore->isVisible() && focusBefore->window() == &form &&
      form.isActiveWindow())
    focusBefore->setFocus();
  else if (form.ComStop->hasFocus())
    form.ComExe->setFocus();
  focusBefore = nullptr;
  form.ComStop->hide();
  form.LabelWait->hide();
  form.LabelWait->setText(waitText);
  form.LabelWait->adjustSize();
  form.PicBar->ShpBar->setWidth(barBefore);
  form.unsetCursor();
  form.showActivity(QString());
}

}  // namespace pelorin
