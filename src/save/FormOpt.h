// SPDX-License-Identifier: MIT
#pragma once
// The options dialog "圧縮オプション". It is built from the stored save settings with its design
// values and its load handling, and hands back what the user stored with 終わる (ComExit); the
// close box stores nothing. Build a fresh one for every opening.

#include <QDialog>
#include <array>

#include "platform/Controls.h"
#include "save/SaveSettings.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace pelorin {

class FormOpt : public QDialog {
  Q_OBJECT
 public:
  explicit FormOpt(const SaveSettings& settings, QWidget* parent = nullptr);

  // The settings stored by ComExit, or those the dialog was built from while it was not pressed.
  SaveSettings settings() const { return settings_; }
  bool stored() const { return stored_; }

  OptionButton* OptBmp;
  OptionButton* OptPng;
  QGroupBox* FramPng;
  std::array<OptionButton*, 3> Opt0;
  OptionButton* OptJpg;
  QGroupBox* FramJpg;
  QLabel* LabelComp;
  std::array<QLabel*, 2> Label1;
  HScrollBar* HScroll;
  OptionButton* OptBase;
  OptionButton* OptProg;
  QPushButton* ComExit;

  void OptBmp_Click();
  void OptPng_Click();
  void OptJpg_Click();
  void HScroll_Change();
  void ComExit_Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void createControls();
  void Form_Load();
  void showProgressive(std::int16_t progressive);

  SaveSettings settings_;
  bool stored_ = false;
};

// Opens a fresh FormOpt modally, without owner, for the settings and writes back what the user
// stores. True when ComExit stored them.
bool showFormOpt(SaveSettings& settings);

}  // namespace pelorin
