#include "app/FormMain.h"

namespace pelorin {

struct FormMain::LoadPart {};

void FormMain::PartDeleter::operator()(LoadPart* part) const { delete part; }

void FormMain::createLoadPart() { load_.reset(new LoadPart); }

}  // namespace pelorin
