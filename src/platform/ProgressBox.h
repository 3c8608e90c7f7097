// SPDX-License-Identifier: MIT
#pragma once
// The progress box: a bordered box with a filled bar whose width the run command sets.

#include <QColor>
#include <QFrame>
#include <QWidget>

namespace pelorin {

// The filled bar inside the progress box; its width is set in the box's pixels.
class FillShape : public QWidget {
  Q_OBJECT
 public:
  FillShape(QColor fill, QWidget* parent = nullptr);
  double Width() const { return width_; }
  void setWidth(double width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  double width_ = 0;
};

// A bordered box holding the fill shape; ScaleWidth is its inner width.
class ProgressBox : public QFrame {
  Q_OBJECT
 public:
  explicit ProgressBox(QWidget* parent = nullptr);
  int ScaleWidth() const { return contentsRect().width(); }
  FillShape* ShpBar;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* client_;  // the inside of the border, which clips the fill
};

}  // namespace pelorin
