// Recherche dans les ressources embarquées.
#include "app/ressources.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace suite {

std::optional<std::string_view> ressource(std::string_view nom) {
  // Linear search over the embedded list; the first exact name match wins. The returned view stays
  // valid because the list never changes.
  for (const auto& r : ressources_embarquees())
    if (r.nom == nom) return r.contenu;
  return std::nullopt;
}

std::vector<Ressource> ressources_sous(std::string_view prefixe) {
  std::vector<Ressource> trouvees;
  // Copies the matching entries, then sorts them by name; for example, the prefix "static/" yields
  // every static file.
  for (const auto& r : ressources_embarquees())
    if (r.nom.starts_with(prefixe)) trouvees.push_back(r);
  std::sort(trouvees.begin(), trouvees.end(),
            [](const Ressource& a, const Ressource& b) { return a.nom < b.nom; });
  return trouvees;
}

std::string lire_fichier(const std::filesystem::path& chemin) {
  // Binary mode keeps bytes untranslated. A file that cannot be opened leaves the stream empty,
  // giving "".
  std::ifstream f(chemin, std::ios::binary);
  std::ostringstream contenu;
  contenu << f.rdbuf();
  return contenu.str();
}

}  // namespace suite
