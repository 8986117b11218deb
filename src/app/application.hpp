// L'application : configuration, table des routes, vues et le pipeline de chaque requête.
// Tout est écrit au démarrage par create_app, puis seulement lu par les fils de travail.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/vues.hpp"
#include "app/web/http.hpp"
#include "app/web/requete.hpp"
#include "app/web/routeur.hpp"
#include "config.hpp"

namespace suite {

// Ajoute des variables de page (l'exercice de travail de la comptabilité, les retards du CRM…).
using FournisseurContexte = std::function<void(Requete&, nlohmann::json&)>;

struct TexteErreur {
  std::string titre;
  std::string message;
};
// ERREURS : titres et messages des pages 403 et 404.
const TexteErreur* texte_erreur(int statut);

class Application {
 public:
  explicit Application(Config config);

  const Config& config() const { return config_; }
  Routeur& routeur() { return routeur_; }
  const Routeur& routeur() const { return routeur_; }
  const Vues& vues() const { return vues_; }

  void ajouter_contexte(FournisseurContexte fournisseur);
  // Une origine que la page peut encadrer (Content-Security-Policy, frame-src).
  void autoriser_cadre(std::string origine);

  // Le répartiteur : toute requête, quels que soient son chemin et sa méthode, passe ici.
  Reponse traiter(RequeteBrute&& brute) const;
  // Variables du noyau, des fournisseurs, puis celles de la page, qui l'emportent.
  nlohmann::json variables_page(Requete& rq, nlohmann::json contexte) const;

 private:
  Reponse pipeline(Requete& rq) const;
  Reponse page_erreur(Requete& rq, int statut) const;
  void terminer(Requete& rq, const nlohmann::json& session_initiale, Reponse& reponse) const;

  Config config_;
  Routeur routeur_;
  Vues vues_;
  std::vector<FournisseurContexte> fournisseurs_;
  std::string cadres_;
  std::string politique_contenu_;
};

// Construit l'application : routes du noyau, migrations du noyau, modules.
// Lève ErreurDemarrage (ou ErreurMigration) si la base ne peut pas être préparée.
std::unique_ptr<Application> create_app(Config config);

}  // namespace suite
