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
#include "app/FormMain_p.h"
#include "app/WindowJob.h"
#include "core/Parallel.h"
#include "messages/WindowWords.h"

namespace pelorin {

namespace {

std::atomic<int> jobsAtWork{0};

}  // namespace

int windowJobsAtWork() { return jobsAtWork.load(); }

JobPart::JobPart(FormMainPrivate& d) : d(d) {
  timer.setInterval(50);
  QObject::connect(&timer, &QTimer::timeout, &d.q, [this] { tick(); });
  QObject::connect(d.ComStop, &QPushButton::clicked, &d.q, [this] { cancel(); });
  QObject::connect(d.StopKey, &QAction::triggered, &d.q, [this] { cancel(); });
  QObject::connect(&d.q, &FormMain::unloading, &d.q, [this] { stopRunning(); });
}

bool FormMain::jobRunning() const { return d && d->job && d->job->job; }

void FormMainPrivate::startJob(std::shared_ptr<WindowJob> started, const QString& what,
                               std::function<void()> work, std::function<void()> finished,
                               std::function<void()> stopped) {
  job->start(std::move(started), what, std::move(work), std::move(finished), std::move(stopped));
}

void JobPart::enableCommands(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{d.ComExe, d.ComSave, d.ComBack}) w->setEnabled(enabled);
  for (QAction* a : {d.MOpen, d.MBuck, d.SavePict, d.SaveOpt, d.UndoKey}) a->setEnabled(enabled);
  d.StopKey->setEnabled(!enabled);
}

void JobPart::start(std::shared_ptr<WindowJob> started, const QString& what, std::function<void()> work,
                    std::function<void()> finished, std::function<void()> stopped) {
  d.gate.beginBusy();
  job = std::move(started);
  onFinished = std::move(finished);
  onStopped = std::move(stopped);
  label = what;
  // Disabling the control with the focus moves it on; it comes back afterwards.
  focusBefore = QApplication::focusWidget();
  enableCommands(false);
  d.ComStop->show();
  waitText = d.LabelWait->text();
  d.LabelWait->setText(what + windowWords().underWay);
  d.LabelWait->adjustSize();
  d.LabelWait->show();
  barBefore = d.PicBar->ShpBar->Width();
  d.PicBar->ShpBar->setWidth(0);
  d.q.setCursor(Qt::BusyCursor);
  clock.start();
  timer.start();
  ++jobsAtWork;
  runInBackground([work = std::move(work)] {
    work();
    --jobsAtWork;
  });
  tick();
}

void JobPart::tick() {
  if (!job) return;
  if (job->finished.load(std::memory_order_acquire)) {
    const std::function<void()> finished = std::move(onFinished);
    end();
    finished();
    d.gate.endBusy();  // may run waiting commands, and may see the window close: the last step here
    return;
  }
  const double fraction = jobFraction(*job);
  const int width = d.PicBar->ScaleWidth();
  QString text = label;
  if (fraction >= 0) {
    d.PicBar->ShpBar->setWidth(fraction * width);
    text += QStringLiteral(" %1%").arg(int(fraction * 100));
  } else {
    // No total to measure against: the bar sweeps, and the bytes so far tell the rest.
    const double phase = double(clock.elapsed() % 1500) / 1500.0;
    d.PicBar->ShpBar->setWidth(phase * width);
    text += QStringLiteral(" %1").arg(byteText(job->done.load(std::memory_order_relaxed)));
  }
  d.q.showActivity(text + windowWords().escStops);
}

void JobPart::cancel() {
  if (!job) return;
  // A job that has just finished has done what it did: a save has replaced the file.
  if (job->finished.load(std::memory_order_acquire)) return tick();
  job->stop.store(true);
  const std::function<void()> stopped = std::move(onStopped);
  end();
  if (stopped) stopped();
  d.gate.endBusy();
}

void JobPart::stopRunning() {
  if (job) job->stop.store(true);
  job.reset();
  timer.stop();
}

void JobPart::end() {
  job.reset();
  onFinished = nullptr;
  onStopped = nullptr;
  timer.stop();
  enableCommands(true);
  if (focusBefore && focusBefore->isEnabled() && focusBefore->isVisible() && focusBefore->window() == &d.q &&
      d.q.isActiveWindow())
    focusBefore->setFocus();
  else if (d.ComStop->hasFocus())
    d.ComExe->setFocus();
  focusBefore = nullptr;
  d.ComStop->hide();
  d.LabelWait->hide();
  d.LabelWait->setText(waitText);
  d.LabelWait->adjustSize();
  d.PicBar->ShpBar->setWidth(barBefore);
  d.q.unsetCursor();
  d.q.showActivity(QString());
}

}  // namespace pelorin
