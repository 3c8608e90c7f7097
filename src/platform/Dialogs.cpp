// SPDX-License-Identifier: MIT
#include "platform/Dialogs.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace pelorin {

// Message boxes and the file dialog run modally, while a help page is opened without waiting. For
// files, a CommonDialog command fills a request, show() adds the parsed filter and the last file
// name, and the backend turns it into a QFileDialog; the chosen path becomes the next proposal.
// For help, an external program's exit status comes back through the event loop and decides the
// result.
bool QtMessageService::confirm(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

void QtMessageService::error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
  box.exec();
}

std::optional<QString> QtFileDialogBackend::ask(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  const bool open = request.kind == FileDialogRequest::Kind::Open;
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open && request.existingOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::ReadOnly, false);
  QStringList filters;
  // A filter without patterns is dropped; otherwise "Images" with *.bmp and *.png becomes "Images
  // (*.bmp *.png)".
  const auto add = [&filters](const QString& name, const QStringList& patterns) {
    if (patterns.isEmpty()) return;
    // A name that shows its patterns already ("すべてのファイル (*)") is not given them twice.
    filters << (name.endsWith(u')') ? name : name + QStringLiteral(" (") + patterns.join(u' ') + u')');
  };
  add(request.filterName, request.patterns);
  for (const FileDialogRequest::Filter& more : request.moreFilters) add(more.name, more.patterns);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.proposedPath.isEmpty()) {
    const QFileInfo proposed(request.proposedPath);
    // A bare or relative name leaves the dialog's directory alone, and only its last component is
    // proposed.
    if (proposed.isAbsolute()) dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

bool CommonDialog::ShowOpen(QWidget* parent) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.existingOnly = true;
  return show(parent, request);
}

bool CommonDialog::ShowSave(QWidget* parent) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.overwritePrompt = true;
  return show(parent, request);
}

bool CommonDialog::show(QWidget* parent, FileDialogRequest request) {
  // "A|*.bmp;*.png|B|*" gives four parts: A with two patterns becomes the main filter, B an extra
  // one. An empty Filter gives a single part, so no filter is set.
  const QStringList parts = Filter.split(u'|');
  if (parts.size() >= 2) {
    request.filterName = parts.at(0);
    request.patterns = parts.at(1).split(u';', Qt::SkipEmptyParts);
  }
  // Requiring i + 1 to exist skips a trailing name that has no patterns.
  for (qsizetype i = 2; i + 1 < parts.size(); i += 2)
    request.moreFilters.push_back({parts.at(i), parts.at(i + 1).split(u';', Qt::SkipEmptyParts)});
  request.proposedPath = FileName;
  const std::optional<QString> chosen = backend_.ask(parent, request);
  // Cancel leaves FileName as it was, so the next dialog proposes the same file.
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

DesktopHelpOpener::DesktopHelpOpener(QString opener) : opener_(std::move(opener)) {}

// Empty when xdg-open is not found, which sends open() to Qt's desktop services.
QString DesktopHelpOpener::defaultOpener() {
  return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

void DesktopHelpOpener::open(const QString& path, std::function<void(Result)> done) {
  if (!QFileInfo(path).isFile()) return done(Result::Missing);
  if (opener_.isEmpty())
    return done(QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? Result::Opened : Result::NoHandler);
  // Qt hands the page to xdg-open and reports success once it has started, even when it then
  // finds no browser: its exit status tells. It may also stay while the browser runs, so the
  // window never waits for it; a failure later than this is not about the click.
  constexpr int kAnswerMs = 15000;
  auto* process = new QProcess;
  // On the heap because it must outlive this call; the copies of finish below share it.
  auto* clock = new QElapsedTimer;
  clock->start();
  // Must run only once per process, since it deletes the clock. An answer after 20 seconds still
  // frees both objects but does not call done. The process goes through deleteLater because its
  // own signal is still being delivered.
  const auto finish = [process, clock, done](Result result) {
    if (!clock->hasExpired(kAnswerMs)) done(result);
    delete clock;
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
    finish(status == QProcess::NormalExit && code == 0 ? Result::Opened : Result::NoHandler);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
    // Only a failed start is handled here, as finished never follows it. After a crash finished
    // does come, and handling both would delete the clock twice.
    if (error == QProcess::FailedToStart) finish(Result::NoHandler);
  });
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  // Started after both connections, so an early failure is heard. The path is a single argument
  // and no shell is involved, so spaces in it need no quoting.
  process->start(opener_, {path});
}

}  // namespace pelorin
