#pragma once
// Stand-ins for the window's dialogs, answering as a test tells them.

#include <QStringList>
#include <deque>
#include <optional>

#include "platform/Dialogs.h"

namespace pelorin::test {

struct FakeMessages : MessageService {
  bool answer = false;  // the confirm answer
  QStringList confirms;  // "title|text" of every question asked
  QStringList errors;    // "title|text" of every error shown
  bool confirm(QWidget*, const QString& title, const QString& text) override {
    confirms << title + u'|' + text;
    return answer;
  }
  void error(QWidget*, const QString& title, const QString& text) override { errors << title + u'|' + text; }
};

struct FakeFiles : FileDialogBackend {
  std::deque<std::optional<QString>> answers;  // consumed in order; empty means Cancel
  std::vector<FileDialogRequest> requests;
  std::optional<QString> ask(QWidget*, const FileDialogRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct FakeHelp : HelpOpener {
  QStringList opened;
  void open(const QString& path) override { opened << path; }
};

}  // namespace pelorin::test
