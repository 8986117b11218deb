// Configuration : variables d'environnement, dossier de données et clé de signature.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "config.hpp"
#include "outils/dossier_temporaire.hpp"

namespace suite {
namespace {

using test::DossierTemporaire;

// The lambda returns pointers into the map's strings. These stay valid because env lives until
// lire_config returns.
Config avec(std::map<std::string, std::string> env) {
  return lire_config([&env](const char* nom) -> const char* {
    auto v = env.find(nom);
    return v == env.end() ? nullptr : v->second.c_str();
  });
}

// Only SUITE_DATA_DIR is set, so the key and database go into the temporary folder rather than
// beside the test executable.
TEST(Config, ValeursParDefaut) {
  DossierTemporaire d;
  auto c = avec({{"SUITE_DATA_DIR", d.chemin().string()}});
  EXPECT_EQ(c.hote, "127.0.0.1");
  EXPECT_EQ(c.port, 8002);
  EXPECT_EQ(c.threads, 8u);
  EXPECT_EQ(c.base, d.chemin() / "suite.db");
  EXPECT_EQ(adresse_affichee(c), "http://localhost:8002");
  auto ailleurs = avec({{"SUITE_DATA_DIR", d.chemin().string()}, {"SUITE_HOST", "0.0.0.0"}, {"SUITE_PORT", "8080"}});
  EXPECT_EQ(adresse_affichee(ailleurs), "http://0.0.0.0:8080");
}

// Each value must throw, and the message must name the variable: "80a" has trailing text, "70000"
// is above 65535, "" is empty, "-1" is below 0, and "0" is below the thread minimum of 1.
TEST(Config, ValeursRefuseesAvecUnMessageClair) {
  DossierTemporaire d;
  const std::pair<const char*, const char*> cas[] = {
      {"SUITE_PORT", "abc"}, {"SUITE_PORT", "80a"}, {"SUITE_PORT", "70000"}, {"SUITE_PORT", ""},
      {"SUITE_PORT", "-1"},  {"SUITE_THREADS", "0"}, {"SUITE_THREADS", "huit"},
  };
  for (auto [nom, valeur] : cas) {
    try {
      avec({{"SUITE_DATA_DIR", d.chemin().string()}, {nom, valeur}});
      ADD_FAILURE() << nom << "=" << valeur << " accepté";
    } catch (const ErreurDemarrage& e) {
      EXPECT_NE(std::string(e.what()).find(nom), std::string::npos) << e.what();
    }
  }
}

// A regular file in the middle of the path makes folder creation fail.
TEST(Config, DossierImpossibleACreer) {
  DossierTemporaire d;
  std::ofstream(d.chemin() / "fichier") << "x";
  EXPECT_THROW(avec({{"SUITE_DATA_DIR", (d.chemin() / "fichier" / "data").string()}}), ErreurDemarrage);
}

// A fresh key is 64 lowercase hex characters, and a second call rereads the same key. A
// hand-written key is trimmed and its 0644 mode reset to 0600. A file holding only blanks is
// refused.
TEST(Config, CleCreeePuisRelueSansBlancsEtProtegee) {
  DossierTemporaire d;
  auto chemin = d.chemin() / ".secret_key";
  auto cle = preparer_cle(d.chemin());
  EXPECT_EQ(cle.size(), 64u);
  EXPECT_EQ(cle.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(preparer_cle(d.chemin()), cle);

  std::ofstream(chemin) << "  ma-cle\n";
  ::chmod(chemin.c_str(), 0644);
  EXPECT_EQ(preparer_cle(d.chemin()), "ma-cle");
  struct stat s;
  ::stat(chemin.c_str(), &s);
  EXPECT_EQ(s.st_mode & 0777, 0600);

  std::ofstream(chemin) << " \n";
  EXPECT_THROW(preparer_cle(d.chemin()), ErreurDemarrage);
}

}  // namespace
}  // namespace suite
