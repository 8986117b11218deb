// L'application : configuration, table des routes, vues et le pipeline de chaque requête.
// Tout est écrit au démarrage par create_app, puis seulement lu par les fils de travail.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/evenements.hpp"
#include "app/modules.hpp"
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
  Bus& bus() { return bus_; }
  const Bus& bus() const { return bus_; }

  // MODULES : les modules dans l'ordre des dépendances.
  const std::vector<Module>& modules() const { return modules_; }
  // Lève std::out_of_range pour un module qui n'est pas installé.
  const Module& module(const std::string& nom) const;
  bool a_module(const std::string& nom) const;
  // Garde une connexion ouverte sans s'en servir : quand la dernière connexion se ferme, SQLite
  // détruit le journal WAL et son index partagé, que la requête suivante devrait recréer.
  void garder_base_ouverte() { veille_ = std::make_unique<Connexion>(config_.base); }
  void enregistrer_modules(std::vector<Module> modules) { modules_ = std::move(modules); }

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
  Bus bus_;
  std::vector<Module> modules_;
  std::unique_ptr<Connexion> veille_;
  std::vector<FournisseurContexte> fournisseurs_;
  std::string cadres_;
  std::string politique_contenu_;
};

// Construit l'application : routes du noyau, migrations du noyau, modules installés (ou ceux
// donnés, pour les essais). Lève ErreurDemarrage, ErreurMigration ou ErreurModule.
std::unique_ptr<Application> create_app(Config config);
std::unique_ptr<Application> create_app(Config config, ModulesInstalles modules);

}  // namespace suite
