#pragma once

#include <QString>

namespace mirava {

/// The program's version: the CMake project's, given to the build of Version.cpp.
QString programVersion();

} // namespace mirava
