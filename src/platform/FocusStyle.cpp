// SPDX-License-Identifier: MIT
#include "platform/FocusStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace pelorin {

namespace {

// The style's own focus rectangle, under the style's own rule for when it shows.
void drawFocusRect(const QStyle& style, const QStyleOption& option, QRect rect, QPainter* painter,
                   const QWidget* widget) {
  QStyleOptionFocusRect focus;
  // Copies the common part, such as state and palette, from the control's option. It has to come
  // before the rectangle is set, or it would overwrite it.
  focus.QStyleOption::operator=(option);
  focus.rect = rect;
  focus.backgroundColor = option.palette.color(QPalette::Window);
  style.drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
}

}  // namespace

FocusStyle::FocusStyle(const QString& key) : QProxyStyle(key) {}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
  // The base style paints first, so the focus rectangle ends up on top of the finished scroll bar.
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (control == CC_ScrollBar && (option->state & State_HasFocus))
    drawFocusRect(*this, *option, option->rect, painter, widget);
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  // Other elements, and buttons without the focus, stay exactly as the base style drew them.
  if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  // The cast gives null when the option is not a button's. A focused button that is not the
  // default one also stops here and keeps the base style's own focus mark.
  if (!button || !(button->features & QStyleOptionButton::DefaultButton)) return;
  // The default button's frame is the focus frame's colour already: a second one inside it.
  drawFocusRect(*this, *option, subElementRect(SE_PushButtonFocusRect, option, widget).adjusted(1, 1, -1, -1),
                painter, widget);
}

void installFocusStyle() {
  // A repeated call changes nothing, so one FocusStyle is not replaced by another.
  if (qobject_cast<FocusStyle*>(QApplication::style())) return;
  // Only the name is taken from the present style: FocusStyle builds its own base from it and does
  // not depend on the object being replaced. QApplication takes ownership of the new style.
  QApplication::setStyle(new FocusStyle(QApplication::style()->name()));
}

}  // namespace pelorin
