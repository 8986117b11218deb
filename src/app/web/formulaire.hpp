// Champs de requête et de formulaire : listes ordonnées qui gardent les champs répétés.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace suite {

class Champs {
 public:
  void ajouter(std::string nom, std::string valeur) {
    paires_.emplace_back(std::move(nom), std::move(valeur));
  }
  // La première valeur du champ, ou `defaut` quand il manque.
  std::string get(std::string_view nom, std::string_view defaut = "") const;
  std::optional<std::string> trouver(std::string_view nom) const;
  // Toutes les valeurs du champ, dans l'ordre reçu.
  std::vector<std::string> getlist(std::string_view nom) const;
  bool contient(std::string_view nom) const { return trouver(nom).has_value(); }
  // Une case à cocher est cochée quand son champ est présent et non vide.
  bool coche(std::string_view nom) const {
    auto v = trouver(nom);
    return v && !v->empty();
  }
  const std::vector<std::pair<std::string, std::string>>& paires() const { return paires_; }

 private:
  std::vector<std::pair<std::string, std::string>> paires_;
};

// Décode %XX et, pour les formulaires, « + » en espace. Un % mal formé reste tel quel.
std::string decoder_url(std::string_view texte, bool plus_en_espace = true);
std::string encoder_url(std::string_view texte);
// application/x-www-form-urlencoded, et la chaîne de requête d'une adresse.
Champs lire_champs(std::string_view texte);
// Valeur d'un cookie dans l'en-tête Cookie.
std::optional<std::string> lire_cookie(std::string_view entete, std::string_view nom);

}  // namespace suite
