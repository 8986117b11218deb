// Configuration lue une fois au démarrage : variables d'environnement, dossier de données,
// clé de signature. Immuable ensuite, partagée en lecture par tous les fils.
#pragma once
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace suite {

// Toute erreur qui doit arrêter le programme avant qu'il n'écoute.
struct ErreurDemarrage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Config {
  std::string hote = "127.0.0.1";
  unsigned short port = 8002;
  unsigned threads = 8;
  std::filesystem::path dossier_donnees;
  std::filesystem::path base;  // DATABASE : suite.db dans le dossier de données
  std::string cle_secrete;     // SECRET_KEY
  int duree_session = 28800;   // PERMANENT_SESSION_LIFETIME, en secondes
};

using LireEnv = std::function<const char*(const char*)>;

// Lit SUITE_HOST, SUITE_PORT, SUITE_THREADS et SUITE_DATA_DIR, crée le dossier de données
// et la clé. Lève ErreurDemarrage avec un message en français.
Config lire_config(const LireEnv& env);

// Crée `.secret_key` si elle manque, la met en 0600 et renvoie son contenu sans blancs autour.
std::string preparer_cle(const std::filesystem::path& dossier);

std::string adresse_affichee(const Config& config);

}  // namespace suite
