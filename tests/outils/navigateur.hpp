// Un navigateur minimal pour les tests d'écrans : requêtes HTTP synchrones vers le vrai serveur,
// cookies gardés, jeton de formulaire repris de la dernière page.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/web/http.hpp"

namespace suite::test {

struct Page {
  int statut = 0;
  Entetes entetes;
  std::string corps;
  std::string entete(const std::string& nom) const;
  std::string location() const { return entete("Location"); }
  bool contient(const std::string& texte) const { return corps.find(texte) != std::string::npos; }
};

using Formulaire = std::vector<std::pair<std::string, std::string>>;

class Navigateur {
 public:
  explicit Navigateur(unsigned short port) : port_(port) {}
  Page get(const std::string& cible, const Entetes& entetes = {});
  // Ajoute le champ csrf de la dernière page reçue, sauf s'il est déjà dans `champs`.
  Page post(const std::string& cible, Formulaire champs, const Entetes& entetes = {});
  Page requete(const std::string& methode, const std::string& cible, const std::string& corps,
               Entetes entetes);
  // La page où mène une redirection (la page elle-même sinon), avec ses messages flash.
  Page suivre(const Page& page);
  // Le jeton de formulaire de la dernière page (champ caché csrf), vide s'il n'y en a pas.
  std::string csrf() const { return csrf_; }
  std::map<std::string, std::string> cookies;

 private:
  unsigned short port_;
  std::string csrf_;
};

}  // namespace suite::test
