// Les paramètres du système (table parametres), lus et écrits par leur clé.
#pragma once
#include <string>

#include "app/db.hpp"

namespace suite {

std::string parametre(Connexion& db, const std::string& cle, const std::string& defaut = "");
// Insère ou remplace la valeur, puis valide aussitôt.
void definir(Connexion& db, const std::string& cle, const std::string& valeur);

}  // namespace suite
