// SPDX-License-Identifier: MIT
#pragma once
// The window's dialogs behind small interfaces, so tests answer them without a person.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pelorin {

class MessageService {
 public:
  virtual ~MessageService() = default;
  // An OK / Cancel question without an icon, OK the default. True only for OK.
  virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
  // A failure the user must know about.
  virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
};

class QtMessageService : public MessageService {
 public:
  bool confirm(QWidget* parent, const QString& title, const QString& text) override;
  void error(QWidget* parent, const QString& title, const QString& text) override;
};

// What the platform's file dialog asks of the user.
struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  QString filterName;    // "画像ファイル"
  QStringList patterns;  // "*.bmp", ...
  // The filters after the first, in order.
  struct Filter {
    QString name;
    QStringList patterns;
  };
  std::vector<Filter> moreFilters;
  QString proposedPath;  // the file name the dialog starts from
  bool existingOnly = false;
  bool overwritePrompt = false;
};

class FileDialogBackend {
 public:
  virtual ~FileDialogBackend() = default;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<QString> ask(QWidget* parent, const FileDialogRequest& request) = 0;
};

class QtFileDialogBackend : public FileDialogBackend {
 public:
  std::optional<QString> ask(QWidget* parent, const FileDialogRequest& request) override;
};

// One dialog object shared by the open and save commands: its file name carries over from one use
// to the next. The filter is written "name|patterns|name|patterns|..." with patterns separated by ';'.
class CommonDialog {
 public:
  explicit CommonDialog(FileDialogBackend& backend) : backend_(backend) {}

  QString FileName;
  QString Filter;

  // True when the user chose a file, which is then in FileName; false on Cancel.
  bool ShowOpen(QWidget* parent);
  bool ShowSave(QWidget* parent);

 private:
  bool show(QWidget* parent, FileDialogRequest request);
  FileDialogBackend& backend_;
};

class HelpOpener {
 public:
  virtual ~HelpOpener() = default;
  enum class Result {
    Opened,     // handed to the desktop's handler
    Missing,    // no such page: nothing was tried
    NoHandler,  // the desktop could not open it (no program for HTML pages)
  };
  // Opens a local HTML page with the desktop's handler. `done` hears how it went, at once or once
  // the handler has answered; it is not called when the answer comes too late to be about this.
  virtual void open(const QString& path, std::function<void(Result)> done) = 0;
};

class DesktopHelpOpener : public HelpOpener {
 public:
  // opener: the program that hands a page to the desktop ("xdg-open" where there is one); without
  // one, Qt's own desktop services.
  explicit DesktopHelpOpener(QString opener = defaultOpener());
  void open(const QString& path, std::function<void(Result)> done) override;
  static QString defaultOpener();

 private:
  QString opener_;
};

}  // namespace pelorin
