// SPDX-License-Identifier: MIT
#pragma once
// The label functions of the module: classes() and split().

#include <pybind11/pybind11.h>

namespace pelorin::python {

void addLabelFunctions(pybind11::module_& m);

}  // namespace pelorin::python
