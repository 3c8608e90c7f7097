// SPDX-License-Identifier: MIT
#pragma once
// The platform's style with the focus shown where it would show nothing: on scroll bars, and on
// the default button, which some styles draw as if it always had the focus.

#include <QProxyStyle>

namespace pelorin {

class FocusStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // Over a new instance of the style named `key` ("Fusion", ...).
  explicit FocusStyle(const QString& key);

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

// Puts FocusStyle over the application's present style.
void installFocusStyle();

}  // namespace pelorin
