#include "app/FormMain.h"

namespace pelorin {

struct FormMain::ProcessPart {};

void FormMain::PartDeleter::operator()(ProcessPart* part) const { delete part; }

void FormMain::createProcessPart() { process_.reset(new ProcessPart); }

}  // namespace pelorin
