// Rendu Mustache des gabarits embarqués, filtres d'affichage et fichiers statiques.
// Les gabarits sont analysés une fois par fil (le moteur garde un état pendant le rendu).
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kainjow::mustache {
template <typename string_type>
class basic_data;
}

namespace suite {

// 1250000 → « 1 250 000 » avec U+202F entre les groupes ; vide ou absent → vide.
std::string montant(const nlohmann::json& valeur);
// « 2026-09-23 » ou « 2026-09-23 14:05:00 » → « 23/09/2026 » ; plus court : inchangé.
std::string date_fr(const nlohmann::json& valeur);
// Les colonnes 0/1 d'une ligne en vrais booléens : pour Mustache, un « 0 » affiché est vrai.
nlohmann::json cases_en_booleens(nlohmann::json ligne, std::initializer_list<const char*> cases);
// Clé de tri des titres : NFD, caractères non ASCII retirés, minuscules.
std::string _sans_accent(std::string_view texte);

struct FichierStatique {
  std::string_view contenu;
  std::string type;
  std::string empreinte;  // sert d'ETag et de numéro de version dans l'adresse
};

class Vues {
 public:
  Vues();
  // Concatène le rendu de chaque gabarit avec les mêmes données.
  std::string rendre(const std::vector<std::string>& gabarits, const nlohmann::json& contexte) const;
  std::string rendre(const std::string& gabarit, const nlohmann::json& contexte) const {
    return rendre(std::vector<std::string>{gabarit}, contexte);
  }
  // Le gabarit de page, puis base.html autour (variable `contenu`).
  std::string rendre_page(const std::string& gabarit, const nlohmann::json& contexte) const;
  // Balisage de confiance : <svg class="icone …"><use href="…icones.svg#nom"/></svg>.
  std::string icone(std::string_view nom, std::string_view classe = "") const;

  const FichierStatique* statique(const std::string& fichier) const;
  // Adresse versionnée d'un fichier statique, que le navigateur peut garder en cache.
  std::string url_statique(const std::string& fichier) const;

 private:
  // Les données Mustache du contexte, avec les filtres et l'aide `icone`.
  kainjow::mustache::basic_data<std::string> donnees(const nlohmann::json& contexte) const;
  std::map<std::string, FichierStatique, std::less<>> statiques_;
};

}  // namespace suite
