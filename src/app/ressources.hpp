// Ressources embarquées dans l'exécutable (gabarits, fichiers statiques, migrations), et
// lecture des vrais fichiers.
// La liste est produite à la construction ; elle est immuable pendant l'exécution.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

struct Ressource {
  std::string_view nom;
  std::string_view contenu;
};

const std::vector<Ressource>& ressources_embarquees();

std::optional<std::string_view> ressource(std::string_view nom);
// Les ressources dont le nom commence par `prefixe`, dans l'ordre des noms.
std::vector<Ressource> ressources_sous(std::string_view prefixe);

// Le contenu entier d'un vrai fichier, octet pour octet ; vide s'il ne peut être lu.
std::string lire_fichier(const std::filesystem::path& chemin);

}  // namespace suite
