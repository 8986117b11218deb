// Table des routes : points d'entrée nommés, paramètres de chemin, groupes montés sous /<nom>.
// Écrite au démarrage seulement, lue ensuite sans verrou par tous les fils.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/web/http.hpp"

namespace suite {

struct Requete;
using Gestionnaire = std::function<Reponse(Requete&)>;
// Une garde renvoie une réponse pour refuser (redirection, 403), rien pour laisser passer.
using Garde = std::function<std::optional<Reponse>(Requete&)>;
using ParamsChemin = std::map<std::string, std::string>;

struct Route {
  std::string endpoint;  // « contacts.fiche »
  std::string motif;     // « /contacts/<cid> »
  std::vector<std::string> methodes;
  Gestionnaire gestionnaire;
  Garde garde;           // celle du gestionnaire : login_requis, permission_requise…
  std::string module;    // vide pour le noyau
};

struct Correspondance {
  const Route* route = nullptr;
  ParamsChemin params;
  bool methode_refusee = false;       // chemin connu, autre méthode : 405
  std::optional<std::string> canonique;  // même chemin à la barre oblique finale près
};

class Routeur {
 public:
  void ajouter(Route route);
  // `chemin` tel que reçu, sans la chaîne de requête ni décodage.
  Correspondance trouver(const std::string& methode, const std::string& chemin) const;
  // Lève std::out_of_range pour un point d'entrée inconnu ou un paramètre manquant.
  std::string url_for(const std::string& endpoint, const ParamsChemin& params = {},
                      const std::vector<std::pair<std::string, std::string>>& requete = {}) const;
  bool connait(const std::string& endpoint) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// Ajoute les routes d'un module (ou du noyau, préfixe vide) sous son préfixe.
class Groupe {
 public:
  Groupe(Routeur& routeur, std::string nom, std::string prefixe, std::string module)
      : routeur_(routeur), nom_(std::move(nom)), prefixe_(std::move(prefixe)), module_(std::move(module)) {}
  Groupe& route(const std::string& methodes, const std::string& chemin, const std::string& nom,
                Gestionnaire gestionnaire, Garde garde = {});

 private:
  Routeur& routeur_;
  std::string nom_, prefixe_, module_;
};

}  // namespace suite
