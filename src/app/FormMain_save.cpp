#include "app/FormMain.h"

namespace pelorin {

struct FormMain::SavePart {};

void FormMain::PartDeleter::operator()(SavePart* part) const { delete part; }

void FormMain::createSavePart() { save_.reset(new SavePart); }

}  // namespace pelorin
