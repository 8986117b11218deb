// Types HTTP neutres échangés entre le serveur (seul à voir Beast) et l'application.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace suite {

using Entetes = std::vector<std::pair<std::string, std::string>>;

struct RequeteBrute {
  std::string methode;  // en majuscules : GET, POST…
  std::string cible;    // chemin et chaîne de requête, tels que reçus
  Entetes entetes;
  std::string corps;
};

struct Reponse {
  int statut = 200;
  std::string type = "text/html; charset=utf-8";
  Entetes entetes{};
  std::string corps{};

  void ajouter_entete(std::string nom, std::string valeur) {
    entetes.emplace_back(std::move(nom), std::move(valeur));
  }
};

// Interrompt un gestionnaire avec un statut ; 403 et 404 rendent la page d'erreur du noyau.
struct ErreurHttp : std::runtime_error {
  int statut;
  explicit ErreurHttp(int s) : std::runtime_error("HTTP " + std::to_string(s)), statut(s) {}
};

Reponse redirection(const std::string& url);
// Un fichier à enregistrer, sous un nom choisi par le serveur (filename* pour les accents).
Reponse piece_jointe(std::string contenu, const std::string& type, const std::string& nom);
// La page d'erreur brute de la plateforme (400, 405, 500).
Reponse page_brute(int statut, std::string_view message);
std::string echapper_html(std::string_view texte);

// Recherche insensible à la casse ; nullptr si l'en-tête manque.
const std::string* entete(const Entetes& entetes, std::string_view nom);

}  // namespace suite
