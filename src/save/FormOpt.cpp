// SPDX-License-Identifier: MIT
#include "save/FormOpt.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "messages/WindowWords.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"

namespace pelorin {

namespace {

OptionButton* optionButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new OptionButton(caption, parent);
  button->setObjectName(name);
  return button;
}

// Draws the round indicator no taller than the button, so that a short design row shows it whole.
class CompactIndicatorStyle : public QProxyStyle {
 public:
  CompactIndicatorStyle(int height, QObject* owner) : height_(height) { setParent(owner); }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight)
      return std::min(value, height_);
    return value;
  }

 private:
  int height_;
};

// An option button exactly at its design place: a larger button would take clicks meant for its
// neighbour (the rows of the JPEG frame are 12 pixels high and 16 apart).
void placeOption(OptionButton* button, int left, int top, int width, int height) {
  placeTwips(button, left, top, width, height);
  const int rows = button->height();
  if (button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, button) > rows)
    button->setStyle(new CompactIndicatorStyle(rows, button));
  if (button->sizeHint().width() <= button->width()) return;
  // A caption wider than its design row runs on in a label that takes no clicks, so that the whole
  // text shows while only the design rectangle selects the button.
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const QRect contents = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
  auto* runOn = new QLabel(button->text(), button->parentWidget());
  runOn->setObjectName(button->objectName() + QStringLiteral("Caption"));
  runOn->setAttribute(Qt::WA_TransparentForMouseEvents);
  runOn->setFont(button->font());
  runOn->adjustSize();
  runOn->move(button->x() + contents.x(), button->y() + (button->height() - runOn->height()) / 2);
  QPalette hidden = button->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    hidden.setColor(group, QPalette::WindowText, Qt::transparent);
  button->setPalette(hidden);
}

QLabel* autoSizeLabel(const QString& name, const QString& caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->adjustSize();
  return label;
}

// LabelComp stands centred over the scroll bar, whatever the width of its number.
constexpr int kLabelCompCentre = 1635 + 345 / 2;

}  // namespace

FormOpt::FormOpt(const SaveSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
  setObjectName(QStringLiteral("FormOpt"));
  setWindowTitle(windowWords().FormOpt);
  setWindowModality(Qt::ApplicationModal);
  setSizeGripEnabled(false);
  // The captions were laid out for the Japanese 9-point dialog font.
  setFont(controlFont(9));
  // Client area 4125 x 4500 twips at 5415, 2130.
  setGeometry(px(5415), px(2130), px(4125), px(4500));
  setFixedSize(px(4125), px(4500));
  createControls();
  Form_Load();
}

void FormOpt::createControls() {
  OptBmp = optionButton(QStringLiteral("OptBmp"), windowWords().OptBmp, this);
  placeOption(OptBmp, 240, 240, 1575, 255);
  OptBmp->setValue(true);
  OptPng = optionButton(QStringLiteral("OptPng"), windowWords().OptPng, this);
  placeOption(OptPng, 240, 600, 3015, 255);

  FramPng = new QGroupBox(windowWords().FramPng, this);
  FramPng->setObjectName(QStringLiteral("FramPng"));
  placeTwips(FramPng, 240, 960, 3615, 1095);
  const QString pngCaptions[3] = {windowWords().Opt0_0, windowWords().Opt0_1, windowWords().Opt0_2};
  const int pngWidths[3] = {1815, 2655, 3375};
  for (int i = 0; i < 3; ++i) {
    Opt0[i] = optionButton(QStringLiteral("Opt0(%1)").arg(i), pngCaptions[i], FramPng);
    // The design rows are 240 twips apart but 255 high: each row stops where the next begins.
    placeOption(Opt0[i], 120, 240 + 240 * i, pngWidths[i], i < 2 ? 240 : 255);
  }
  Opt0[0]->setValue(true);

  OptJpg = optionButton(QStringLiteral("OptJpg"), windowWords().OptJpg, this);
  placeOption(OptJpg, 240, 2280, 3615, 255);

  FramJpg = new QGroupBox(windowWords().FramJpg, this);
  FramJpg->setObjectName(QStringLiteral("FramJpg"));
  placeTwips(FramJpg, 240, 2640, 3615, 1575);
  HScroll = new HScrollBar(1, 100, 88, FramJpg);
  HScroll->setObjectName(QStringLiteral("HScroll"));
  placeTwips(HScroll, 360, 600, 2895, 255);
  HScroll->setFocusPolicy(Qt::StrongFocus);
  Label1[0] = autoSizeLabel(QStringLiteral("Label1(0)"), windowWords().Label1_0, FramJpg);
  Label1[0]->move(px(2280), px(360));
  Label1[1] = autoSizeLabel(QStringLiteral("Label1(1)"), windowWords().Label1_1, FramJpg);
  Label1[1]->move(px(120), px(360));
  LabelComp = new QLabel(QStringLiteral("88"), FramJpg);
  LabelComp->setObjectName(QStringLiteral("LabelComp"));
  LabelComp->setFont(controlFont(15.75));
  LabelComp->setAlignment(Qt::AlignCenter);
  LabelComp->move(px(1635), px(240));
  HScroll_Change();
  OptBase = optionButton(QStringLiteral("OptBase"), windowWords().OptBase, FramJpg);
  placeOption(OptBase, 240, 960, 1815, 180);
  OptBase->setValue(true);
  OptProg = optionButton(QStringLiteral("OptProg"), windowWords().OptProg, FramJpg);
  placeOption(OptProg, 240, 1200, 1935, 180);

  ComExit = new QPushButton(windowWords().ComExit, this);
  ComExit->setObjectName(QStringLiteral("ComExit"));
  placeTwips(ComExit, 2760, 120, 975, 375);
  ComExit->setFont(controlFont(12));
  // Neither the default nor the cancel button: Enter and Escape do not store or close.
  ComExit->setAutoDefault(false);
  ComExit->setDefault(false);

  // One exclusive group per container. Qt's automatic grouping by parent would also take in the
  // buttons inside the frames, since it looks through all descendants.
  for (const auto& group : {std::initializer_list<OptionButton*>{OptBmp, OptPng, OptJpg},
                            std::initializer_list<OptionButton*>{Opt0[0], Opt0[1], Opt0[2]},
                            std::initializer_list<OptionButton*>{OptBase, OptProg}}) {
    auto* buttons = new QButtonGroup(this);
    for (OptionButton* b : group) buttons->addButton(b);
  }

  const std::initializer_list<QWidget*> tabOrder = {OptBmp,  OptPng,  OptJpg,  Opt0[0], Opt0[1],
                                                    Opt0[2], HScroll, OptBase, OptProg, ComExit};
  QWidget* previous = nullptr;
  for (QWidget* w : tabOrder) {
    if (previous) setTabOrder(previous, w);
    previous = w;
  }

  connect(OptBmp, &OptionButton::Click, this, &FormOpt::OptBmp_Click);
  connect(OptPng, &OptionButton::Click, this, &FormOpt::OptPng_Click);
  connect(OptJpg, &OptionButton::Click, this, &FormOpt::OptJpg_Click);
  connect(HScroll, &HScrollBar::Change, this, &FormOpt::HScroll_Change);
  connect(ComExit, &QPushButton::clicked, this, &FormOpt::ComExit_Click);
}

void FormOpt::Form_Load() {
  switch (settings_.SaveFormat) {
    case SaveFormats::Bmp:
      OptBmp->setValue(true);
      FramPng->setEnabled(false);
      FramJpg->setEnabled(false);
      break;
    case SaveFormats::Png:
      OptPng->setValue(true);
      FramPng->setEnabled(true);
      FramJpg->setEnabled(false);
      if (settings_.SaveLevel < Opt0.size()) Opt0[settings_.SaveLevel]->setValue(true);
      break;
    case SaveFormats::Jpeg:
      OptJpg->setValue(true);
      FramPng->setEnabled(false);
      FramJpg->setEnabled(true);
      HScroll->setValue(settings_.SaveLevel);
      showProgressive(settings_.SaveProgressive);
      break;
    default:
      break;
  }
}

// OptProg takes the flag, OptBase its 16-bit complement; a button set to false that is selected
// stays so until the other one is selected, so exactly one of them is selected afterwards.
void FormOpt::showProgressive(std::int16_t progressive) {
  OptProg->setValue(progressive != 0);
  OptBase->setValue(std::int16_t(~progressive) != 0);
}

void FormOpt::OptBmp_Click() {
  FramPng->setEnabled(false);
  FramJpg->setEnabled(false);
}

void FormOpt::OptPng_Click() {
  FramPng->setEnabled(true);
  FramJpg->setEnabled(false);
  Opt0[0]->setValue(true);
}

void FormOpt::OptJpg_Click() {
  FramPng->setEnabled(false);
  FramJpg->setEnabled(true);
  showProgressive(settings_.SaveProgressive);
  HScroll->setValue(88);
}

void FormOpt::HScroll_Change() {
  LabelComp->setText(QString::number(HScroll->value()));
  LabelComp->adjustSize();
  LabelComp->move(px(kLabelCompCentre) - LabelComp->width() / 2, LabelComp->y());
}

void FormOpt::ComExit_Click() {
  if (OptBmp->value()) {
    settings_.SaveFormat = SaveFormats::Bmp;
  } else if (OptPng->value()) {
    settings_.SaveFormat = SaveFormats::Png;
    settings_.SaveLevel = Opt0[0]->value() ? 0 : Opt0[1]->value() ? 1 : 2;
  } else {
    settings_.SaveFormat = SaveFormats::Jpeg;
    settings_.SaveLevel = std::uint8_t(HScroll->value());
    settings_.SaveProgressive = OptProg->value() ? -1 : 0;
  }
  stored_ = true;
  accept();
}

void FormOpt::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A focused command button acts on Enter; nothing else does.
      if (focusWidget() == ComExit) ComExit->click();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool showFormOpt(SaveSettings& settings) {
  FormOpt dialog(settings);
  dialog.exec();
  if (!dialog.stored()) return false;
  settings = dialog.settings();
  return true;
}

}  // namespace pelorin
