// Le programme lui-même : une mauvaise configuration l'arrête avant qu'il n'écoute,
// avec un message en français et un code de sortie non nul.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "app/db.hpp"
#include "outils/dossier_temporaire.hpp"

namespace suite {
namespace {

// code holds the exit status, or -1 when the process did not exit normally.
struct Sortie {
  int code;
  std::string texte;
};

// env is a prefix of shell assignments, and timeout caps a run that wrongly starts listening. 2>&1
// captures the error messages along with normal output.
Sortie lancer(const std::string& env) {
  auto commande = env + " timeout 10 " SUITE_EXECUTABLE " 2>&1";
  FILE* f = ::popen(commande.c_str(), "r");
  std::string texte;
  std::array<char, 512> tampon;
  while (auto n = std::fread(tampon.data(), 1, tampon.size(), f)) texte.append(tampon.data(), n);
  int statut = ::pclose(f);
  return {WIFEXITED(statut) ? WEXITSTATUS(statut) : -1, texte};
}

TEST(Demarrage, MauvaiseConfigurationArreteAvantDEcouter) {
  test::DossierTemporaire d;
  // The failure cases are prepared here: a plain file where a folder is expected, a 4096-byte base
  // filled with 'z', and a base whose societe table already exists.
  std::ofstream(d.chemin() / "pas-un-dossier") << "x";
  std::filesystem::create_directories(d.chemin() / "abimee");
  std::ofstream(d.chemin() / "abimee" / "suite.db") << std::string(4096, 'z');
  std::filesystem::create_directories(d.chemin() / "occupee");
  Connexion(d.chemin() / "occupee" / "suite.db").executer_script("CREATE TABLE societe (x)");
  const std::pair<std::string, std::string> cas[] = {
      {"SUITE_PORT=abc", "SUITE_PORT doit être un nombre entier"},
      {"SUITE_DATA_DIR=" + (d.chemin() / "pas-un-dossier" / "x").string(), "Impossible de créer le dossier"},
      {"SUITE_DATA_DIR=" + (d.chemin() / "abimee").string(), "inutilisable : file is not a database"},
      {"SUITE_DATA_DIR=" + (d.chemin() / "occupee").string(),
       "Migration core/001_core.sql impossible : table societe already exists"},
      {"SUITE_HOST=nimporte", "Impossible d'écouter"},
  };
  for (const auto& [env, message] : cas) {
    // The case's assignment comes after the defaults, so for the same variable the shell keeps the
    // later value. For example, SUITE_DATA_DIR=…/abimee replaces the base folder.
    auto sortie = lancer("SUITE_DATA_DIR=" + d.chemin().string() + " SUITE_PORT=0 " + env);
    EXPECT_EQ(sortie.code, 1) << env << " : " << sortie.texte;
    EXPECT_NE(sortie.texte.find(message), std::string::npos) << env << " : " << sortie.texte;
    // Startup must never print "démarrée", which shows the program stopped before listening.
    EXPECT_EQ(sortie.texte.find("démarrée"), std::string::npos) << sortie.texte;
  }
}

}  // namespace
}  // namespace suite
