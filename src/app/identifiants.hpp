// Identifiants des enregistrements : UUID version 4 tirés de la source aléatoire de libsodium.
#pragma once
#include <string>

namespace suite {

std::string nouvel_id();

}  // namespace suite
