// The resolver handed to plugins, and the host framework's global methods.
#pragma once

#include <host/Abi.h>
#include <host/Classes.h>

#include <vector>

namespace host {

REALResolver TheResolver();
// "VarType(value As Variant) As Int32", "LenB( s as string ) as integer".
const std::vector<MethodInfo>& FrameworkMethods();

}  // namespace host
