#include "app/Icon.h"

static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace pelorin {

QIcon pelorinIcon() {
  initIconResources();
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/pelorin-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/pelorin-16.png"), QSize(16, 16));
  return icon;
}

}  // namespace pelorin
