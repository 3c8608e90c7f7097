#include "app/FormMain.h"

namespace pelorin {

struct FormMain::ColorPart {};

void FormMain::PartDeleter::operator()(ColorPart* part) const { delete part; }

void FormMain::createColorPart() { color_.reset(new ColorPart); }

}  // namespace pelorin
