// SPDX-License-Identifier: MIT
#pragma once
// Stand-ins for the window's dialogs, answering as a test tells them.

#include <QStringList>
#include <optional>
#include <vector>

#include "platform/Dialogs.h"

namespace pelorin::test {

struct FakeMessages : MessageService {
  bool answer = false;   // the confirm answer
  QStringList confirms;  // "title|text" of every question asked
  QStringList errors;    // "title|text" of every error shown
  bool confirm(QWidget*, const QString& title, const QString& text) override {
    confirms << title + u'|' + text;
    return answer;
  }
  void error(QWidget*, const QString& title, const QString& text) override { errors << title + u'|' + text; }
};

struct FakeFiles : FileDialogBackend {
  QStringList answers;  // consumed in order; an empty string, or none left, is Cancel
  std::vector<FileDialogRequest> requests;
  std::optional<QString> ask(QWidget*, const FileDialogRequest& request) override {
    requests.push_back(request);
    const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
  }
};

struct FakeHelp : HelpOpener {
  QStringList opened;
  Result result = Result::Opened;  // what every open reports
  void open(const QString& path, std::function<void(Result)> done) override {
    opened << path;
    done(result);
  }
};

}  // namespace pelorin::test
