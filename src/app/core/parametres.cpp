// Lecture et écriture (upsert) des paramètres.
#include "app/core/parametres.hpp"

namespace suite {

std::string parametre(Connexion& db, const std::string& cle, const std::string& defaut) {
  auto valeur = db.valeur("SELECT valeur FROM parametres WHERE cle = ?", {cle});
  // A missing row or a non-text value both give `defaut`.
  return valeur.is_string() ? valeur.get<std::string>() : defaut;
}

void definir(Connexion& db, const std::string& cle, const std::string& valeur) {
  db.executer("INSERT INTO parametres (cle, valeur) VALUES (?, ?) "
              "ON CONFLICT (cle) DO UPDATE SET valeur = excluded.valeur",
              {cle, valeur});
  // The immediate commit also validates any other pending writes on this connection.
  db.commit();
}

}  // namespace suite
