// Un module n'inclut le code d'un autre module que si son manifeste le déclare dans `depend` ;
// pour tout le reste, il passe par les événements.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "app/modules_dispo/modules_dispo.hpp"

namespace suite {
namespace {

namespace fs = std::filesystem;

TEST(DependancesModules, AucunIncludeHorsDeDepend) {
  const fs::path racine = fs::path(SUITE_SOURCES) / "src/app/modules_dispo";
  const std::regex inclusion(R"re(#include\s+"app/modules_dispo/([a-z_]+)/)re");
  const auto installes = modules_installes();
  for (const auto& [nom, module] : installes) {
    std::set<std::string> permis(module.manifeste.depend.begin(), module.manifeste.depend.end());
    permis.insert(nom);
    for (const auto& f : fs::recursive_directory_iterator(racine / nom)) {
      if (f.path().extension() != ".cpp" && f.path().extension() != ".hpp") continue;
      std::ifstream fichier(f.path());
      std::string ligne;
      while (std::getline(fichier, ligne)) {
        std::smatch m;
        if (std::regex_search(ligne, m, inclusion)) {
          EXPECT_TRUE(permis.count(m[1])) << f.path() << " inclut le module " << m[1];
        }
      }
    }
  }
}

}  // namespace
}  // namespace suite
