// SPDX-License-Identifier: MIT
#include "platform/Fonts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pelorin {

// Qt tries these in the listed order when the family is not installed. controlFont asks for the
// same family name, so its fonts get the substitutes as well.
void registerFontSubstitutes() {
  QFont::insertSubstitutions(kControlFontFamily,
                             {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
}

bool installJapaneseTranslation(QCoreApplication& app) {
  // installTranslator does not take ownership; the application as parent keeps the translator
  // alive as long as it is needed.
  auto* translator = new QTranslator(&app);
  const bool ok = translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                                   QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (!ok) {
    delete translator;
    return false;
  }
  app.installTranslator(translator);
  return true;
}

QFont controlFont(double points, bool bold) {
  QFont font(kControlFontFamily);
  // The size must be above zero; fractions are kept.
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace pelorin
