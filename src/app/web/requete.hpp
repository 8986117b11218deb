// L'état d'une requête : champs, session, utilisateur connecté, permissions et connexion à la
// base ouverte au premier usage. Appartient au fil qui sert la requête ; détruit à sa fin.
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "app/db.hpp"
#include "app/web/formulaire.hpp"
#include "app/web/http.hpp"
#include "app/web/routeur.hpp"

namespace suite {

class Application;

struct Requete {
  Requete(const Application& application, RequeteBrute&& brute);

  const Application& app;
  std::string methode;
  std::string cible;   // l'adresse demandée telle que reçue, chaîne de requête comprise
  std::string chemin;  // décodé, sans la chaîne de requête
  std::string chemin_brut;  // tel que reçu : la table des routes découpe avant de décoder
  Champs args;         // chaîne de requête
  Champs form;         // corps application/x-www-form-urlencoded
  Entetes entetes;
  std::string endpoint;  // vide quand aucune route ne correspond
  ParamsChemin params;
  nlohmann::json session = nlohmann::json::object();
  std::optional<nlohmann::json> utilisateur;  // ligne de `utilisateurs`
  std::set<std::string> permissions;

  // La connexion de la requête, ouverte au premier appel ; sa fermeture annule le non-validé.
  Connexion& db();
  void fermer_db() { db_.reset(); }

  void flash(const std::string& categorie, const std::string& texte);
  // Les messages en attente, retirés de la session.
  nlohmann::json prendre_messages();
  bool requete_modale() const;
  // Les champs du formulaire reçu (première valeur de chacun), pour le réafficher : `f`.
  // Les `cases` à cocher y sont des booléens, absentes comprises.
  nlohmann::json formulaire_soumis(std::initializer_list<const char*> cases = {}) const;
  std::string url_for(const std::string& endpoint, const ParamsChemin& params = {},
                      const std::vector<std::pair<std::string, std::string>>& requete = {}) const;

  // Rend le gabarit de page dans le cadre base.html, avec les variables de page.
  Reponse rendre(const std::string& gabarit, nlohmann::json contexte, int statut = 200);
  // Réponse à une fenêtre modale : messages puis fragment de champs, sans cadre.
  Reponse rendre_fragment(const std::string& gabarit, nlohmann::json contexte);

 private:
  std::unique_ptr<Connexion> db_;
};

}  // namespace suite
