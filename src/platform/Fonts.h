// SPDX-License-Identifier: MIT
#pragma once
// The Japanese set-up every start needs: the control font and its substitutes, and Qt's own dialog
// texts in Japanese whatever the system locale.

#include <QFont>
#include <QString>

class QCoreApplication;

namespace pelorin {

// The font the controls name; it does not exist outside Windows, so substitutes are registered.
inline const QString kControlFontFamily = QStringLiteral("ＭＳ Ｐゴシック");

void registerFontSubstitutes();
// Loads qtbase_ja from Qt's translations folder; false when it is not installed.
bool installJapaneseTranslation(QCoreApplication& app);
// The control font at a size in points, optionally bold.
QFont controlFont(double points, bool bold = false);

}  // namespace pelorin
