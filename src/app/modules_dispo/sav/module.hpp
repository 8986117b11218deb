// Le service après-vente : l'application hébergée Quorvel, montrée dans un cadre.
// Aucune table, aucune migration, aucun événement, aucun rôle.
#pragma once
#include "app/modules.hpp"

namespace suite::sav {

// L'application hébergée ; le navigateur la charge directement, Suite ne lui parle pas.
inline constexpr const char* URL_QUORVEL = "https://app.quorvel.com/";

Module module();

}  // namespace suite::sav
