// Les modules installés dans cet exécutable.
#pragma once
#include "app/modules.hpp"

namespace suite {

ModulesInstalles modules_installes();

}  // namespace suite
